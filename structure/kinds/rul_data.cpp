/*
 * Writes CREATE and DROP statements for a rewrite rule. Def qualifies the table with SchName,
 * while DropDef qualifies it with fSchema.
 */
#include "structure/kinds/rul_data.h"

namespace qav::structure {

TRulData::TRulData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboRule;
}

namespace {

// Each word carries its trailing space so Def can append "TO " directly. iudUnknown and iudInsUpd
// give an empty string.
const char* eventWord(TInsUpdDelType event) {
    switch (event) {
    case TInsUpdDelType::iudSelect:
        return "SELECT ";
    case TInsUpdDelType::iudInsert:
        return "INSERT ";
    case TInsUpdDelType::iudUpdate:
        return "UPDATE ";
    case TInsUpdDelType::iudDelete:
        return "DELETE ";
    default:
        return "";
    }
}

} // namespace

std::string TRulData::Def() {
    const std::string table =
        SchName.empty() ? QuoteIdent(TblName) : QuoteIdent(SchName) + "." + QuoteIdent(TblName);
    std::string r = "CREATE RULE " + QuoteIdent(fObjName) + " AS ON " + eventWord(Event) + "TO " + table;
    if (!Cond.empty()) r += " WHERE " + Cond;
    r += " DO";
    // Action is ALSO, INSTEAD or empty; NOTHING follows it, and RuleExpr goes on a new line.
    if (!Action.empty()) r += " " + Action;
    if (Nothing) r += " NOTHING";
    if (!RuleExpr.empty()) r += "\r\n " + RuleExpr;
    return r;
}

std::string TRulData::DropDef() {
    const std::string table =
        fSchema.empty() ? QuoteIdent(TblName) : QuoteIdent(fSchema) + "." + QuoteIdent(TblName);
    // IF EXISTS keeps the statement from failing when no such rule remains on the table.
    return "DROP RULE IF EXISTS " + QuoteIdent(fObjName) + " ON " + table;
}

} // namespace qav::structure
