// Routine steps (functions and procedures, PostgreSQL only).
//
// Routines are made before the operators, domains and tables that may use them: a check,
// default, index or operator over a new routine then works. A changed routine whose signature
// the server keeps is replaced in place (CREATE OR REPLACE). One it cannot replace (another
// result type, renamed input arguments, fewer argument defaults, a function become a
// procedure) is dropped and made again: what uses it in the target (checks, indexes, views,
// triggers, operators, policies) is dropped first through the dependency links and made again
// by its own step later; a column default over it is dropped before and set again after.
// Routines with a standard SQL body are bound to the tables they read when they are made, so
// they wait until the tables are there. Target-only routines go after the table work.
//
// With the installer's kinds only the routines that an object of the master uses are made, and
// nothing is replaced or dropped.

#include <string>
#include <vector>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/prc_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TCmpObjType;
using structure::TDbObject;
using structure::TDbOperation;
using structure::TFldData;
using structure::TPrcData;
using structure::TStatType;

namespace {

/// Column defaults of the target that use @p routine, or why the routine cannot be dropped
/// (a domain check or a generated column over it); empty reason when it can.
struct RoutineUsers {
    std::vector<TFldData*> defaults;
    std::string blocker;
};

RoutineUsers usersOf(TPrcData& routine) {
    RoutineUsers users;
    for (const auto& e : routine.UseIn()) {
        if (!e->Active || !e->Obj || !e->Obj->ObjCreated()) continue;
        if (dynamic_cast<structure::TDmnData*>(e->Obj)) {
            users.blocker = "domain " + e->Obj->ObjFullName();
        } else if (auto* fld = dynamic_cast<TFldData*>(e->Obj)) {
            if (fld->Computed() || !dynamic_cast<structure::TTblData*>(fld->OwnObj))
                users.blocker = "column " + fld->OwnName + "." + fld->ObjName();
            else
                users.defaults.push_back(fld);
        }
    }
    return users;
}

std::string alterColumn(TDBComparer& cmp, TFldData& fld) {
    return "ALTER TABLE " + fld.OwnerLocation() + " ALTER COLUMN " + cmp.QuoteIdent(fld.ObjName());
}

} // namespace

void TDBComparer::allowForwardBodies() {
    if (fForwardBodies) return;
    fForwardBodies = true;
    // The body of a routine may read tables that later statements of the script create.
    SQLExec()->Add("SET check_function_bodies = false", TStatType::stStatement, {}, TDbObject::dboUnknown,
                   TDbOperation::odbUnknown);
}

void TDBComparer::CreateFunctions(bool late) {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    if (!late) fForwardBodies = false;
    const bool all = fCompareObjects.contains(TCmpObjType::coProcedure);
    bool opened = false;
    const auto open = [&] {
        BeginSection(opened, "/* Create function... */");
        allowForwardBodies();
    };

    for (const auto& entry : m->Prc) {
        auto* prc = dynamic_cast<TPrcData*>(entry.Obj.get());
        if (!prc || prc->CompExclude || prc->AtomicBody != late) continue;
        auto* twin = dynamic_cast<TPrcData*>(prc->RefObj());
        if (twin && prc->ObjCreated()) {
            if (!all || prc->Def() == twin->Def()) continue;
            if (prc->Replaces(*twin)) {
                open();
                SQLExec()->SetCurrentSchema(prc->Schema());
                SQLExec()->Add(prc->CreateDef(), TStatType::stProcedure, prc->ObjName(),
                               TDbObject::dboProcedure, TDbOperation::odbAlter);
                continue;
            }
            const RoutineUsers users = usersOf(*twin);
            if (!users.blocker.empty()) {
                const std::string text =
                    "Function " + prc->Caption() + " cannot be made again: " + users.blocker + " uses it";
                fWrnScript.push_back(text);
                SQLExec()->DoMsgWrn(text, prc);
                continue;
            }
            open();
            for (TFldData* fld : users.defaults)
                SQLExec()->Add(alterColumn(*this, *fld) + " DROP DEFAULT", TStatType::stStatement,
                               fld->ObjName(), TDbObject::dboField, TDbOperation::odbAlter, fld->OwnName);
            twin->DropDependDef();
            prc->CreateDependDef();
            for (TFldData* fld : users.defaults) {
                auto* masterFld = dynamic_cast<TFldData*>(fld->RefObj());
                if (!masterFld || masterFld->GetDefValue().empty()) continue;
                SQLExec()->Add(alterColumn(*this, *fld) + " SET DEFAULT " + masterFld->GetDefValue(),
                               TStatType::stStatement, fld->ObjName(), TDbObject::dboField,
                               TDbOperation::odbAlter, fld->OwnName);
            }
            continue;
        }
        if (prc->ObjCreated() || (!all && prc->UseIn().empty())) continue;
        open();
        prc->CreateDependDef();
    }
    EndSection(opened);
}

void TDBComparer::DropFunctions() {
    auto* t = TObjs();
    if (!t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : t->Prc) {
        auto* prc = dynamic_cast<TPrcData*>(entry.Obj.get());
        if (!prc || prc->CompExclude || prc->RefObj() || !prc->ObjCreated()) continue;
        BeginSection(opened, "/* Drop function... */");
        prc->DropDependDef();
    }
    EndSection(opened);
}

} // namespace qav::compare
