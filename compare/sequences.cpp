// Sequence steps: create missing, alter changed, drop target-only.

#include "compare/comparer.h"
#include <string>
#include <vector>

#include "structure/custom_objs.h"
#include "structure/kinds/fld_data.h"
#include "structure/objs.h"
#include "structure/kinds/gnr_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TGnrData;
using structure::TStatType;

namespace {

void createSequence(structure::TCustomSQLExec& exec, TGnrData& gnr) {
    const std::string text = gnr.CreateDef(); // switches the script to the sequence's schema
    if (auto* st = exec.Add(text, TStatType::stStatement, gnr.ObjName(), TDbObject::dboGenerator,
                            TDbOperation::odbCreate))
        st->Shema = gnr.Schema();
    // Later dependency passes (a view or a column default using it) must not make it again.
    gnr.SetObjCreated(true);
}

} // namespace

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
        createSequence(*exec, *gnr);
    }
    EndSection(opened);
}

namespace {

/// Whether a serial or identity column of @p objs makes the sequence of key @p key itself.
bool madeByItsColumn(const structure::TCustomObjs& objs, const std::string& key) {
    for (const auto& entry : objs.Tbl)
        if (const auto* tbl = dynamic_cast<const structure::TTblData*>(entry.Obj.get()))
            for (const auto& col : tbl->Flds)
                if (col.Obj->OwnsSequence() && col.Obj->OwnedSequenceKey() == key) return true;
    return false;
}

} // namespace

void TDBComparer::CreateSequencesFirst() {
    // Before any table or column: a default may name its sequence in a form that links nothing
    // (nextval('s'::text)), and a new column's default is computed for the rows already there.
    // A sequence that a serial or identity column makes with itself is left to that column.
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    bool opened = false;
    for (const auto& entry : m->Gnr) {
        auto* gnr = dynamic_cast<TGnrData*>(entry.Obj.get());
        if (!gnr || gnr->ObjCreated() || madeByItsColumn(*m, entry.Key)) continue;
        BeginSection(opened, "/* Create sequence... */");
        createSequence(*exec, *gnr);
    }
    EndSection(opened);
}

namespace {

bool sameOwner(const TGnrData& a, const TGnrData& b) {
    return a.OwnerSchema == b.OwnerSchema && a.OwnerTable == b.OwnerTable && a.OwnerColumn == b.OwnerColumn;
}

} // namespace

void TDBComparer::DetachSequences() {
    // A sequence whose owning column changes is set free first: dropping the old owner (a
    // column or a whole table) would otherwise drop the sequence and its value with it.
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    for (const auto& entry : m->Gnr) {
        auto* gnr = dynamic_cast<TGnrData*>(entry.Obj.get());
        auto* twin = gnr ? dynamic_cast<TGnrData*>(gnr->RefObj()) : nullptr;
        if (!twin || twin->OwnerColumn.empty() || sameOwner(*gnr, *twin)) continue;
        if (auto* st = exec->Add(twin->AlterText(" owned by NONE"), TStatType::stStatement, gnr->ObjName(),
                                 TDbObject::dboGenerator, TDbOperation::odbAlter))
            st->Shema = gnr->Schema();
        twin->Detached = true;
        gnr->Detached = true;
    }
}

void TDBComparer::AlterSequences() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    auto* master = dynamic_cast<structure::TObjs*>(m);
    for (const auto& entry : m->Gnr) {
        auto* gnr = dynamic_cast<TGnrData*>(entry.Obj.get());
        if (!gnr) continue;
        auto* twin = dynamic_cast<TGnrData*>(gnr->RefObj());
        std::vector<std::string> texts;
        if (twin) texts = gnr->AlterDefs(*twin);
        // The owner last: the owning column exists by now. A sequence made here belongs to its
        // column already when the server made it for a serial column.
        if (!gnr->OwnerColumn.empty()) {
            bool owned = twin && sameOwner(*gnr, *twin) && !twin->Detached;
            if (!twin && master) {
                const structure::TFldData* col =
                    master->GetTableField(gnr->OwnerSchema + "." + gnr->OwnerTable, gnr->OwnerColumn);
                owned = col && col->OwnsSequence() && col->OwnedSequenceKey() == entry.Key;
            }
            if (!owned) texts.push_back(gnr->OwnedByDef(*gnr));
        }
        for (const std::string& text : texts)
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
