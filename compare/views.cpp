// View steps: drop target-only views, create missing ones, drop and create again changed ones.
// A view is never altered in place.

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/viw_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TViwData;

void TDBComparer::DropViews() {
    auto* t = TObjs();
    if (!t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : t->Viw) {
        structure::TDbObj* viw = entry.Obj.get();
        if (viw->CompExclude || viw->RefObj() || !viw->ObjCreated()) continue;
        BeginSection(opened, viw->GenComment("Drop View..."));
        viw->DropDependDef();
        viw->SetCurrentDefinition({});
    }
    EndSection(opened);
}

void TDBComparer::CreateViews(bool /*catchErrors: the driver reports what this step raises*/) {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : m->Viw) {
        auto* viw = dynamic_cast<TViwData*>(entry.Obj.get());
        // Views created already (paired ones, or made earlier as another view's dependency)
        // are passed over, so a second run of this step writes nothing for them.
        if (!viw || viw->CompExclude || viw->ObjCreated()) continue;
        BeginSection(opened, viw->GenComment("Create Views..."));
        viw->CreateDependDef();
        viw->SetReCreate(false);
        if (structure::TDbObj* twin = viw->RefObj()) twin->SetCurrentDefinition(viw->CurrentDefinition());
    }
    EndSection(opened);
}

void TDBComparer::RecreateViews() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    bool opened = false;
    for (const auto& entry : m->Viw) {
        auto* viw = dynamic_cast<TViwData*>(entry.Obj.get());
        structure::TDbObj* twin = viw ? viw->RefObj() : nullptr;
        if (!twin || viw->CompExclude) continue;
        if (viw->CurrentDefinition() == twin->CurrentDefinition() && !viw->ReCreate()) continue;

        BeginSection(opened, viw->GenComment("Alter View (Drop, Create)..."));
        const std::string mark = viw->ReCreate() ? " (recreate)" : "";
        exec->AddComment(viw->GenComment("Drop altered view: " + twin->ObjName() + mark));
        twin->DropDependDef();
        twin->SetCurrentDefinition({});
        viw->SetObjCreated(false);
        exec->AddComment(viw->GenComment("Create altered view: " + twin->ObjName() + mark));
        viw->CreateDependDef();
        twin->SetCurrentDefinition(viw->CurrentDefinition());
        viw->SetReCreate(false);
    }
}

} // namespace qav::compare
