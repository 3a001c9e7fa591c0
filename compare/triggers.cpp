// Trigger steps (PostgreSQL only): changed and target-only triggers are dropped before the
// table and routine work; missing ones (new, changed, or dropped with a view or routine on the
// way) are made after it, and a different firing state is set.

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/trg_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatType;
using structure::TTrgData;

namespace {

void addEnable(TDBComparer& cmp, TTrgData& trg) {
    const std::string text = trg.EnableDef();
    if (!text.empty())
        cmp.SQLExec()->Add(text, TStatType::stStatement, trg.ObjName(), TDbObject::dboTrigger,
                           TDbOperation::odbAlter);
}

} // namespace

void TDBComparer::DropTriggers() {
    auto* t = TObjs();
    if (!t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : t->Trg) {
        auto* trg = dynamic_cast<TTrgData*>(entry.Obj.get());
        if (!trg || trg->CompExclude || !trg->ObjCreated()) continue;
        if (trg->RefObj() && trg->RefObj()->Def() == trg->Def()) continue;
        BeginSection(opened, "/* Drop trigger... */");
        trg->DropDependDef();
    }
    EndSection(opened);
}

void TDBComparer::CreateTriggers() {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : m->Trg) {
        auto* trg = dynamic_cast<TTrgData*>(entry.Obj.get());
        if (!trg || trg->CompExclude) continue;
        auto* twin = dynamic_cast<TTrgData*>(trg->RefObj());
        if (!trg->ObjCreated()) {
            BeginSection(opened, "/* Create trigger... */");
            trg->CreateDependDef();
            if (trg->Enabled != 'O') addEnable(*this, *trg);
        } else if (twin && twin->Enabled != trg->Enabled) {
            BeginSection(opened, "/* Create trigger... */");
            addEnable(*this, *trg);
        }
    }
    EndSection(opened);
}

} // namespace qav::compare
