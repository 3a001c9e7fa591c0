// Rule steps: create missing (only when rules are compared), re-create changed, drop
// target-only. Rules are paired by key.

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/db_obj.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObj;

// Pairs rules by ObjKeyDef rather than by a twin link; every master rule whose key the target
// lacks is created, with no CompExclude check.
void TDBComparer::CreateRules() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (!m || !t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : m->Rul) {
        TDbObj* rul = entry.Obj.get();
        if (t->Rul.Find(rul->ObjKeyDef())) continue;
        BeginSection(opened, rul->GenComment("Create Rule..."));
        rul->CreateDependDef();
    }
    EndSection(opened);
}

// A rule present on both sides whose definitions differ as text is dropped from the target and
// created again from the master, dependents included.
void TDBComparer::RecreateRules() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (!m || !t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : m->Rul) {
        TDbObj* rul = entry.Obj.get();
        TDbObj* twin = t->Rul.Find(rul->ObjKeyDef());
        if (!twin || rul->Def() == twin->Def()) continue;
        BeginSection(opened, rul->GenComment("Alter Rule..."));
        twin->DropDependDef();
        rul->CreateDependDef();
    }
    EndSection(opened);
}

// Each target rule whose key the master lacks is dropped, whether or not the target shows it as
// created.
void TDBComparer::DropRules() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (!m || !t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : t->Rul) {
        TDbObj* rul = entry.Obj.get();
        if (m->Rul.Find(rul->ObjKeyDef())) continue;
        BeginSection(opened, rul->GenComment("Drop Rule..."));
        rul->DropDependDef();
    }
    EndSection(opened);
}

} // namespace qav::compare
