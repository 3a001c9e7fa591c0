// Table and column steps of the comparison: flags, creates, column additions, in-place column
// alterations and drops.

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "compare/comparer.h"
#include "compare/expr_normalizer.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"
#include "structure/quoting.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TCmpObjType;
using structure::TDatabaseType;
using structure::TDBFieldType;
using structure::TDbObj;
using structure::TDbObject;
using structure::TDbOperation;
using structure::TFldData;
using structure::TStatType;
using structure::TTblData;

namespace {

TTblData* asTable(TDbObj* obj) {
    return dynamic_cast<TTblData*>(obj);
}

bool isSerial(const TFldData& f) {
    return f.FieldType == TDBFieldType::iftSerial || f.FieldType == TDBFieldType::iftBigSerial;
}

/// The type an ALTER COLUMN ... TYPE writes: serial is no type of its own (its base is), and an
/// array column keeps its dimensions.
std::string alterTypeText(const TFldData& f) {
    std::string r = f.FieldType == TDBFieldType::iftSerial      ? "integer"
                    : f.FieldType == TDBFieldType::iftBigSerial ? "bigint"
                                                                : f.FieldTypeDef();
    for (const auto& b : f.ArrayBounds)
        r += "[" + (b.Upper != 0 ? std::to_string(b.Upper) : std::string()) + "]";
    return r;
}

/// The bare type compared for an alteration: a serial column counts as its base type.
std::string compareTypeText(const TFldData& f) {
    if (f.FieldType == TDBFieldType::iftSerial) return "integer";
    if (f.FieldType == TDBFieldType::iftBigSerial) return "bigint";
    return f.FieldTypeDef();
}

/// The default as the server holds it: a serial column draws from its own sequence.
std::string effectiveDefault(const TFldData& f) {
    return isSerial(f) ? "nextval:" + f.OwnedSequenceKey() : f.GetDefValue();
}

std::string identityText(char identity) {
    return identity == 'a' ? "ALWAYS" : "BY DEFAULT";
}

/// The sequence a serial column owns as a schema-qualified quoted name, from its schema and
/// name kept apart (either may hold a full stop).
std::string sequenceName(const TFldData& f) {
    const std::string schema = f.OwnedSequenceSchema();
    const std::string name = structure::pgQuoteIdent(f.OwnedSequenceName());
    return schema.empty() ? name : structure::pgQuoteIdent(schema) + "." + name;
}

/// Equal defaults: the same text, or, on columns of one type, the same once the server printed
/// the master's default as the target prints it.
bool sameDefault(TDBComparer& cmp, TTblData* table, TFldData* m, TFldData* t) {
    if (effectiveDefault(*m) == effectiveDefault(*t)) return true;
    auto* normalizer = cmp.exprNormalizer();
    if (!normalizer || isSerial(*m) || isSerial(*t) || m->GetDefValue().empty() || t->GetDefValue().empty() ||
        compareTypeText(*m) != compareTypeText(*t))
        return false;
    const auto printed =
        normalizer->columnDefault({table->Schema(), table->ObjName()}, t->ObjName(), m->GetDefValue());
    if (!printed) {
        cmp.logUnanswered("the default of " + table->ObjFullName() + "." + t->ObjName());
        return false;
    }
    return *printed == t->GetDefValue();
}

/// Equal generation expressions, by text or by the server as for defaults.
bool sameGeneration(TDBComparer& cmp, TTblData* table, TFldData* m, TFldData* t) {
    if (m->Body() == t->Body()) return true;
    auto* normalizer = cmp.exprNormalizer();
    if (!normalizer || compareTypeText(*m) != compareTypeText(*t)) return false;
    const auto printed =
        normalizer->generationExpr({table->Schema(), table->ObjName()}, t->ObjName(), m->Body());
    if (!printed) {
        cmp.logUnanswered("the expression of " + table->ObjFullName() + "." + t->ObjName());
        return false;
    }
    return *printed == t->Body();
}

/// After a column began to draw from a sequence over rows it already holds: the sequence is
/// set past the column's largest value, so that the next insert does not collide. A sequence
/// already further on (or whose first value is) is left alone. @p seq is an SQL expression
/// naming the sequence (a string literal or a function result).
void followData(TDBComparer& cmp, TTblData* table, TFldData* t, const std::string& seq) {
    cmp.SQLExec()->Add(
        "SELECT pg_catalog.setval(q.seq, s.m, true) FROM (SELECT CAST(" + seq +
            " AS pg_catalog.regclass) AS seq) q, (SELECT max(" + cmp.QuoteIdent(t->ObjName()) +
            ") AS m FROM " + table->ObjFullName() +
            ") s WHERE s.m IS NOT NULL AND s.m >= coalesce(pg_catalog.pg_sequence_last_value(q.seq), "
            "(SELECT p.seqstart FROM pg_catalog.pg_sequence p WHERE p.seqrelid = q.seq))",
        TStatType::stStatement, t->ObjName(), TDbObject::dboField, TDbOperation::odbAlter, table->ObjName());
}

/// In-place alteration of a PostgreSQL column: each difference gives one statement, after
/// the twin's dependents (indexes, constraints, views of the table) have been dropped; they are
/// created again by their own steps later in the script.
void AlterPGField(TDBComparer& cmp, TTblData* table, TFldData* m, TFldData* t) {
    auto* exec = cmp.SQLExec();
    const std::string prefix =
        "ALTER TABLE " + table->ObjFullName() + " ALTER COLUMN " + cmp.QuoteIdent(t->ObjName());
    auto alter = [&](const std::string& tail) {
        t->DoBeforeDrop();
        exec->Add(prefix + tail, TStatType::stStatement, m->ObjName(), TDbObject::dboField,
                  TDbOperation::odbAlter, table->ObjName());
    };

    // What blocks the plain alterations goes first: a generation expression or an identity
    // that the master does not have.
    if (t->Computed() && !m->Computed()) alter(" DROP EXPRESSION");
    if (t->AttIdentity != '\0' && m->AttIdentity == '\0') {
        alter(" DROP IDENTITY");
        t->MarkOwnedSequence(false);
    }

    // A collation changes only with the type (the same one when that stays); without COLLATE
    // the column takes its type's collation, which the reader leaves empty.
    if (compareTypeText(*m) != compareTypeText(*t) || m->Collation != t->Collation)
        alter(" TYPE " + alterTypeText(*m) + m->CollateClause());

    if (!sameDefault(cmp, table, m, t)) {
        if (isSerial(*m)) {
            // The column becomes serial: its sequence first, then the default and the ownership.
            const std::string key = m->OwnedSequenceKey();
            const std::string seq = sequenceName(*m);
            auto* master = dynamic_cast<structure::TObjs*>(cmp.MObjs());
            structure::TGnrData* gnr = master ? master->GetGenerator(key) : nullptr;
            if (gnr && !gnr->ObjCreated())
                gnr->CreateDependDef();
            else if (!gnr)
                exec->Add("CREATE SEQUENCE IF NOT EXISTS " + seq, TStatType::stStatement, key,
                          TDbObject::dboGenerator, TDbOperation::odbCreate);
            alter(" SET DEFAULT nextval(" + structure::sqlStringLiteral(seq, TDatabaseType::dbPostgreSQL) +
                  "::regclass)");
            exec->Add("ALTER SEQUENCE " + seq + " OWNED BY " + table->ObjFullName() + "." +
                          cmp.QuoteIdent(t->ObjName()),
                      TStatType::stStatement, key, TDbObject::dboGenerator, TDbOperation::odbAlter);
            followData(cmp, table, t, structure::sqlStringLiteral(seq, TDatabaseType::dbPostgreSQL));
        } else {
            // A sequence the new default draws from is made first; made now, it follows the rows.
            auto* master = dynamic_cast<structure::TObjs*>(cmp.MObjs());
            structure::TGnrData* gnr =
                master && !m->DefSequence.empty() ? master->GetGenerator(m->DefSequence) : nullptr;
            const bool newSequence = gnr && !gnr->ObjCreated();
            if (newSequence) gnr->CreateDependDef();
            const std::string def = m->GetDefValue();
            alter(def.empty() ? " DROP DEFAULT" : " SET DEFAULT " + def);
            if (newSequence) {
                const std::string seq = gnr->ObjFullName();
                followData(cmp, table, t, structure::sqlStringLiteral(seq, TDatabaseType::dbPostgreSQL));
            }
        }
    }

    if (m->Nullable != t->Nullable) alter(m->Nullable ? " DROP NOT NULL" : " SET NOT NULL");

    if (m->AttIdentity != '\0' && m->AttIdentity != t->AttIdentity) {
        if (t->AttIdentity == '\0') {
            alter(" ADD GENERATED " + identityText(m->AttIdentity) + " AS IDENTITY");
            m->MarkOwnedSequence(true);
            const std::string serialSeq =
                "pg_catalog.pg_get_serial_sequence(" +
                structure::sqlStringLiteral(table->ObjFullName(), TDatabaseType::dbPostgreSQL) + ", " +
                structure::sqlStringLiteral(t->ObjName(), TDatabaseType::dbPostgreSQL) + ")";
            followData(cmp, table, t, serialSeq);
        } else {
            alter(" SET GENERATED " + identityText(m->AttIdentity));
        }
    }

    if (m->Computed() && t->Computed() && !sameGeneration(cmp, table, m, t)) {
        alter(" SET EXPRESSION AS (" + m->Body() + ")");
    } else if (m->Computed() && !t->Computed()) {
        // A stored column cannot become generated in place: it is dropped and added again.
        t->DropDependDef();
        m->CreateDependDef();
    }
}

std::string tableKey(const TTblData& t) {
    return t.Schema() + "." + t.ObjName();
}

bool hasParent(const TTblData& t, const std::string& key) {
    for (const auto& p : t.Parents)
        if (p.Key() == key) return true;
    return false;
}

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
            c->ArrayBounds = m.ArrayBounds;
            if (c->FieldType == TDBFieldType::iftSerial) c->FieldType = TDBFieldType::iftInteger;
            if (c->FieldType == TDBFieldType::iftBigSerial) c->FieldType = TDBFieldType::iftBigInt;
        }
        if (change.defaultValue) {
            c->SetDefValue(m.DefValue());
            c->DefSequence = m.DefSequence;
            c->DefSequenceSchema = m.DefSequenceSchema;
            c->DefSequenceName = m.DefSequenceName;
        }
        if (change.nullable) c->Nullable = m.Nullable;
        applyToDescendants(cmp, child, m, change, depth + 1);
    }
}

