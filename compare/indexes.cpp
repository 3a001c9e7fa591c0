// Index steps: target-only indexes are dropped before the table work; missing indexes are
// created after it, then changed ones are dropped and created again.

#include <vector>

#include "compare/comparer.h"
#include "compare/expr_normalizer.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/idx_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TCmpObjType;
using structure::TIdxData;

// Compares the two definitions as text first; only when they differ and an expression normalizer
// is set does it ask the server to print the master's expression keys and predicate, so that
// spellings differing only in the server's formatting still count as equal.
bool TDBComparer::sameIndex(TIdxData& master, TIdxData& target) {
    const std::string targetDef = target.Def();
    if (master.Def() == targetDef) return true;
    if (!fExprNormalizer) return false;
    // Only expression keys and the predicate are printed by the server; the rest is plain text.
    IndexProbe probe;
    for (std::size_t i = 0; i < master.Keys.size(); ++i)
        if (master.Keys[i].Column.empty()) probe.exprKeys.push_back(i);
    // An index made only of plain columns with no predicate has nothing the server would print
    // differently, so a text mismatch is final.
    if (probe.exprKeys.empty() && master.Predicate.empty()) return false;
    probe.method = master.NonDefaultMethod();
    probe.keys = master.GetKeysSeq();
    probe.predicate = master.Predicate;
    IndexExprs targetExprs;
    // Example: master keys (a, lower(b)) give exprKeys {1}; the target's key 1 is sent beside it,
    // or an empty string when the target has fewer keys or a plain column there.
    for (std::size_t k : probe.exprKeys) {
        probe.exprs.push_back(master.Keys[k].Expression);
        const bool isExpr = k < target.Keys.size() && target.Keys[k].Column.empty();
        targetExprs.exprs.push_back(isExpr ? target.Keys[k].Expression : std::string());
    }
    targetExprs.predicate = target.Predicate;
    const auto printed = fExprNormalizer->indexExprs({target.Schema(), target.TblName}, probe, targetExprs);
    reportNormalizerNotice();
    // No answer, or a different number of printed expressions, counts as changed so the index is
    // re-created; the comparison is logged as unanswered.
    if (!printed || printed->exprs.size() != probe.exprKeys.size()) {
        logUnanswered("index " + target.ObjFullName());
        return false;
    }
    // Keeps copies of the keys and predicate, writes the printed text into the master so Def()
    // renders it, then puts both back before returning, leaving the master as it was.
    const std::vector<structure::TIdxKey> keys = master.Keys;
    const std::string predicate = master.Predicate;
    for (std::size_t j = 0; j < probe.exprKeys.size(); ++j)
        master.Keys[probe.exprKeys[j]].Expression = printed->exprs[j];
    master.Predicate = printed->predicate;
    const bool same = master.Def() == targetDef;
    master.Keys = keys;
    master.Predicate = predicate;
    return same;
}

void TDBComparer::DropIndexes() {
    auto* t = TObjs();
    if (!t) return;
    bool opened = false;
    for (const auto& entry : t->Idx) {
        auto* idx = dynamic_cast<TIdxData*>(entry.Obj.get());
        // Only target indexes with no master twin that still exist are dropped; dependents go with
        // them through DropDependDef.
        if (!idx || idx->CompExclude || idx->RefObj() || !idx->ObjCreated()) continue;
        BeginSection(opened, "/* Drop Index... */");
        idx->DropDependDef();
    }
    EndSection(opened);
}

void TDBComparer::CreateIndexes() {
    auto* m = MObjs();
    if (!m) return;
    const bool pg = fDBTarget && fDBTarget->DatabaseType() == structure::TDatabaseType::dbPostgreSQL;
    const bool comments = fCompareObjects.contains(TCmpObjType::coDescription);
    bool opened = false;
    for (const auto& entry : m->Idx) {
        auto* idx = dynamic_cast<TIdxData*>(entry.Obj.get());
        if (!idx) continue;
        // Cleared for every master index, so that only an index made in this pass carries the flag
        // on to AlterIndexes.
        idx->RecreatedFromMaster = false;
        // A master index is created here when it is new, or when its twin was dropped earlier in
        // the script (as a dependent of a changed column or a dropped table).
        if (idx->CompExclude || idx->ObjCreated()) continue;
        BeginSection(opened, "/* Create index... */");
        // Set only when a twin exists: its twin was dropped earlier, and this fresh creation
        // already matches the master.
        idx->RecreatedFromMaster = idx->RefObj() != nullptr;
        idx->CreateDependDef();
        // Marked INACTIVE only outside PostgreSQL.
        if (!idx->Active && !pg)
            SQLExec()->Add("ALTER INDEX " + QuoteIdent(idx->ObjName()) + " INACTIVE",
                           structure::TStatType::stStatement, idx->ObjFullName(),
                           structure::TDbObject::dboIndex, structure::TDbOperation::odbAlter);
        if (comments && !idx->Description().empty()) SQLExec()->AddDescription(idx);
    }
    EndSection(opened);
}

void TDBComparer::AlterIndexes() {
    auto* m = MObjs();
    if (!m) return;
    const bool comments = fCompareObjects.contains(TCmpObjType::coDescription);
    const char* header = "/* Alter index (Drop, Create)... */";
    bool opened = false;
    for (const auto& entry : m->Idx) {
        auto* idx = dynamic_cast<TIdxData*>(entry.Obj.get());
        if (!idx) continue;
        // Already created from the master's definition by CreateIndexes: nothing left to do.
        const bool recreated = idx->RecreatedFromMaster;
        // Read, then cleared, so the flag never outlives one CreateIndexes/AlterIndexes pair.
        idx->RecreatedFromMaster = false;
        auto* twin = dynamic_cast<TIdxData*>(idx->RefObj());
        if (!twin || idx->CompExclude || recreated) continue;

        if (!sameIndex(*idx, *twin)) {
            BeginSection(opened, header);
            twin->DropDependDef();
            idx->CreateDependDef();
        } else if (idx->Active != twin->Active) {
            BeginSection(opened, header);
            SQLExec()->Add("ALTER INDEX " + idx->ObjFullName() + (idx->Active ? " ACTIVE" : " INACTIVE"),
                           structure::TStatType::stStatement, idx->ObjFullName(),
                           structure::TDbObject::dboIndex, structure::TDbOperation::odbAlter);
            twin->Active = idx->Active;
        }
        // Checked even after a drop and create, since the description is not part of the compared
        // definition.
        if (comments && idx->Description() != twin->Description()) {
            BeginSection(opened, header);
            SQLExec()->AddDescription(idx);
        }
    }
    EndSection(opened);
}

} // namespace qav::compare
