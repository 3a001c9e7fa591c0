// Constraint steps: changed and target-only constraints are dropped before any table work;
// missing ones (new, changed, or dropped as dependents on the way) are created after it, group by
// group, so that keys exist before the foreign keys that reference them.

#include <array>
#include <cstdint>
#include <optional>

#include "compare/comparer.h"
#include "compare/expr_normalizer.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/ctr_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TCmpObjType;
using structure::TConstraintType;
using structure::TCtrData;

namespace {

using TypeMask = std::uint8_t;

constexpr TypeMask bit(TConstraintType t) {
    return static_cast<TypeMask>(1u << static_cast<unsigned>(t));
}

/// Whether the drop step looks at a constraint of this type at all.
bool considered(TConstraintType t, const structure::TCmpObjSetType& kinds) {
    switch (t) {
    case TConstraintType::ctPKey:
        return kinds.contains(TCmpObjType::coPrimaryKey);
    case TConstraintType::ctUnique:
        return kinds.contains(TCmpObjType::coUnique);
    case TConstraintType::ctFKey:
        return kinds.contains(TCmpObjType::coForeignKey);
    case TConstraintType::ctCheck:
    case TConstraintType::ctDefault:
    case TConstraintType::ctNotNull:
        return kinds.contains(TCmpObjType::coCheck);
    case TConstraintType::ctKey:
    case TConstraintType::ctReferences:
        return true;
    }
    return true;
}

struct CreateGroup {
    TCmpObjType gate;
    TypeMask types;
    const char* header;
    bool otherFamilyOnly;
    bool reconnect; ///< a reconnect mark follows the header
    bool closes;    ///< an empty line follows the group's last constraint
};

// Keep in this order: keys before the foreign keys that reference them.
constexpr std::array kCreateGroups = {
    CreateGroup{TCmpObjType::coCheck, bit(TConstraintType::ctNotNull), "/* Create check(not null)... */",
                false, false, false},
    CreateGroup{TCmpObjType::coCheck, bit(TConstraintType::ctDefault), "/* Create Default... */", true, false,
                false},
    CreateGroup{TCmpObjType::coPrimaryKey, bit(TConstraintType::ctPKey), "/* Create Primary Key... */", false,
                false, false},
    CreateGroup{TCmpObjType::coUnique, bit(TConstraintType::ctUnique), "/* Create Unique... */", false, false,
                false},
    CreateGroup{TCmpObjType::coForeignKey, bit(TConstraintType::ctFKey), "/* Create Foreign Key... */", false,
                true, false},
    CreateGroup{TCmpObjType::coCheck,
                static_cast<TypeMask>(bit(TConstraintType::ctCheck) | bit(TConstraintType::ctNotNull)),
                "/* Create Check... */", false, false, false},
    CreateGroup{TCmpObjType::coCheck, bit(TConstraintType::ctDefault), "/* Create Default... */", false,
                false, true},
};

} // namespace

bool TDBComparer::constraintPresent(TCtrData& target, TCtrData& master) {
    const std::string masterDef = master.Def();
    if (masterDef == target.Def()) return true;

    // A constraint that existing rows violate can only stand NOT VALID; it is no different
    // from the master's for that (dropping it to add it again would fail the same way).
    const bool targetNotValid = target.NotValid;
    target.NotValid = master.NotValid;
    const std::string targetDef = target.Def();
    target.NotValid = targetNotValid;
    bool same = masterDef == targetDef;

    if (!same && master.ctType() == TConstraintType::ctCheck && master.Body() != target.Body() &&
        fExprNormalizer) {
        const auto printed = fExprNormalizer->checkCondition({target.Schema(), target.TblName()},
                                                             master.Body(), target.Body());
        reportNormalizerNotice();
        if (printed) {
            const std::string body = master.Body();
            master.SetBody(*printed);
            same = master.Def() == targetDef;
            master.SetBody(body);
        } else {
            logUnanswered("check " + target.Caption());
        }
    }

    if (same && targetNotValid && !master.NotValid) {
        // Validated when the rows allow it now; else it stays NOT VALID and is warned about (a
        // VALIDATE would fail on every run). A server that cannot tell gets the VALIDATE: the
        // run keeps the constraint NOT VALID when rows violate it.
        const std::string name = target.ObjName().empty() ? target.SysName : target.ObjName();
        std::optional<long long> rows;
        if (fExprNormalizer) {
            rows = fExprNormalizer->violatingRows({target.Schema(), target.TblName()}, name);
            if (!rows) logUnanswered("the rows of NOT VALID constraint " + target.Caption());
        }
        if (rows && *rows > 0) {
            const std::string text = "Constraint " + target.Schema() + "." + target.TblName() + "." + name +
                                     " is NOT VALID: rows of the table violate it";
            fWrnScript.push_back(text);
            if (auto* exec = SQLExec()) exec->DoMsgWrn(text, &target);
        } else {
            fToValidate.push_back(&target);
        }
    }
    return same;
}

