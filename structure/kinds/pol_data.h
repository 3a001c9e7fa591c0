#pragma once
// TPolData: a row-level security policy of a table; TRlsData: whether a table enables (and
// forces) row-level security. Both are filed with the grants: they say who may touch which rows.

#include <string>
#include <vector>

#include "structure/db_obj.h"

namespace qav::structure {

class TPolData : public TDbObj {
public:
    explicit TPolData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TPolData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Gnt; }
    /// "POLICY " schema "." table "." name.
    std::string ObjKeyDef() override;
    /// "CREATE POLICY " name " ON " table, AS, FOR, TO, USING and WITH CHECK clauses.
    std::string Def() override;
    /// "DROP POLICY " name " ON " table.
    std::string DropDef() override;
    /// The table as statement text.
    std::string TableText();

    std::string TblName;
    bool Permissive = true;
    std::string Command = "ALL";    ///< ALL, SELECT, INSERT, UPDATE or DELETE
    std::vector<std::string> Roles; ///< sorted; "PUBLIC" for every role
    std::string Using;              ///< the USING expression, empty without one
    std::string WithCheck;          ///< the WITH CHECK expression, empty without one
};

class TRlsData : public TDbObj {
public:
    explicit TRlsData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TRlsData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Gnt; }
    /// "ROW SECURITY " schema "." table.
    std::string ObjKeyDef() override;
    /// The ALTER TABLE statements that set both flags, one a line.
    std::string Def() override;
    /// The ALTER TABLE statement that sets one flag.
    std::string FlagDef(bool force, bool on);

    bool Enabled = false; ///< relrowsecurity
    bool Forced = false;  ///< relforcerowsecurity
};

} // namespace qav::structure
