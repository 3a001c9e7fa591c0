/*
 * Writes the statements of row-level security on a table. TPolData keys a policy by schema, table
 * and name, and Def builds CREATE POLICY from the permissive mode, command, roles and optional
 * expressions. TRlsData turns its enable and force flags into two ALTER TABLE statements. Both
 * objects carry the grant kind.
 */
#include "structure/kinds/pol_data.h"

namespace qav::structure {

TPolData::TPolData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboGrant;
}

std::string TPolData::ObjKeyDef() {
    // Example: schema s, table t and policy p give "POLICY s.t.p"; with no schema the key is
    // "POLICY t.p".
    return "POLICY " + (fSchema.empty() ? std::string() : fSchema + ".") + TblName + "." + fObjName;
}

std::string TPolData::TableText() {
    return (fSchema.empty() ? std::string() : QuoteIdent(fSchema) + ".") + QuoteIdent(TblName);
}

std::string TPolData::Def() {
    std::string roles;
    for (const auto& r : Roles)
        roles += (roles.empty() ? "" : ", ") + (r == "PUBLIC" ? r : QuoteIdent(r));
    std::string out = "CREATE POLICY " + QuoteIdent(fObjName) + " ON " + TableText() + " AS " +
                      (Permissive ? "PERMISSIVE" : "RESTRICTIVE") + " FOR " + Command + " TO " +
                      (roles.empty() ? std::string("PUBLIC") : roles);
    if (!Using.empty()) out += " USING (" + Using + ")";
    if (!WithCheck.empty()) out += " WITH CHECK (" + WithCheck + ")";
    return out;
}

std::string TPolData::DropDef() {
    return "DROP POLICY " + QuoteIdent(fObjName) + " ON " + TableText();
}

TRlsData::TRlsData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboGrant;
}

std::string TRlsData::ObjKeyDef() {
    return "ROW SECURITY " + (fSchema.empty() ? std::string() : fSchema + ".") + fObjName;
}

std::string TRlsData::FlagDef(bool force, bool on) {
    // For TRlsData the object name is the table's own name.
    const std::string table =
        (fSchema.empty() ? std::string() : QuoteIdent(fSchema) + ".") + QuoteIdent(fObjName);
    if (force) return "ALTER TABLE " + table + (on ? " FORCE" : " NO FORCE") + " ROW LEVEL SECURITY";
    return "ALTER TABLE " + table + (on ? " ENABLE" : " DISABLE") + " ROW LEVEL SECURITY";
}

std::string TRlsData::Def() {
    // Both flags are always written, so the state is set either way. Example: Enabled true and
    // Forced false give ENABLE, then NO FORCE.
    return FlagDef(false, Enabled) + "\r\n" + FlagDef(true, Forced);
}

} // namespace qav::structure
