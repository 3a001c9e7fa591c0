#pragma once
// TOprData: an operator; its symbol is the ObjName.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TOprData : public TDbObj {
public:
    explicit TOprData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TOprData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Opr; }
    /// schema "." symbol " (" left-or-NONE ", " right-or-NONE ")".
    std::string ObjKeyDef() override;
    /// The key.
    std::string Caption() override { return ObjKeyDef(); }
    /// "(" left-or-NONE ", " right-or-NONE ")".
    std::string OperandList() const;

    /// "CREATE OPERATOR " schema.symbol "(" and its clauses, one a line.
    std::string Def() override;
    /// "DROP OPERATOR " schema.symbol and the operand types.
    std::string DropDef() override;
    /// Operator classes that use the operator go first, then the base step.
    void DoBeforeDrop() override;

    std::string Proc;
    std::string LeftArg;
    std::string RightArg;
    std::string Commutator;
    std::string Negator;
    std::string Restrict;
    std::string Join;
    bool Hashes = false;
    bool Merges = false;
    std::string Sort1;
    std::string Sort2;
    std::string LtCmp;
    std::string GtCmp;
};

} // namespace qav::structure
