#pragma once
// TRulData: a rewrite rule of a table.

#include <cstdint>
#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

enum class TInsUpdDelType : std::uint8_t {
    iudUnknown,
    iudInsert,
    iudUpdate,
    iudDelete,
    iudInsUpd,
    iudSelect
};

class TRulData : public TDbObj {
public:
    explicit TRulData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TRulData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Rul; }

    /// "CREATE RULE " name " AS ON " event "TO " table [WHERE] " DO" [action] [NOTHING] command.
    std::string Def() override;
    /// "DROP RULE IF EXISTS " name " ON " table.
    std::string DropDef() override;

    bool Bracket = false;
    std::string RuleExpr; ///< the command part
    TInsUpdDelType Event = TInsUpdDelType::iudUnknown;
    std::string TblName; ///< table without schema
    std::string SchName; ///< schema written with the table in the rule's text
    std::string Cond;    ///< condition after WHERE
    std::string Action;  ///< "ALSO", "INSTEAD" or empty
    bool Nothing = false;
};

} // namespace qav::structure
