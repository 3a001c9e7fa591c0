// Partitioned tables, partitions and inheritance children in the comparison: tables leave and
// join parents (DETACH / ATTACH PARTITION, NO INHERIT / INHERIT), a table whose partitioning
// changes is created again, and what a parent's column change already does to its children is
// not repeated on them.

#include "compare/table_parents.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compare/column_types.h"
#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/all_kinds.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDBFieldType;
using structure::TDbObj;
using structure::TDbObject;
using structure::TDbOperation;
using structure::TFldData;
using structure::TStatType;
using structure::TTblData;

namespace {

std::string tableKey(const TTblData& t) {
    return t.Schema() + "." + t.ObjName();
}

bool hasParent(const TTblData& t, const std::string& key) {
    for (const auto& p : t.Parents)
        if (p.Key() == key) return true;
    return false;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void addTableStatement(TDBComparer& cmp, TTblData* table, const std::string& text) {
    if (auto* st = cmp.SQLExec()->Add(text, TStatType::stStatement, table->ObjName(), TDbObject::dboTable,
                                      TDbOperation::odbAlter, table->ObjName()))
        st->Shema = table->Schema();
}

/// The target table @p t left its last parent: what it held through the parent is its own now.
/// Constraints and indexes the master table @p m does not hold through a parent of its own are
/// dropped; the columns count as declared by the table.
void leftParents(TDBComparer& cmp, TTblData* t, const TTblData* m) {
    for (const auto& f : t->Flds) {
        f.Obj->InhCount = 0;
        f.Obj->IsLocal = true;
    }
    std::vector<std::string> kept;
    for (const auto& name : t->InheritedConstraints) {
        if (m && contains(m->InheritedConstraints, name))
            kept.push_back(name);
        else
            addTableStatement(cmp, t,
                              "ALTER TABLE " + t->ObjFullName() + " DROP CONSTRAINT " + cmp.QuoteIdent(name));
    }
    t->InheritedConstraints = std::move(kept);
    kept.clear();
    for (const auto& name : t->InheritedIndexes) {
        if (m && contains(m->InheritedIndexes, name)) {
            kept.push_back(name);
        } else {
            const std::string index = cmp.QuoteIdent(t->Schema()) + "." + cmp.QuoteIdent(name);
            if (auto* st = cmp.SQLExec()->Add("DROP INDEX " + index, TStatType::stStatement, name,
                                              TDbObject::dboIndex, TDbOperation::odbDrop, t->ObjName()))
                st->Shema = t->Schema();
        }
    }
    t->InheritedIndexes = std::move(kept);
}

/// Detaches the target table @p t from its partitioned parent, or takes it out of one
/// inheritance parent (@p parent).
void leaveParent(TDBComparer& cmp, TTblData* t, const structure::TTblParent& parent) {
    const std::string parentText = cmp.QuoteIdent(parent.Schema) + "." + cmp.QuoteIdent(parent.Name);
    if (t->IsPartition())
        addTableStatement(cmp, t, "ALTER TABLE " + parentText + " DETACH PARTITION " + t->ObjFullName());
    else
        addTableStatement(cmp, t, "ALTER TABLE " + t->ObjFullName() + " NO INHERIT " + parentText);
    std::erase(t->Parents, parent);
    t->PartitionOf.clear();
}

/// Names of the CHECK constraints the table keyed @p key holds in the target now, with those
/// of its ancestors (a table that joins it as a partition or child must already hold them).
void parentChecks(TDBComparer& cmp, const std::string& key, std::vector<structure::TCtrData*>& out,
                  int depth = 0) {
    auto* t = cmp.TObjs();
    auto* m = cmp.MObjs();
    if (!t || !m || depth > 32) return;
    auto* table = asTable(t->Tbl.Find(key));
    if (!table) table = asTable(m->Tbl.Find(key));
    if (!table) return;
    for (const auto& entry : t->Ctr) {
        auto* ctr = dynamic_cast<structure::TCtrData*>(entry.Obj.get());
        if (ctr && ctr->ObjCreated() && ctr->ctType() == structure::TConstraintType::ctCheck &&
            !ctr->NoInherit && ctr->TblName() == table->ObjName() && ctr->Schema() == table->Schema())
            out.push_back(ctr);
    }
    for (const auto& p : table->Parents)
        parentChecks(cmp, p.Key(), out, depth + 1);
}

/// Makes the target table @p t a partition or child of the master's parent @p parent: first
/// the CHECK constraints the server requires of it, then ATTACH PARTITION or INHERIT.
void joinParent(TDBComparer& cmp, TTblData* t, const TTblData& m, const structure::TTblParent& parent) {
    std::vector<structure::TCtrData*> checks;
    parentChecks(cmp, parent.Key(), checks);
    for (auto* ctr : checks) {
        const std::string name = ctr->ObjName().empty() ? ctr->SysName : ctr->ObjName();
        bool held = contains(t->InheritedConstraints, name);
        for (const auto& entry : cmp.TObjs()->Ctr) {
            auto* own = dynamic_cast<structure::TCtrData*>(entry.Obj.get());
            if (own && own->ObjCreated() && own->TblName() == t->ObjName() && own->Schema() == t->Schema() &&
                (own->ObjName().empty() ? own->SysName : own->ObjName()) == name)
                held = true;
        }
        if (held) continue;
        addTableStatement(cmp, t,
                          "ALTER TABLE " + t->ObjFullName() + " ADD CONSTRAINT " + cmp.QuoteIdent(name) +
                              " " + ctr->ServerDef);
        t->InheritedConstraints.push_back(name);
    }
    const std::string parentText = cmp.QuoteIdent(parent.Schema) + "." + cmp.QuoteIdent(parent.Name);
    if (m.IsPartition())
        addTableStatement(cmp, t,
                          "ALTER TABLE " + parentText + " ATTACH PARTITION " + t->ObjFullName() + " " +
                              m.PartitionOf);
    else
        addTableStatement(cmp, t, "ALTER TABLE " + t->ObjFullName() + " INHERIT " + parentText);
    t->Parents.push_back(parent);
    t->PartitionOf = m.PartitionOf;
}

/// Drops the target table @p t to create it again, its partitions first (dropping a
/// partitioned table drops them; they are created again under the new one). An inheritance
/// child leaves it instead and joins again in the last table step.
void dropForReCreate(TDBComparer& cmp, TTblData* t) {
    for (TTblData* child : childrenOf(*cmp.TObjs(), *t)) {
        if (child->IsPartition()) {
            dropForReCreate(cmp, child);
        } else {
            leaveParent(cmp, child, {t->Schema(), t->ObjName()});
            if (child->Parents.empty()) leftParents(cmp, child, asTable(child->RefObj()));
        }
    }
    t->ReCreated = true;
    if (auto* m = asTable(t->RefObj())) m->ReCreated = true;
    t->DropDependDef();
}

/// What a parent column's alteration changes; ALTER COLUMN on a parent reaches the column in
/// every child and partition below it.
struct ColumnChange {
    bool type = false;
    bool defaultValue = false;
    bool nullable = false;
};

/// The target's descendants of @p parent take on the master column @p m's changed attributes,
/// so that their own comparison does not repeat the parent's statement.
void applyToDescendants(TDBComparer& cmp, TTblData* parent, const TFldData& m, const ColumnChange& change,
                        int depth) {
    if (depth > 32) return;
    for (TTblData* child : childrenOf(*cmp.TObjs(), *parent)) {
        TFldData* c = child->Flds.Find(m.ObjName());
        if (!c || c->InhCount == 0) continue;
        if (change.type) {
            c->AssignDataType(m);
            c->SetArrayBounds(m.ArrayBounds());
            if (c->FieldType == TDBFieldType::iftSerial) c->FieldType = TDBFieldType::iftInteger;
            if (c->FieldType == TDBFieldType::iftBigSerial) c->FieldType = TDBFieldType::iftBigInt;
        }
        if (change.defaultValue) {
            c->SetDefValue(m.DefValue());
            c->SetDefSequence(m.DefSequenceSchema(), m.DefSequenceName());
        }
        if (change.nullable) c->Nullable = m.Nullable;
        applyToDescendants(cmp, child, m, change, depth + 1);
    }
}

} // namespace

/// The table itself changes: plain and partitioned, or another partition key.
bool partitioningChanged(const TTblData& m, const TTblData& t) {
    return m.RelKind != t.RelKind || m.PartitionKey != t.PartitionKey;
}

/// The table has the master's parents in the target (as a set; their order only orders the
/// inherited columns of a new table), and for a partition its bound.
bool sameParents(const TTblData& m, const TTblData& t) {
    if (m.Parents.size() != t.Parents.size() || m.PartitionOf != t.PartitionOf) return false;
    for (const auto& p : m.Parents)
        if (!hasParent(t, p.Key())) return false;
    return true;
}

/// The tables of @p objs whose parents include @p parent.
std::vector<TTblData*> childrenOf(structure::TCustomObjs& objs, const TTblData& parent) {
    std::vector<TTblData*> r;
    const std::string key = tableKey(parent);
    for (const auto& entry : objs.Tbl)
        if (TTblData* t = asTable(entry.Obj.get());
            t && t != &parent && t->ObjCreated() && hasParent(*t, key))
            r.push_back(t);
    return r;
}

/// Master tables with their parents before them, so that a parent's column change is known
/// when its children are compared.
std::vector<TTblData*> parentsFirst(structure::TCustomObjs& objs) {
    std::vector<std::pair<int, TTblData*>> byDepth;
    for (const auto& entry : objs.Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        if (!tbl) continue;
        int depth = 0;
        for (const TTblData* p = tbl; p && !p->Parents.empty() && depth < 32; ++depth)
            p = asTable(objs.Tbl.Find(p->Parents.front().Key()));
        byDepth.emplace_back(depth, tbl);
    }
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TTblData*> r;
    for (const auto& e : byDepth)
        r.push_back(e.second);
    return r;
}

/// After the parent column @p t was compared with its master @p m.
void followParentColumn(TDBComparer& cmp, TTblData* parent, TFldData* m, TFldData* t) {
    ColumnChange change;
    change.type = alterTypeText(*m) != alterTypeText(*t) || m->Collation() != t->Collation();
    change.defaultValue = !isSerial(*m) && !isSerial(*t) && m->GetDefValue() != t->GetDefValue();
    change.nullable = m->Nullable != t->Nullable;
    if (change.type || change.defaultValue || change.nullable) applyToDescendants(cmp, parent, *m, change, 0);
}

void LeaveParentsAndDropReCreated(TDBComparer& cmp) {
    auto* m = cmp.MObjs();
    if (!m || !cmp.SQLExec()) return;
    bool opened = false;
    // Tables that leave a parent do so first: their columns, constraints and indexes are then
    // their own, to alter or drop like any other table's.
    if (auto* t = cmp.TObjs()) {
        for (const auto& entry : t->Tbl) {
            TTblData* tt = asTable(entry.Obj.get());
            TTblData* mt = tt ? asTable(tt->RefObj()) : nullptr;
            // A table the master lacks is dropped as it is, after its children.
            if (!tt || !mt || !tt->ObjCreated() || tt->Parents.empty()) continue;
            // A partition stays where it is unless its bound or parent changes, or its parent is
            // created again (it is detached then, so that its rows survive).
            const auto* mParent =
                mt->Parents.empty() ? nullptr : asTable(m->Tbl.Find(mt->Parents.front().Key()));
            const auto* tParent = mParent ? asTable(mParent->RefObj()) : nullptr;
            const bool partitionKept = tt->IsPartition() && sameParents(*mt, *tt) && tParent &&
                                       !partitioningChanged(*mParent, *tParent);
            bool left = false;
            for (const auto& p : std::vector<structure::TTblParent>(tt->Parents)) {
                if (partitionKept || (!tt->IsPartition() && !mt->IsPartition() && hasParent(*mt, p.Key())))
                    continue;
                cmp.BeginSection(opened, tt->GenComment("Leave parent tables..."));
                leaveParent(cmp, tt, p);
                left = true;
            }
            if (left && tt->Parents.empty()) leftParents(cmp, tt, mt);
        }
        cmp.EndSection(opened);
        opened = false;
        // A table whose partitioning changes is created again; with rows in it, dropping it is a
        // data hazard and the upgrade stops before running anything.
        for (const auto& entry : m->Tbl) {
            TTblData* tbl = asTable(entry.Obj.get());
            TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr;
            if (!twin || !twin->ObjCreated() || !partitioningChanged(*tbl, *twin)) continue;
            cmp.BeginSection(opened, tbl->GenComment("Re-create tables..."));
            cmp.SQLExec()->DoMsgWrn(
                "Table " + tbl->ObjFullName() + " is created again: its partitioning changes (" +
                    (twin->IsPartitioned() ? "PARTITION BY " + twin->PartitionKey : std::string("plain")) +
                    " to " +
                    (tbl->IsPartitioned() ? "PARTITION BY " + tbl->PartitionKey : std::string("plain")) + ")",
                tbl);
            dropForReCreate(cmp, twin);
        }
        cmp.EndSection(opened);
        opened = false;
    }
}

void SetOwnColumnAttributes(TDBComparer& cmp, TTblData* tbl) {
    auto* m = cmp.MObjs();
    if (!m || !tbl || tbl->Parents.empty()) return;
    for (const auto& col : tbl->Flds) {
        TFldData* f = col.Obj.get();
        if (!f->InheritedOnly()) continue;
        // The column as the table's parents give it.
        const TFldData* given = nullptr;
        for (const auto& p : tbl->Parents)
            if (auto* parent = asTable(m->Tbl.Find(p.Key())); parent && !given)
                given = parent->Flds.Find(col.Name);
        if (!given) continue;
        const std::string prefix =
            "ALTER TABLE " + tbl->ObjFullName() + " ALTER COLUMN " + cmp.QuoteIdent(f->ObjName());
        if (!isSerial(*f) && !isSerial(*given) && f->GetDefValue() != given->GetDefValue())
            addTableStatement(
                cmp, tbl,
                prefix + (f->GetDefValue().empty() ? " DROP DEFAULT" : " SET DEFAULT " + f->GetDefValue()));
        if (!f->Nullable && given->Nullable) addTableStatement(cmp, tbl, prefix + " SET NOT NULL");
    }
}

void JoinParents(TDBComparer& cmp) {
    bool opened = false;
    if (auto* m = cmp.MObjs()) {
        for (TTblData* tbl : parentsFirst(*m)) {
            TTblData* twin = asTable(tbl->RefObj());
            if (!twin || tbl->ReCreated || !twin->ObjCreated()) continue;
            for (const auto& p : tbl->Parents) {
                if (hasParent(*twin, p.Key())) continue;
                cmp.BeginSection(opened, tbl->GenComment("Join parent tables..."));
                joinParent(cmp, twin, *tbl, p);
            }
        }
    }
    cmp.EndSection(opened);
}

} // namespace qav::compare
