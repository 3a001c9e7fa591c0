/*
 * Builds the statement texts of a trigger: its lookup key, its DROP statement and the ALTER TABLE
 * statement that sets its firing state, each naming the trigger together with its table.
 */
#include "structure/kinds/trg_data.h"

namespace qav::structure {

TTrgData::TTrgData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboTrigger;
}

std::string TTrgData::ObjKeyDef() {
    // An empty schema drops the schema and its dot, so trigger t1 on table orders without a schema
    // gets the key "orders.t1".
    return (fSchema.empty() ? std::string() : fSchema + ".") + TblName + "." + fObjName;
}

std::string TTrgData::DropDef() {
    const std::string schema = fSchema.empty() ? std::string() : QuoteIdent(fSchema) + ".";
    return "DROP TRIGGER " + QuoteIdent(fObjName) + " ON " + schema + QuoteIdent(TblName);
}

std::string TTrgData::EnableDef() const {
    if (OnView) return {};
    std::string state;
    switch (Enabled) {
    case 'D':
        state = " DISABLE TRIGGER ";
        break;
    case 'R':
        state = " ENABLE REPLICA TRIGGER ";
        break;
    case 'A':
        state = " ENABLE ALWAYS TRIGGER ";
        break;
    // Any other state, including 'O', gives a plain ENABLE.
    default:
        state = " ENABLE TRIGGER ";
        break;
    }
    const std::string schema = fSchema.empty() ? std::string() : QuoteIdent(fSchema) + ".";
    return "ALTER TABLE " + schema + QuoteIdent(TblName) + state + QuoteIdent(fObjName);
}

} // namespace qav::structure
