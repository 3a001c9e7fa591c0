/*
 * Gives an operator its key and its CREATE and DROP texts. The key and the DROP statement both
 * carry the two operand types, with NONE for a missing side, so that overloads of one symbol stay
 * apart. Def starts with PROCEDURE and appends each clause that is set. DoBeforeDrop drops the
 * operator classes that use the operator before running the base drop step.
 */
#include "structure/kinds/opr_data.h"

#include "structure/depend_obj.h"
#include "structure/kinds/opc_data.h"

namespace qav::structure {

TOprData::TOprData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboOperator;
}

std::string TOprData::OperandList() const {
    // Example: an operator "-" with only RightArg int4 gives "(NONE, int4)". Here the types are
    // raw, while DropDef quotes them.
    return "(" + (LeftArg.empty() ? std::string("NONE") : LeftArg) + ", " +
           (RightArg.empty() ? std::string("NONE") : RightArg) + ")";
}

std::string TOprData::ObjKeyDef() {
    return fSchema + "." + fObjName + " " + OperandList();
}

std::string TOprData::Def() {
    // Type and function names are identifiers; the operator symbols are written as they are.
    std::string r =
        "CREATE OPERATOR " + QuoteIdent(fSchema) + "." + fObjName + "(\r\nPROCEDURE = " + QuoteIdent(Proc);
    // Every later clause goes after a comma and line break; PROCEDURE is always first, so no comma
    // leads.
    const auto item = [&r](const std::string& text) { r += ",\r\n" + text; };
    if (!LeftArg.empty()) item("LEFTARG = " + QuoteIdent(LeftArg));
    if (!RightArg.empty()) item("RIGHTARG = " + QuoteIdent(RightArg));
    // Commutator, Negator and the SORT and CMP entries are operator names, written as given.
    if (!Commutator.empty()) item("COMMUTATOR = " + Commutator);
    if (!Negator.empty()) item("NEGATOR = " + Negator);
    if (!Restrict.empty()) item("RESTRICT = " + QuoteIdent(Restrict));
    if (!Join.empty()) item("JOIN = " + QuoteIdent(Join));
    if (Hashes) item("HASHES");
    if (Merges) item("MERGES");
    if (!Sort1.empty()) item("SORT1 = " + Sort1);
    if (!Sort2.empty()) item("SORT2 = " + Sort2);
    if (!LtCmp.empty()) item("LTCMP = " + LtCmp);
    if (!GtCmp.empty()) item("GTCMP = " + GtCmp);
    return r + ")";
}

std::string TOprData::DropDef() {
    const auto operand = [this](const std::string& type) {
        return type.empty() ? std::string("NONE") : QuoteIdent(type);
    };
    return "DROP OPERATOR " + QuoteIdent(fSchema) + "." + fObjName + "(" + operand(LeftArg) + ", " +
           operand(RightArg) + ")";
}

void TOprData::DoBeforeDrop() {
    // The server refuses to drop an operator that an operator class still names.
    for (std::size_t i = 0; i < fUseIn.size(); ++i) {
        TDependObj* e = fUseIn[i].get();
        // Skips inactive entries, entries without an object, the operator itself, and anything
        // that is not an operator class. Each handled entry is marked inactive before its class is
        // dropped, so later passes over fUseIn skip it.
        if (!e->Active || !e->Obj || e->Obj == this || !dynamic_cast<TOpcData*>(e->Obj)) continue;
        e->Active = false;
        e->Obj->DropDependDef();
    }
    TDbObj::DoBeforeDrop();
}

} // namespace qav::structure
