#pragma once
// TTrgData: a trigger of a table or view, with its definition as the server prints it.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TTrgData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Trg; }
    /// schema "." table "." name: trigger names are unique per table only.
    std::string ObjKeyDef() override;
    /// pg_get_triggerdef text.
    std::string Def() override { return ServerDef; }
    /// "DROP TRIGGER " name " ON " schema.table.
    std::string DropDef() override;
    /// The ALTER TABLE statement that gives the trigger its firing state; empty for a trigger
    /// of a view.
    std::string EnableDef() const;

    /// Table the trigger belongs to, without schema.
    std::string TblName;
    /// The body the trigger was last created with.
    std::string CreatedBody;

    // Additions for the PostgreSQL reader and comparer.
    std::string ServerDef;
    char Enabled = 'O'; ///< tgenabled: O origin, D disabled, R replica, A always
    bool OnView = false;
};

} // namespace qav::structure
