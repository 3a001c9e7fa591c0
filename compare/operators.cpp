// Operator and operator class steps (PostgreSQL only, no section comments): create missing,
// re-create changed, drop target-only.

#include <unordered_set>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/db_obj.h"

namespace qav::compare {

using structure::TDbObj;

namespace {

/// Drops and creates again every master object of @p list whose definition differs from its
/// twin's, except those in @p skip.
void recreateChanged(const structure::TObjList& list, const std::unordered_set<TDbObj*>& skip = {}) {
    for (const auto& entry : list) {
        TDbObj* obj = entry.Obj.get();
        TDbObj* twin = obj->RefObj();
        if (!twin || skip.contains(obj) || obj->Def() == twin->Def()) continue;
        twin->DropDependDef();
        obj->CreateDependDef();
    }
}

void dropExtra(const structure::TObjList& list) {
    for (const auto& entry : list) {
        TDbObj* obj = entry.Obj.get();
        if (!obj->RefObj() && obj->ObjCreated()) obj->DropDependDef();
    }
}

} // namespace

void TDBComparer::CreateOperators() {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    // Missing operators: new ones, and those dropped with a routine made again just before.
    for (const auto& entry : m->Opr) {
        TDbObj* opr = entry.Obj.get();
        if (!opr->ObjCreated()) opr->CreateDependDef();
    }
    recreateChanged(m->Opr);
}

void TDBComparer::CreateOperatorClasses() {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    // A class whose twin went with a re-created operator just before is made again as well.
    std::unordered_set<TDbObj*> made;
    for (const auto& entry : m->Opc) {
        TDbObj* opc = entry.Obj.get();
        if (opc->ObjCreated()) continue;
        opc->CreateDependDef();
        made.insert(opc);
    }
    recreateChanged(m->Opc, made);
}

void TDBComparer::DropOperatorClasses() {
    if (auto* t = TObjs(); t && SQLExec()) dropExtra(t->Opc);
}

void TDBComparer::DropOperators() {
    if (auto* t = TObjs(); t && SQLExec()) dropExtra(t->Opr);
}

} // namespace qav::compare