/// After the parent column @p t was compared with its master @p m.
void followParentColumn(TDBComparer& cmp, TTblData* parent, TFldData* m, TFldData* t) {
    ColumnChange change;
    change.type =
        compareTypeText(*m) != compareTypeText(*t) || m->Collation != t->Collation || m->ArrayBoundsDiff(*t);
    change.defaultValue = !isSerial(*m) && !isSerial(*t) && m->GetDefValue() != t->GetDefValue();
    change.nullable = m->Nullable != t->Nullable;
    if (change.type || change.defaultValue || change.nullable) applyToDescendants(cmp, parent, *m, change, 0);
}

} // namespace

void TDBComparer::CompareTables() {
    auto* m = MObjs();
    if (!m) return;
    for (const auto& entry : m->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr;
        if (!twin) continue;
        tbl->Exists = true;
        tbl->SetObjCreated(true);
        tbl->Compare = tbl->Description() == twin->Description() && !partitioningChanged(*tbl, *twin) &&
                       sameParents(*tbl, *twin);
        for (const auto& col : tbl->Flds) {
            TFldData* f = col.Obj.get();
            TFldData* tf = twin->Flds.Find(col.Name);
            if (!tf) {
                tbl->Compare = false;
                continue;
            }
            f->Exists = true;
            f->SetObjCreated(true);
            tf->SetObjCreated(true);
            f->PositionTarget = tf->Position;
            tf->PositionTarget = f->Position;
            const bool typesEqual = f->FieldTypeDef() == tf->FieldTypeDef() && f->Collation == tf->Collation;
            const bool x =
                tf->Nullable && f->DomainName == tf->DomainName && f->GetDefValue() == tf->GetDefValue();
            f->Compare = typesEqual && x == f->Nullable;
            if (f->Computed()) f->Compare = f->Body() == tf->Body();
            if (f->FieldType == TDBFieldType::iftDomain && tf->FieldType == TDBFieldType::iftDomain)
                f->Compare = f->DomainName == tf->DomainName;
            if (!f->Compare) tbl->Compare = false;
        }
    }
}

