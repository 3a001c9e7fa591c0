// Conversion steps (PostgreSQL only, no section comments): create missing, re-create changed,
// drop target-only.

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/db_obj.h"

namespace qav::compare {

// Two passes over the master's conversions: the first creates those with no target twin, and the
// second drops and re-creates each paired one whose definition text differs.
void TDBComparer::CreateConversions() {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    for (const auto& entry : m->Cnv) {
        structure::TDbObj* cnv = entry.Obj.get();
        // ObjCreated skips any conversion already made by an earlier step.
        if (!cnv->RefObj() && !cnv->ObjCreated()) cnv->CreateDependDef();
    }
    for (const auto& entry : m->Cnv) {
        structure::TDbObj* cnv = entry.Obj.get();
        structure::TDbObj* twin = cnv->RefObj();
        // Pairs with identical Def text need no step.
        if (!twin || cnv->Def() == twin->Def()) continue;
        twin->DropDependDef();
        cnv->CreateDependDef();
    }
}

void TDBComparer::DropConversions() {
    auto* t = TObjs();
    if (!t || !SQLExec()) return;
    for (const auto& entry : t->Cnv) {
        structure::TDbObj* cnv = entry.Obj.get();
        // Only target conversions without a master twin, and still created, are dropped.
        if (!cnv->RefObj() && cnv->ObjCreated()) cnv->DropDependDef();
    }
}

} // namespace qav::compare
