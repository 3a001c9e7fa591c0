#pragma once
// TGntData: the privileges one grantee holds on one relation (table, view or sequence). The
// object's name and schema are the relation's, so that a relation made again marks its grants.

#include <string>
#include <vector>

#include "structure/db_obj.h"

namespace qav::structure {

class TGntData : public TDbObj {
public:
    explicit TGntData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TGntData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Gnt; }
    /// schema "." relation " TO " grantee.
    std::string ObjKeyDef() override;
    /// The GRANT statements, one a line (plain privileges, then those WITH GRANT OPTION).
    std::string Def() override;
    /// "REVOKE ALL ON " ... " FROM " grantee.
    std::string DropDef() override;
    /// The GRANT statements apart; empty when the grantee holds nothing.
    std::vector<std::string> GrantStatements();
    /// "SEQUENCE " or "TABLE " and the relation's quoted, qualified name.
    std::string OnClause();
    /// The grantee as statement text: PUBLIC bare, a role quoted.
    std::string GranteeText();

    std::string Grantee;                 ///< role name; "PUBLIC" for every role
    bool Sequence = false;               ///< the relation is a sequence
    std::vector<std::string> Privileges; ///< sorted privilege words (SELECT, INSERT, ...)
    std::vector<std::string> Grantable;  ///< sorted privilege words held WITH GRANT OPTION
};

} // namespace qav::structure