void TDBComparer::CreateTables() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    const bool descriptions = fCompareObjects.contains(TCmpObjType::coDescription);
    bool opened = false;
    // Tables that leave a parent do so first: their columns, constraints and indexes are then
    // their own, to alter or drop like any other table's.
    if (auto* t = TObjs()) {
        for (const auto& entry : t->Tbl) {
            TTblData* tt = asTable(entry.Obj.get());
            TTblData* mt = tt ? asTable(tt->RefObj()) : nullptr;
            // A table the master lacks is dropped as it is, after its children.
            if (!tt || !mt || !tt->ObjCreated() || tt->Parents.empty()) continue;
            const bool partitionKept = mt && tt->IsPartition() && sameParents(*mt, *tt);
            bool left = false;
            for (const auto& p : std::vector<structure::TTblParent>(tt->Parents)) {
                if (partitionKept ||
                    (mt && !tt->IsPartition() && !mt->IsPartition() && hasParent(*mt, p.Key())))
                    continue;
                BeginSection(opened, tt->GenComment("Leave parent tables..."));
                leaveParent(*this, tt, p);
                left = true;
            }
            if (left && tt->Parents.empty()) leftParents(*this, tt, mt);
        }
        EndSection(opened);
        opened = false;
        // A table whose partitioning changes is created again; with rows in it, dropping it is a
        // data hazard and the upgrade stops before running anything.
        for (const auto& entry : m->Tbl) {
            TTblData* tbl = asTable(entry.Obj.get());
            TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr;
            if (!twin || !twin->ObjCreated() || !partitioningChanged(*tbl, *twin)) continue;
            BeginSection(opened, tbl->GenComment("Re-create tables..."));
            exec->DoMsgWrn(
                "Table " + tbl->ObjFullName() + " is created again: its partitioning changes (" +
                    (twin->IsPartitioned() ? "PARTITION BY " + twin->PartitionKey : std::string("plain")) +
                    " to " +
                    (tbl->IsPartitioned() ? "PARTITION BY " + tbl->PartitionKey : std::string("plain")) + ")",
                tbl);
            dropForReCreate(*this, twin);
        }
        EndSection(opened);
        opened = false;
    }
    for (const auto& entry : m->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        if (!tbl || tbl->ObjCreated()) continue;
        BeginSection(opened, tbl->GenComment("Create Table..."));
        // First without its computed columns, then those are added.
        tbl->SetSkipComputedDef(true);
        tbl->CreateDependDef();
        tbl->SetSkipComputedDef(false);
        tbl->CreateDependDef();
        if (descriptions) {
            if (!tbl->Description().empty()) exec->AddDescription(tbl);
            for (const auto& col : tbl->Flds)
                if (!col.Obj->Description().empty()) exec->AddDescription(col.Obj.get());
        }
    }
    EndSection(opened);
}

