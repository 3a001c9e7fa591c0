#pragma once
// TExtData: an extension of a PostgreSQL database (name, schema of its objects, version).

#include <string>
#include <vector>

#include "structure/db_obj.h"

namespace qav::structure {

/// An extension. Its name is unique in the database, so it is keyed by the name alone and its
/// schema (where its objects live) is a field of its own, not the object's schema: a change of
/// schema pairs the two sides.
class TExtData : public TDbObj {
public:
    explicit TExtData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TExtData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Ext; }
    /// The name alone.
    std::string ObjKeyDef() override { return fObjName; }

    /// "CREATE EXTENSION IF NOT EXISTS name WITH SCHEMA schema VERSION 'version'" (the pieces
    /// that are known).
    std::string Def() override;
    /// "DROP EXTENSION name".
    std::string DropDef() override;
    /// The statements that give @p twin this extension's schema and version: ALTER EXTENSION
    /// ... SET SCHEMA, then ALTER EXTENSION ... UPDATE TO.
    std::vector<std::string> AlterDefs(const TExtData& twin) const;

    std::string ExtSchema; ///< the schema of the extension's objects
    std::string Version;   ///< the installed version
};

} // namespace qav::structure
