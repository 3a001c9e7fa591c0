/*
 * Writes the create, drop and alter statements of an extension, which is named by its quoted name
 * alone. AlterDefs compares schema and version with the twin's.
 */
#include "structure/kinds/ext_data.h"

#include "structure/quoting.h"

namespace qav::structure {

TExtData::TExtData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboExtension;
}

std::string TExtData::Def() {
    // IF NOT EXISTS keeps the statement from failing when the extension is already installed.
    std::string r = "CREATE EXTENSION IF NOT EXISTS " + QuoteIdent(fObjName);
    if (!ExtSchema.empty()) r += " WITH SCHEMA " + QuoteIdent(ExtSchema);
    if (!Version.empty()) r += " VERSION " + sqlStringLiteral(Version, DatabaseType());
    return r;
}

std::string TExtData::DropDef() {
    return "DROP EXTENSION " + QuoteIdent(fObjName);
}

std::vector<std::string> TExtData::AlterDefs(const TExtData& twin) const {
    const std::string head = "ALTER EXTENSION " + QuoteIdent(fObjName);
    std::vector<std::string> r;
    // An empty schema or version on this side means unknown, so nothing is changed rather than
    // cleared.
    if (!ExtSchema.empty() && ExtSchema != twin.ExtSchema)
        r.push_back(head + " SET SCHEMA " + QuoteIdent(ExtSchema));
    if (!Version.empty() && Version != twin.Version)
        r.push_back(head + " UPDATE TO " + sqlStringLiteral(Version, DatabaseType()));
    return r;
}

} // namespace qav::structure