void TDBComparer::CreateFields() {
    auto* m = MObjs();
    if (!m) return;
    auto addMissing = [](TTblData* tbl) {
        // A column the table has through parents it has in the target too comes with the
        // parent's own column.
        const auto* twin = asTable(tbl->RefObj());
        const bool parentsHeld = twin && !tbl->Parents.empty() && sameParents(*tbl, *twin);
        for (const auto& col : tbl->Flds) {
            TFldData* f = col.Obj.get();
            if (f->ObjCreated()) continue;
            if (parentsHeld && f->InheritedOnly()) {
                f->SetObjCreated(true);
                continue;
            }
            try {
                f->CreateDependDef();
                tbl->UpdateFieldPosition(true);
            } catch (const std::exception& e) {
                structure::ShowMessageBox("Create field: " + f->OwnName + "/" + f->ObjName() + ": " +
                                          e.what());
            }
        }
    };
    // First over the paired tables, then over every table: each pass adds what is still missing.
    for (const auto& entry : m->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        if (!tbl || !tbl->RefObj()) continue;
        tbl->SetSkipComputedDef(true);
        addMissing(tbl);
    }
    for (const auto& entry : m->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        if (!tbl) continue;
        tbl->SetSkipComputedDef(false);
        addMissing(tbl);
    }
}

