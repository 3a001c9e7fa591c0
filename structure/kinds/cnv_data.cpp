#include "structure/kinds/cnv_data.h"

namespace qav::structure {
namespace {

/// An encoding name as a string literal: in single quotes, every quote doubled.
std::string encodingLiteral(const std::string& name) {
    std::string r = "'";
    for (char c : name) {
        r += c;
        if (c == '\'') r += '\'';
    }
    return r + "'";
}

} // namespace

TCnvData::TCnvData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboConversion;
}

std::string TCnvData::Def() {
    const std::string funcSchema = ConvFuncSchema.empty() ? fSchema : ConvFuncSchema;
    return std::string("CREATE ") + (DefConv ? "DEFAULT " : "") + "CONVERSION " + QuoteIdent(fSchema) + "." +
           QuoteIdent(fObjName) + " FOR " + encodingLiteral(ForSource) + " TO " + encodingLiteral(ToDest) +
           " FROM " + QuoteIdent(funcSchema) + "." + QuoteIdent(ConvFunc);
}

std::string TCnvData::DropDef() {
    return "DROP CONVERSION " + QuoteIdent(fSchema) + "." + QuoteIdent(fObjName);
}

} // namespace qav::structure
