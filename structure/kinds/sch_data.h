#pragma once
// TSchData: a schema. Its kind stays dboUnknown, as the base sets it.

#include <string>
#include <vector>

#include "structure/db_obj.h"

namespace qav::structure {

class TSchData : public TDbObj {
public:
    using TDbObj::TDbObj;

    const char* ClassName() const override { return "TSchData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Sch; }

    /// "CREATE SCHEMA " + quoted name.
    std::string Def() override { return "CREATE SCHEMA " + QuoteIdent(ObjName()); }
    /// "DROP SCHEMA " + quoted name; without CASCADE, a schema that still holds objects stays.
    std::string DropDef() override { return "DROP SCHEMA " + QuoteIdent(ObjName()); }

    std::string OwnName; ///< the schema's owner (another family)
    /// What the schema holds as the catalog lists it (every object depending on it), one
    /// "kind<tab>name" entry each (kind as pg_identify_object names it: "table", "function", ...).
    std::vector<std::string> Members;
};

} // namespace qav::structure