void TDBComparer::AlterTables() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    const bool descriptions = fCompareObjects.contains(TCmpObjType::coDescription);
    for (const auto& entry : m->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr;
        if (!twin || !tbl->Exists || tbl->Compare) continue;
        if (descriptions && tbl->Description() != twin->Description()) exec->AddDescription(tbl);
        if (tbl->GlobalTemporary != twin->GlobalTemporary) {
            // Replaced without dependency handling; its rows are lost.
            exec->Add(twin->DropDef(), TStatType::stStatement, twin->ObjName(), TDbObject::dboTable,
                      TDbOperation::odbDrop);
            exec->Add(tbl->Def(), TStatType::stStatement, tbl->ObjName(), TDbObject::dboTable,
                      TDbOperation::odbCreate);
            if (descriptions)
                for (const auto& col : tbl->Flds)
                    if (!col.Obj->Description().empty()) exec->AddDescription(col.Obj.get());
        }
    }

    for (TTblData* tbl : parentsFirst(*m)) {
        TTblData* twin = asTable(tbl->RefObj());
        if (!twin || tbl->ReCreated) continue;
        AlterFields(tbl);
        for (const auto& col : tbl->Flds)
            if (TFldData* tf = twin->Flds.Find(col.Name)) followParentColumn(*this, twin, col.Obj.get(), tf);
    }

    // Column order: marked only; PostgreSQL never reorders the columns of an existing table.
    for (const auto& entry : m->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr;
        if (!twin || tbl->Flds.Count() != twin->Flds.Count()) continue;
        for (const auto& col : tbl->Flds) {
            TFldData* tf = twin->Flds.Find(col.Name);
            if (!tf) break;
            if (col.Obj->Position != tf->Position) {
                tbl->UpdateFieldPosition(true);
                break;
            }
        }
    }
}

void TDBComparer::AlterFields(TDbObj* masterTable) {
    TTblData* tbl = asTable(masterTable);
    TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr;
    auto* exec = SQLExec();
    if (!twin || !exec) return;
    const bool descriptions = fCompareObjects.contains(TCmpObjType::coDescription);
    const bool pg = fDBTarget && fDBTarget->DatabaseType() == TDatabaseType::dbPostgreSQL;
    for (const auto& col : tbl->Flds) {
        TFldData* f = col.Obj.get();
        TFldData* tf = twin->Flds.Find(col.Name);
        if (!tf) continue;
        if (pg && f->Def() != tf->Def()) AlterPGField(*this, tbl, f, tf);
        if (descriptions && f->Description() != tf->Description()) exec->AddDescription(f);
    }
}

void TDBComparer::DropFieldsAndTables() {
    auto* t = TObjs();
    auto* exec = SQLExec();
    if (!t || !exec) return;

    bool opened = false;
    for (const auto& entry : t->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr;
        if (!twin || tbl->ReCreated) continue;
        for (const auto& col : tbl->Flds) {
            TFldData* f = col.Obj.get();
            // A column the table has only through its parent goes with the parent's column.
            if (!f->ObjCreated() || twin->Flds.Find(col.Name) || f->InheritedOnly()) continue;
            BeginSection(opened, f->GenComment("Drop table-fields..."));
            f->DropDependDef();
            twin->UpdateFieldPosition(true);
        }
    }
    EndSection(opened);

    opened = false;
    // Children before their parents: a parent with children cannot be dropped alone, and
    // dropping a partitioned table drops its partitions.
    const std::function<void(TTblData*, int)> dropTable = [&](TTblData* tbl, int depth) {
        if (depth < 32)
            for (TTblData* child : childrenOf(*t, *tbl))
                if (!child->RefObj()) dropTable(child, depth + 1);
        if (!tbl->ObjCreated()) return;
        if (!opened) exec->AddReConnect();
        BeginSection(opened, tbl->GenComment("Drop tables..."));
        tbl->DropDependDef();
    };
    for (const auto& entry : t->Tbl) {
        TTblData* tbl = asTable(entry.Obj.get());
        if (!tbl || tbl->RefObj() || !tbl->ObjCreated()) continue;
        dropTable(tbl, 0);
    }
    EndSection(opened);

    // Tables join their new parents last, once their columns match the parent's.
    opened = false;
    if (auto* m = MObjs()) {
        for (TTblData* tbl : parentsFirst(*m)) {
            TTblData* twin = asTable(tbl->RefObj());
            if (!twin || tbl->ReCreated || !twin->ObjCreated()) continue;
            for (const auto& p : tbl->Parents) {
                if (hasParent(*twin, p.Key())) continue;
                BeginSection(opened, tbl->GenComment("Join parent tables..."));
                joinParent(*this, twin, *tbl, p);
            }
        }
    }
    EndSection(opened);
}

} // namespace qav::compare