void TDBComparer::ValidateConstraints() {
    bool opened = false;
    for (TCtrData* ctr : fToValidate) {
        // One dropped on the way (a retyped column's) is made again from the master's, valid.
        if (!ctr->ObjCreated()) continue;
        BeginSection(opened, "/* Validate constraints... */");
        const std::string name = ctr->ObjName().empty() ? ctr->SysName : ctr->ObjName();
        structure::TStatement* st = SQLExec()->Add("ALTER TABLE " + ctr->QuoteIdent(ctr->Schema()) + "." +
                                                       ctr->QuoteIdent(ctr->TblName()) +
                                                       " VALIDATE CONSTRAINT " + ctr->QuoteIdent(name),
                                                   structure::TStatType::stStatement, name, ctr->ObjType(),
                                                   structure::TDbOperation::odbValidate, ctr->TblName());
        if (st) st->Shema = ctr->Schema();
    }
    EndSection(opened);
    fToValidate.clear();
}

void TDBComparer::DropConstraints() {
    auto* t = TObjs();
    if (!t) return;
    // From the last entry to the first; a key drops the foreign keys on it first (TCtrData's
    // DoBeforeDrop), and those are then no longer created when the walk reaches them.
    for (int i = t->Ctr.Count(); i-- > 0;) {
        auto* ctr = dynamic_cast<TCtrData*>(t->Ctr.Objects(i));
        if (!ctr || ctr->CompExclude || !considered(ctr->ctType(), fCompareObjects)) continue;
        auto* twin = dynamic_cast<TCtrData*>(ctr->RefObj());
        if (twin && constraintPresent(*ctr, *twin)) continue;
        if (ctr->ObjCreated()) ctr->DropDependDef();
    }
}

void TDBComparer::CreateConstraints(bool defaultsOnly) {
    auto* m = MObjs();
    if (!m) return;
    // The defaults pass belongs to the procedures step and runs only when procedures are compared.
    if (defaultsOnly && !fCompareObjects.contains(TCmpObjType::coProcedure)) return;
    const TypeMask requested = defaultsOnly ? bit(TConstraintType::ctDefault)
                                            : static_cast<TypeMask>(~bit(TConstraintType::ctDefault));
    const bool pg = fDBTarget && fDBTarget->DatabaseType() == structure::TDatabaseType::dbPostgreSQL;

    for (const auto& group : kCreateGroups) {
        if (!fCompareObjects.contains(group.gate) || (group.otherFamilyOnly && pg)) continue;
        const TypeMask types = static_cast<TypeMask>(group.types & requested);
        if (types == 0) continue;
        bool opened = false;
        for (const auto& entry : m->Ctr) {
            auto* ctr = dynamic_cast<TCtrData*>(entry.Obj.get());
            if (!ctr || ctr->CompExclude || ctr->ObjCreated() || (types & bit(ctr->ctType())) == 0) continue;
            if (!opened) {
                BeginSection(opened, group.header);
                if (group.reconnect) SQLExec()->AddReConnect();
            }
            ctr->CreateDependDef();
        }
        if (group.closes) EndSection(opened);
    }
}

} // namespace qav::compare
