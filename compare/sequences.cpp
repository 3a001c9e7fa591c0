// Sequence steps: create missing, alter changed, drop target-only.

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/gnr_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TGnrData;
using structure::TStatType;

void TDBComparer::CreateSequences() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    bool opened = false;
    for (const auto& entry : m->Gnr) {
        auto* gnr = dynamic_cast<TGnrData*>(entry.Obj.get());
        // A twin dropped earlier in the script (with its serial column) is made again too.
        if (!gnr || gnr->ObjCreated()) continue;
        BeginSection(opened, "/* Create sequence... */");
        const std::string text = gnr->CreateDef(); // switches the script to the sequence's schema
        if (auto* st = exec->Add(text, TStatType::stStatement, gnr->ObjName(), TDbObject::dboGenerator,
                                 TDbOperation::odbCreate))
            st->Shema = gnr->Schema();
        // Later dependency passes (a view or a column default using it) must not make it again.
        gnr->SetObjCreated(true);
    }
    EndSection(opened);
}

void TDBComparer::AlterSequences() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    for (const auto& entry : m->Gnr) {
        auto* gnr = dynamic_cast<TGnrData*>(entry.Obj.get());
        auto* twin = gnr ? dynamic_cast<TGnrData*>(gnr->RefObj()) : nullptr;
        if (!twin) continue;
        for (const std::string& text : gnr->AlterDefs(*twin))
            if (auto* st = exec->Add(text, TStatType::stStatement, gnr->ObjName(), TDbObject::dboGenerator,
                                     TDbOperation::odbAlter))
                st->Shema = gnr->Schema();
    }
}

void TDBComparer::DropSequences() {
    auto* t = TObjs();
    if (!t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : t->Gnr) {
        structure::TDbObj* gnr = entry.Obj.get();
        if (gnr->RefObj() || !gnr->ObjCreated()) continue;
        BeginSection(opened, "/* Drop sequence... */");
        gnr->DropDependDef();
    }
    EndSection(opened);
}

} // namespace qav::compare
