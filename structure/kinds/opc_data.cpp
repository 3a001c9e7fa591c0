/*
 * Writes the CREATE and DROP statements of an operator class. Def gathers one entry text per
 * operator, then one per support function, then the optional STORAGE clause. It joins them with a
 * comma and line break under the header line. DropDef adds USING with the access method, so the
 * class is named together with its method.
 */
#include "structure/kinds/opc_data.h"

namespace qav::structure {

TOpcData::TOpcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboOperatorClass;
}

std::string TOpcData::Def() {
    const auto operand = [this](const std::string& type) {
        // An empty operand type is written as NONE.
        return type.empty() ? std::string("NONE") : QuoteIdent(type);
    };
    std::vector<std::string> entries;
    for (const auto& o : Opr) {
        // The operator symbol is written as it is, because QuoteIdent would turn it into an
        // identifier.
        std::string e = "OPERATOR " + std::to_string(o->Number) + " " + o->ObjName;
        // The operand list appears only when at least one side has a type.
        if (!o->lArg.empty() || !o->rArg.empty())
            e += " (" + operand(o->lArg) + ", " + operand(o->rArg) + ")";
        entries.push_back(std::move(e));
    }
    for (const auto& f : Fnc) {
        // The argument types are type texts as the server prints them ("character varying").
        std::string e = "FUNCTION " + std::to_string(f->Number) + " " + QuoteIdent(f->ObjName) + "(";
        for (std::size_t i = 0; i < f->Params.size(); ++i)
            e += (i > 0 ? ", " : "") + f->Params[i];
        entries.push_back(e + ")");
    }
    if (!Storage.empty()) entries.push_back("STORAGE " + QuoteIdent(Storage));

    std::string r = "CREATE OPERATOR CLASS " + QuoteIdent(fSchema) + "." + QuoteIdent(fObjName) +
                    (DefOpClass ? " DEFAULT" : "") + " FOR TYPE " + QuoteIdent(ForType) + " USING " +
                    QuoteIdent(IdxMethod) + " AS\r\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        r += (i > 0 ? ",\r\n" : "") + entries[i];
    return r;
}

std::string TOpcData::DropDef() {
    return "DROP OPERATOR CLASS " + QuoteIdent(fSchema) + "." + QuoteIdent(fObjName) + " USING " +
           QuoteIdent(IdxMethod);
}

} // namespace qav::structure
