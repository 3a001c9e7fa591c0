// Table and column steps of the comparison: flags, creates, column additions, in-place column
// alterations and drops.

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compare/column_types.h"
#include "compare/comparer.h"
#include "compare/expr_normalizer.h"
#include "compare/table_parents.h"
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

bool isIntegral(const TFldData& f) {
    switch (f.FieldType) {
    case TDBFieldType::iftSmallInt:
    case TDBFieldType::iftInteger:
    case TDBFieldType::iftBigInt:
    case TDBFieldType::iftInt2:
    case TDBFieldType::iftInt4:
    case TDBFieldType::iftInt8:
        return true;
    default:
        return false;
    }
}

/// Whether a default is nothing but nextval of one sequence (the one the reader linked).
bool plainNextval(const std::string& def) {
    static const std::string head = "nextval('";
    static const std::string tail = "'::regclass)";
    if (def.size() <= head.size() + tail.size() || def.compare(0, head.size(), head) != 0 ||
        def.compare(def.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string name = def.substr(head.size(), def.size() - head.size() - tail.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\'') continue;
        if (i + 1 >= name.size() || name[i + 1] != '\'') return false;
        ++i;
    }
    return true;
}

/// The default as the server holds it: drawing from a sequence (a serial column's own, or one
/// named in a plain nextval default) is the same default however the column was declared.
std::string effectiveDefault(const TFldData& f) {
    if (isSerial(f)) return "nextval:" + f.OwnedSequenceKey();
    const std::string def = f.GetDefValue();
    if (!f.DefSequence().empty() && plainNextval(def)) return "nextval:" + f.DefSequence();
    return def;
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
        alterTypeText(*m) != alterTypeText(*t))
        return false;
    const auto printed = normalizer->columnDefault({table->Schema(), table->ObjName()}, t->ObjName(),
                                                   m->GetDefValue(), t->GetDefValue());
    cmp.reportNormalizerNotice();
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
    if (!normalizer || alterTypeText(*m) != alterTypeText(*t)) return false;
    const auto printed =
        normalizer->generationExpr({table->Schema(), table->ObjName()}, t->ObjName(), m->Body(), t->Body());
    cmp.reportNormalizerNotice();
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

/// A type name as format_type prints it without its modifiers and array marks
/// ("timestamp(3) with time zone" gives "timestamp with time zone").
std::string baseTypeName(const std::string& type) {
    std::string r;
    int depth = 0;
    for (const char c : type) {
        if (c == '(' || c == '[') ++depth;
        if (depth == 0) r += c;
        if ((c == ')' || c == ']') && depth > 0) --depth;
    }
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    std::string squeezed;
    for (const char c : r)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    return squeezed;
}

enum class TypeFamily { String, Number, Date, Timestamp, Time, Json, Bits, Other };

TypeFamily typeFamily(const std::string& base) {
    static const char* const strings[] = {
        "text", "character varying", "character", "varchar", "char", "bpchar", "name"};
    static const char* const numbers[] = {"smallint", "integer", "bigint",           "numeric",
                                          "decimal",  "real",    "double precision", "int2",
                                          "int4",     "int8",    "float4",           "float8"};
    for (const char* n : strings)
        if (base == n) return TypeFamily::String;
    for (const char* n : numbers)
        if (base == n) return TypeFamily::Number;
    if (base == "date") return TypeFamily::Date;
    if (base.rfind("timestamp", 0) == 0) return TypeFamily::Timestamp;
    if (base.rfind("time", 0) == 0) return TypeFamily::Time;
    if (base == "json" || base == "jsonb") return TypeFamily::Json;
    if (base == "bit" || base == "bit varying") return TypeFamily::Bits;
    return TypeFamily::Other;
}

bool isArrayType(const std::string& type) {
    return !type.empty() && type.back() == ']';
}

/// Whether the server converts a column of type @p from to @p to on its own (an assignment cast,
/// as for integer to bigint or anything to text); else ALTER COLUMN ... TYPE needs USING.
bool assignable(const std::string& from, const std::string& to) {
    if (from == to) return true;
    const std::string fromBase = baseTypeName(from);
    const std::string toBase = baseTypeName(to);
    if (isArrayType(from) != isArrayType(to))
        return !isArrayType(to) && typeFamily(toBase) == TypeFamily::String;
    if (fromBase == toBase) return true;
    const TypeFamily a = typeFamily(fromBase);
    const TypeFamily b = typeFamily(toBase);
    if (b == TypeFamily::String) return true;
    if (a == TypeFamily::Other || a != b) {
        // Dates widen to timestamps and timestamps narrow to dates and times.
        return (a == TypeFamily::Date && b == TypeFamily::Timestamp) ||
               (a == TypeFamily::Timestamp && (b == TypeFamily::Date || b == TypeFamily::Time));
    }
    return true;
}

/// The type whose casts decide a change of @p f: a domain of @p objs converts as its base type.
std::string castTypeText(const structure::TCustomObjs* objs, const TFldData& f) {
    if (f.FieldType != TDBFieldType::iftDomain || !objs) return alterTypeText(f);
    std::string key = structure::typeRefKey(f.TypeReference());
    const auto* dmn =
        dynamic_cast<const structure::TDmnData*>(objs->Dmn.Find(key.empty() ? f.DomainName() : key));
    if (!dmn || dmn->TypType != 'd' || !dmn->fData || dmn->fData->FieldType == TDBFieldType::iftDomain)
        return alterTypeText(f);
    std::string r = alterTypeText(*dmn->fData);
    for (std::size_t i = 0; i < f.ArrayBounds().size(); ++i)
        r += "[]";
    return r;
}

/// The USING expression of a type change that the server does not make on its own: an explicit
/// cast; between two types of no built-in family (an enumeration to another), through text.
/// Empty when the server converts on its own.
std::string usingExpr(TDBComparer& cmp, const TFldData& m, const TFldData& t) {
    const std::string from = castTypeText(cmp.TObjs(), t);
    const std::string to = alterTypeText(m);
    if (assignable(from, castTypeText(cmp.MObjs(), m))) return {};
    std::string value = cmp.QuoteIdent(t.ObjName());
    const std::string fromBase = baseTypeName(from);
    if (typeFamily(fromBase) == TypeFamily::Other && typeFamily(baseTypeName(to)) == TypeFamily::Other &&
        fromBase != "boolean" && isArrayType(from) == isArrayType(to))
        value = "CAST(" + value + " AS text" + (isArrayType(from) ? "[]" : "") + ")";
    return "CAST(" + value + " AS " + to + ")";
}

/// In-place alteration of a PostgreSQL column: each difference gives one statement. A type
/// change (and a new generation expression) first drops the twin's dependents (indexes,
/// constraints, views of the table); they are created again by their own steps later in the
/// script, and the runner keeps each drop and its re-create in one unit with the change. The
/// other alterations leave keys, indexes and views in place.
void AlterPGField(TDBComparer& cmp, TTblData* table, TFldData* m, TFldData* t) {
    auto* exec = cmp.SQLExec();
    const std::string column = " ALTER COLUMN " + cmp.QuoteIdent(t->ObjName());
    const std::string prefix = "ALTER TABLE " + table->ObjFullName() + column;
    auto alter = [&](const std::string& tail) {
        structure::TStatement* st = exec->Add(prefix + tail, TStatType::stStatement, m->ObjName(),
                                              TDbObject::dboField, TDbOperation::odbAlter, table->ObjName());
        if (st) st->Object = t;
        return st;
    };
    auto alterWithDependents = [&](const std::string& tail) {
        t->DoBeforeDrop();
        return alter(tail);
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
    // A type the server does not convert on its own takes a USING cast. The old default may
    // not convert: it is dropped and the master's set in the same statement, so that a row
    // that fails the cast leaves the column as it was.
    bool defaultDropped = false;
    bool defaultSet = false;
    if (alterTypeText(*m) != alterTypeText(*t) || m->Collation() != t->Collation()) {
        const std::string conversion = usingExpr(cmp, *m, *t);
        const std::string usingText = conversion.empty() ? std::string() : " USING " + conversion;
        std::string change = " TYPE " + alterTypeText(*m) + m->CollateClause() + usingText;
        if (!usingText.empty() && !effectiveDefault(*t).empty()) {
            defaultDropped = true;
            change = " DROP DEFAULT," + column + change;
            // A serial default needs its sequence first: the default step below sets it.
            if (!isSerial(*m) && !m->GetDefValue().empty()) {
                change += "," + column + " SET DEFAULT " + m->GetDefValue();
                defaultSet = true;
            }
        }
        if (structure::TStatement* st = alterWithDependents(change)) {
            st->Shema = table->Schema(); // what depends on the column is looked up by it
            st->Conversion = conversion.empty()
                                 ? "CAST(" + cmp.QuoteIdent(t->ObjName()) + " AS " + alterTypeText(*m) + ")"
                                 : conversion;
        }
    }

    if (defaultDropped ? !defaultSet && !effectiveDefault(*m).empty() : !sameDefault(cmp, table, m, t)) {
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
            // A sequence the new default draws from is made first; made new, it follows the rows.
            auto* master = dynamic_cast<structure::TObjs*>(cmp.MObjs());
            structure::TGnrData* gnr =
                master && !m->DefSequence().empty() ? master->GetGenerator(m->DefSequence()) : nullptr;
            // (A sequence without a twin was made by this script, maybe before the tables.)
            const bool newSequence = gnr && (!gnr->ObjCreated() || !gnr->RefObj());
            if (gnr && !gnr->ObjCreated()) gnr->CreateDependDef();
            const std::string def = m->GetDefValue();
            alter(def.empty() ? " DROP DEFAULT" : " SET DEFAULT " + def);
            // Only a column that takes the sequence's values as they are can set it forward.
            if (newSequence && plainNextval(def) && isIntegral(*m)) {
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
            // The identity's own sequence: a serial column still owns its old sequence here (it
            // is dropped later), and pg_get_serial_sequence may name that one.
            const std::string identitySeq =
                "(SELECT d.objid FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_attribute a ON a.attrelid = "
                "d.refobjid AND a.attnum = d.refobjsubid WHERE d.classid = "
                "CAST('pg_catalog.pg_class' AS pg_catalog.regclass) AND d.deptype = 'i' AND d.refobjid = "
                "CAST(" +
                structure::sqlStringLiteral(table->ObjFullName(), TDatabaseType::dbPostgreSQL) +
                " AS pg_catalog.regclass) AND a.attname = " +
                structure::sqlStringLiteral(t->ObjName(), TDatabaseType::dbPostgreSQL) + ")";
            followData(cmp, table, t, identitySeq);
        } else {
            alter(" SET GENERATED " + identityText(m->AttIdentity));
        }
    }

    if (m->Computed() && t->Computed() && !sameGeneration(cmp, table, m, t)) {
        alterWithDependents(" SET EXPRESSION AS (" + m->Body() + ")");
    } else if (m->Computed() && !t->Computed()) {
        // A stored column cannot become generated in place: it is dropped and added again.
        t->DropDependDef();
        m->CreateDependDef();
    }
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
            const bool typesEqual = f->FieldTypeDef() == tf->FieldTypeDef() && !f->ArrayBoundsDiff(*tf) &&
                                    f->Collation() == tf->Collation();
            const bool x =
                tf->Nullable && f->DomainName() == tf->DomainName() && f->GetDefValue() == tf->GetDefValue();
            f->Compare = typesEqual && x == f->Nullable;
            if (f->Computed()) f->Compare = f->Body() == tf->Body();
            if (f->FieldType == TDBFieldType::iftDomain && tf->FieldType == TDBFieldType::iftDomain)
                f->Compare = f->DomainName() == tf->DomainName() && f->ModifiedType() == tf->ModifiedType();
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
    // Tables leave their old parents and tables whose partitioning changes are dropped first.
    LeaveParentsAndDropReCreated(*this);
    std::vector<TTblData*> created;
    for (const auto& entry : m->Tbl)
        if (TTblData* tbl = asTable(entry.Obj.get()); tbl && !tbl->ObjCreated()) created.push_back(tbl);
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
    // Defaults and NOT NULL that new partitions and children have beyond their parents'.
    for (TTblData* tbl : created)
        SetOwnColumnAttributes(*this, tbl);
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

namespace {

/// Storage parameters "name=value, ..." as name → value.
std::map<std::string, std::string> storageOptions(const std::string& text) {
    std::map<std::string, std::string> options;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(", ", start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const auto eq = item.find('=');
        options[item.substr(0, eq)] = eq == std::string::npos ? "" : item.substr(eq + 1);
        start = end + 2;
    }
    return options;
}

} // namespace

void TDBComparer::alterStorage(TTblData& master, TTblData& target) {
    auto add = [&](const std::string& clause) {
        SQLExec()->Add("ALTER TABLE " + target.ObjFullName() + clause, TStatType::stStatement,
                       target.ObjName(), TDbObject::dboTable, TDbOperation::odbAlter);
    };
    // Logged or not: the server rewrites the table and keeps its rows.
    const char mp = master.RelPersistence;
    const char tp = target.RelPersistence;
    if (mp != tp && (mp == 'p' || mp == 'u') && (tp == 'p' || tp == 'u'))
        add(mp == 'u' ? " SET UNLOGGED" : " SET LOGGED");
    if (master.RelOptions == target.RelOptions) return;
    const auto wanted = storageOptions(master.RelOptions);
    std::string reset, set;
    for (const auto& [name, value] : storageOptions(target.RelOptions))
        if (!wanted.count(name)) reset += (reset.empty() ? "" : ", ") + name;
    for (const auto& [name, value] : wanted)
        set += (set.empty() ? "" : ", ") + name + "=" + value;
    if (!reset.empty()) add(" RESET (" + reset + ")");
    if (!set.empty()) add(" SET (" + set + ")");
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
    if (fDBTarget->DatabaseType() == TDatabaseType::dbPostgreSQL)
        for (const auto& entry : m->Tbl) {
            TTblData* tbl = asTable(entry.Obj.get());
            if (TTblData* twin = tbl ? asTable(tbl->RefObj()) : nullptr) alterStorage(*tbl, *twin);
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

namespace {

/// When the master gives a child of @p parent the column @p name of its own while the child has
/// it from @p parent alone, the parent's drop must leave the column to its children (ALTER TABLE
/// ONLY), values and all: the columns @p name that the children then hold as their own. A child
/// that does not keep it drops it by its own statement later. Empty when no child keeps it, or
/// when the children are partitions (they have only their parent's columns).
std::vector<TFldData*> keptByChildren(structure::TCustomObjs& objs, TTblData& parent,
                                      const std::string& name) {
    std::vector<TFldData*> inherited;
    bool kept = false;
    for (TTblData* child : childrenOf(objs, parent)) {
        TFldData* c = child->Flds.Find(name);
        if (!c || !c->InheritedOnly()) continue;
        if (child->IsPartition()) return {};
        const TTblData* twin = asTable(child->RefObj());
        kept = kept || (twin && !child->ReCreated && twin->Flds.Find(name));
        inherited.push_back(c);
    }
    return kept ? inherited : std::vector<TFldData*>{};
}

} // namespace

void TDBComparer::DropFieldsAndTables() {
    auto* t = TObjs();
    auto* exec = SQLExec();
    if (!t || !exec) return;

    // Parents before their children: a child's column that it also inherits cannot be dropped
    // before the parent's.
    bool opened = false;
    for (TTblData* tbl : parentsFirst(*t)) {
        TTblData* twin = asTable(tbl->RefObj());
        if (!twin || tbl->ReCreated) continue;
        for (const auto& col : tbl->Flds) {
            TFldData* f = col.Obj.get();
            // A column the table has only through its parent goes with the parent's column.
            if (!f->ObjCreated() || twin->Flds.Find(col.Name) || f->InheritedOnly()) continue;
            BeginSection(opened, f->GenComment("Drop table-fields..."));
            const std::vector<TFldData*> handedDown = keptByChildren(*t, *tbl, col.Name);
            f->DropOnlyHere = !handedDown.empty();
            f->DropDependDef();
            // The children's column is now their own (their other parents may still give it).
            for (TFldData* c : handedDown) {
                c->IsLocal = true;
                --c->InhCount;
            }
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
    JoinParents(*this);
}

} // namespace qav::compare
