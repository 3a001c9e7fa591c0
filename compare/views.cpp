// View steps: drop target-only views, create missing ones, drop and create again changed ones.
// A view is never altered in place.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compare/comparer.h"
#include "compare/expr_normalizer.h"
#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TViwData;

bool TDBComparer::viewChanged(TViwData& master) {
    auto* twin = dynamic_cast<TViwData*>(master.RefObj());
    if (!twin) return false;
    if (master.ReCreate()) return true;
    const std::string& targetText = twin->CurrentDefinition();
    if (master.CurrentDefinition() == targetText) return false;
    // The current definitions are the Def texts until a step re-creates the view; only a pair
    // still as read is put to the server, and once per comparison.
    if (!fExprNormalizer || targetText != twin->Def() || master.CurrentDefinition() != master.Def())
        return true;
    if (const auto known = fViewSameByServer.find(&master); known != fViewSameByServer.end())
        return !known->second;
    std::string columns;
    for (int i = 0; i < master.Flds.Count(); ++i)
        columns += (i ? ", " : "") + QuoteIdent(master.Flds.Names(i));
    bool same = false;
    const auto printed = fExprNormalizer->viewBody(columns, master.Body(), twin->Body());
    reportNormalizerNotice();
    if (printed) {
        const std::string body = master.Body();
        master.SetBody(*printed);
        same = master.Def() == targetText;
        master.SetBody(body);
    } else {
        logUnanswered("view " + twin->ObjFullName());
    }
    fViewSameByServer[&master] = same;
    return !same;
}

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

namespace {

/// Drops the twin of a changed view (with its dependents) and creates the master's text.
/// Whether the target's @p twin can take the master's view @p viw in place: both plain views
/// with their columns known, the same options, and the master's columns those of the twin (the
/// same names and types, in order) with new ones after them only.
bool replaceableInPlace(const TViwData& viw, const TViwData& twin) {
    if (viw.Materialized || twin.Materialized || viw.Flds.Empty() || twin.Flds.Empty() ||
        viw.Flds.Count() < twin.Flds.Count() || viw.RelOptions != twin.RelOptions ||
        viw.CheckOption != twin.CheckOption)
        return false;
    for (int i = 0; i < twin.Flds.Count(); ++i) {
        const structure::TFldData* m = viw.Flds.Objects(i);
        const structure::TFldData* t = twin.Flds.Objects(i);
        if (!m || !t || viw.Flds.Names(i) != twin.Flds.Names(i) || m->TypeText != t->TypeText) return false;
    }
    return true;
}

void recreateView(structure::TCustomSQLExec& exec, TViwData* viw) {
    structure::TDbObj* twin = viw->RefObj();
    // A view whose query changed but whose columns stay takes the new query in place
    // (CREATE OR REPLACE VIEW): what depends on it, its comment and its privileges stay. A view
    // marked to be made again (something it reads is made again) is dropped and created.
    auto* twinView = dynamic_cast<TViwData*>(twin);
    if (!viw->ReCreate() && twinView && twin->ObjCreated() && replaceableInPlace(*viw, *twinView)) {
        exec.AddComment(viw->GenComment("Replace altered view: " + twin->ObjName()));
        viw->DoBeforeCreate();
        exec.SetCurrentSchema(viw->Schema());
        if (structure::TStatement* st =
                exec.Add(viw->ReplaceDef(), structure::TStatType::stStatement, viw->ObjName(),
                         structure::TDbObject::dboView, structure::TDbOperation::odbReplace)) {
            st->Shema = viw->Schema();
            st->Object = viw;
        }
        viw->SetObjCreated(true);
        viw->DoAfterCreate();
        twin->SetCurrentDefinition(viw->CurrentDefinition());
        return;
    }
    const std::string mark = viw->ReCreate() ? " (recreate)" : "";
    exec.AddComment(viw->GenComment("Drop altered view: " + twin->ObjName() + mark));
    twin->DropDependDef();
    twin->SetCurrentDefinition({});
    viw->SetObjCreated(false);
    exec.AddComment(viw->GenComment("Create altered view: " + twin->ObjName() + mark));
    viw->CreateDependDef();
    twin->SetCurrentDefinition(viw->CurrentDefinition());
    viw->SetReCreate(false);
}

/// A new view must not be built over the old text of a view it reads: the changed views it
/// reads (and those they read) are re-created first.
void recreateChangedSources(TDBComparer& cmp, structure::TCustomSQLExec& exec, TViwData* viw, int depth = 0) {
    if (depth > 64) return; // a cycle of views cannot exist on the server; stop anyway
    for (const auto& e : viw->UseOf()) {
        auto* src = dynamic_cast<TViwData*>(e->Obj);
        if (!src || src == viw || src->CompExclude) continue;
        recreateChangedSources(cmp, exec, src, depth + 1);
        if (src->ObjCreated() && cmp.viewChanged(*src)) recreateView(exec, src);
    }
}

} // namespace

