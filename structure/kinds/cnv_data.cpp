#include "structure/kinds/cnv_data.h"

#include "structure/quoting.h"

namespace qav::structure {
namespace {

/// An encoding name as a string literal.
std::string encodingLiteral(const std::string& name) {
    // Encoding names are written as PostgreSQL string literals, not as quoted identifiers.
    return sqlStringLiteral(name, TDatabaseType::dbPostgreSQL);
}

} // namespace

TCnvData::TCnvData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboConversion;
}

std::string TCnvData::Def() {
    // When the reader left the function's schema empty, the function is qualified with the
    // conversion's own schema.
    const std::string funcSchema = ConvFuncSchema.empty() ? fSchema : ConvFuncSchema;
    return std::string("CREATE ") + (DefConv ? "DEFAULT " : "") + "CONVERSION " + QuoteIdent(fSchema) + "." +
           QuoteIdent(fObjName) + " FOR " + encodingLiteral(ForSource) + " TO " + encodingLiteral(ToDest) +
           " FROM " + QuoteIdent(funcSchema) + "." + QuoteIdent(ConvFunc);
}

std::string TCnvData::DropDef() {
    return "DROP CONVERSION " + QuoteIdent(fSchema) + "." + QuoteIdent(fObjName);
}

} // namespace qav::structure