namespace {

/// The master's tables (schema, name) that get a primary key or unique constraint later in the
/// script.
std::set<std::pair<std::string, std::string>> tablesAwaitingKeys(structure::TCustomObjs& m) {
    std::set<std::pair<std::string, std::string>> tables;
    for (const auto& entry : m.Ctr) {
        const auto* ctr = dynamic_cast<const structure::TCtrData*>(entry.Obj.get());
        if (ctr && !ctr->ObjCreated() && !ctr->CompExclude &&
            (ctr->ctType() == structure::TConstraintType::ctPKey ||
             ctr->ctType() == structure::TConstraintType::ctUnique))
            tables.emplace(ctr->Schema(), ctr->TblName());
    }
    return tables;
}

/// Whether the plain view @p viw reads a table of @p tables: its query may rely on the key (a
/// column that is not grouped but determined by the grouped key), so it waits for the keys.
bool readsTableAwaitingKey(const TViwData& viw, const std::set<std::pair<std::string, std::string>>& tables) {
    if (viw.Materialized || tables.empty()) return false;
    for (const auto& use : viw.UseOf()) {
        const structure::TDbObj* obj = use->Obj;
        if (const auto* fld = dynamic_cast<const structure::TFldData*>(obj)) obj = fld->OwnObj;
        const auto* tbl = dynamic_cast<const structure::TTblData*>(obj);
        if (tbl && tables.count({tbl->Schema(), tbl->ObjName()})) return true;
    }
    return false;
}

} // namespace

void TDBComparer::CreateViews(bool beforeConstraints) {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    const auto awaitingKeys =
        beforeConstraints ? tablesAwaitingKeys(*m) : std::set<std::pair<std::string, std::string>>{};
    std::vector<TViwData*> missing;
    for (const auto& entry : m->Viw)
        if (auto* viw = dynamic_cast<TViwData*>(entry.Obj.get());
            viw && !viw->ObjCreated() && !readsTableAwaitingKey(*viw, awaitingKeys))
            missing.push_back(viw);

    bool opened = false;
    for (TViwData* viw : missing) {
        // Views made meanwhile as another view's dependency are passed over, so a second run
        // of this step writes nothing for them.
        if (viw->CompExclude || viw->ObjCreated()) continue;
        BeginSection(opened, viw->GenComment("Create Views..."));
        recreateChangedSources(*this, *exec, viw);
        viw->CreateDependDef();
        viw->SetReCreate(false);
    }
    // Every view made here, also as another's dependency, now has the master's text: the
    // re-create step must not drop and create it a second time.
    for (TViwData* viw : missing)
        if (viw->ObjCreated() && viw->RefObj()) viw->RefObj()->SetCurrentDefinition(viw->CurrentDefinition());
    EndSection(opened);
}

void TDBComparer::RecreateViews() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    bool opened = false;
    for (const auto& entry : m->Viw) {
        auto* viw = dynamic_cast<TViwData*>(entry.Obj.get());
        if (!viw || viw->CompExclude) continue;
        if (!viewChanged(*viw)) {
            // A materialized view that was never filled fails every read: it is refreshed.
            auto* twin = dynamic_cast<TViwData*>(viw->RefObj());
            if (viw->Materialized && viw->WithData && twin && twin->Materialized && !twin->WithData &&
                twin->ObjCreated()) {
                BeginSection(opened, viw->GenComment("Alter View (Drop, Create)..."));
                exec->Add("REFRESH MATERIALIZED VIEW " + viw->ObjFullName(),
                          structure::TStatType::stStatement, viw->ObjName(), structure::TDbObject::dboView,
                          structure::TDbOperation::odbAlter);
                twin->WithData = true;
            }
            continue;
        }
        BeginSection(opened, viw->GenComment("Alter View (Drop, Create)..."));
        recreateView(*exec, viw);
    }
}

} // namespace qav::compare
