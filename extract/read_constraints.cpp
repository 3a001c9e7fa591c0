// Catalog steps for primary keys, unique constraints, foreign keys and check constraints.

#include <memory>
#include <string>

#include "extract/pg_expr_forms.h"
#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/ctr_data.h"
#include "structure/options.h"

namespace qav::extract {

using structure::TConstraintType;
using structure::TPGSQLServerVersionType;

namespace {

constexpr int kMaxKeyColumns = 16;

/// The 16 correlated subselects that name the key columns of a constraint (@p base 1 for the
/// conkey arrays, 0 for an index key vector).
void addKeyColumnLines(structure::TDBCStrings& sql, const std::string& rel, const std::string& key,
                       const std::string& prefix, int base) {
    for (int i = 1; i <= kMaxKeyColumns; ++i) {
        const std::string a = "a" + std::to_string(i);
        const std::string k = std::to_string(base == 1 ? i : i - 1);
        sql.Add(" ,(select " + a + ".attname from pg_attribute " + a + " where " + a + ".attrelid = " + rel +
                " and " + a + ".attnum = " + key + "[" + k + "]) as " + prefix + std::to_string(i));
    }
}

/// Appends the fields prefix1, prefix2, ... of the current row up to the first empty one.
void readKeyColumns(structure::TDBCQuery& q, const std::string& prefix,
                    structure::TNamedList<structure::TFldData>& list) {
    for (int i = 1; i <= kMaxKeyColumns; ++i) {
        std::string name = q.FieldByName(prefix + std::to_string(i)).AsString();
        if (name.empty()) break;
        list.Add(std::move(name));
    }
}

void addSchemaFilterLines(structure::TDBCStrings& sql) {
    sql.Add("and n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')");
    sql.Add("and left(n.nspname, 6)<>'pldbg_'");
    sql.Add("and left(n.nspname, 8)<>'plpgsql_'");
    sql.Add(TPGDBExtract::NotExtensionMember("pg_class", "c.conrelid"));
}

/// Constraints a table holds only through its parent (inherited, or cloned to a partition)
/// are left out: the parent's constraint makes and drops them. Keep in step with the table
/// reader's list of them.
void addOwnConstraintLines(structure::TDBCStrings& sql, TPGSQLServerVersionType version) {
    sql.Add("and c.coninhcount = 0");
    if (version >= TPGSQLServerVersionType::st_PostgreSQL_11x) sql.Add("and c.conparentid = 0");
}

// Definition text, inheritance and validation flags: what recreating a constraint exactly needs.
void addServerDefLine(structure::TDBCStrings& sql) {
    sql.Add(", pg_catalog.pg_get_constraintdef(c.oid) as condef, c.connoinherit, c.convalidated");
}

void readServerDef(structure::TDBCQuery& q, structure::TCtrData& ctr) {
    ctr.ServerDef = q.FieldByName("CONDEF").AsString();
    ctr.NoInherit = q.FieldByName("CONNOINHERIT").AsBoolean();
    ctr.NotValid = !q.FieldByName("CONVALIDATED").AsBoolean();
}

structure::TUDAction actionOf(const std::string& code, structure::TUDAction current) {
    if (code.empty()) return current;
    switch (code.front()) {
    case 'a':
        return structure::TUDAction::udaNoAction;
    case 'r':
        return structure::TUDAction::udaRestrict;
    case 'c':
        return structure::TUDAction::udaCascade;
    case 'n':
        return structure::TUDAction::udaNull;
    case 'd':
        return structure::TUDAction::udaDefault;
    default:
        return current;
    }
}

structure::TMatchAction matchOf(const std::string& code, structure::TMatchAction current) {
    if (code.empty()) return current;
    switch (code.front()) {
    case 'f':
        return structure::TMatchAction::maFull;
    case 'p':
        return structure::TMatchAction::maPartial;
    case 's':
        return structure::TMatchAction::maSimple;
    default:
        return current;
    }
}

/// Names the generated-name test, logs and files one constraint, then pumps messages.
void fileConstraint(TPGDBExtract& x, std::unique_ptr<structure::TCtrData> ctr) {
    ctr->CheckSysName();
    x.LogObject(ctr->Def());
    x.DBStructure()->Objs()->AddObj(std::move(ctr));
    x.PumpMessages();
}

/// Rows of the primary key or unique constraint statement in @p q become constraints.
void readKeyConstraints(TPGDBExtract& x, structure::TDBCQuery& q, TConstraintType type) {
    q.Open();
    while (!q.Eof()) {
        auto ctr = std::make_unique<structure::TCtrData>(x.DBStructure()->Objs());
        ctr->SetctType(type);
        ctr->SetObjName(q.FieldByName("CONNAME").AsString());
        ctr->SetTblName(q.FieldByName("RELNAME").AsString());
        ctr->SetSchema(q.FieldByName("NSPNAME").AsString());
        readServerDef(q, *ctr);
        readKeyColumns(q, "fld", ctr->Flds);
        fileConstraint(x, std::move(ctr));
        q.Next();
    }
    q.Close();
    q.SQL().Clear();
}

} // namespace

void TPGDBExtract::ExtractPrimaryKeys() {
    auto& sql = fQ->SQL();
    sql.Add("select c.oid, c.conname, t1.relname, c.conrelid,");
    sql.Add("n.nspname");
    addServerDefLine(sql);
    addKeyColumnLines(sql, "c.conrelid", "c.conkey", "fld", 1);
    sql.Add("from pg_catalog.pg_constraint c");
    sql.Add("join pg_catalog.pg_class t1 on t1.oid = c.conrelid");
    sql.Add("join pg_catalog.pg_namespace n on n.oid = t1.relnamespace");
    sql.Add("where c.contype = 'p' ");
    addSchemaFilterLines(sql);
    addOwnConstraintLines(sql, ConfiguredVersion());
    readKeyConstraints(*this, *fQ, TConstraintType::ctPKey);
}

void TPGDBExtract::ExtractUniques() {
    auto& sql = fQ->SQL();
    sql.Add("select c.oid, c.conname, t1.relname, c.conrelid, n.nspname");
    addServerDefLine(sql);
    addKeyColumnLines(sql, "c.conrelid", "c.conkey", "fld", 1);
    sql.Add("from pg_catalog.pg_constraint c");
    sql.Add("join pg_catalog.pg_class t1 on t1.oid = c.conrelid");
    sql.Add("join pg_catalog.pg_namespace n on n.oid = t1.relnamespace");
    // Exclusion constraints live as unique ones do: an index of their own, added and dropped
    // by name; their text is the server's.
    sql.Add("where c.contype in ('u', 'x') ");
    addSchemaFilterLines(sql);
    addOwnConstraintLines(sql, ConfiguredVersion());
    readKeyConstraints(*this, *fQ, TConstraintType::ctUnique);
}

void TPGDBExtract::ExtractForeignKeys() {
    auto& sql = fQ->SQL();
    sql.Add("select c.oid, c.conname, t1.relname, c.conrelid,");
    sql.Add("t2.relname as relfname, c.confrelid, n.nspname,");
    sql.Add("c.confupdtype, c.confdeltype, c.confmatchtype,");
    sql.Add("c.condeferrable, c.condeferred");
    addServerDefLine(sql);
    // The referenced table's schema: a key may point into another schema.
    sql.Add(", n2.nspname as relfschema");
    addKeyColumnLines(sql, "c.conrelid", "c.conkey", "fld", 1);
    addKeyColumnLines(sql, "c.confrelid", "c.confkey", "ffld", 1);
    sql.Add("from pg_catalog.pg_constraint c");
    sql.Add("join pg_catalog.pg_class t1 on t1.oid = c.conrelid");
    sql.Add("join pg_catalog.pg_class t2 on t2.oid = c.confrelid");
    sql.Add("join pg_catalog.pg_namespace n on n.oid = t1.relnamespace");
    sql.Add("join pg_catalog.pg_namespace n2 on n2.oid = t2.relnamespace");
    sql.Add("where c.contype = 'f' ");
    addSchemaFilterLines(sql);
    addOwnConstraintLines(sql, ConfiguredVersion());

    fQ->Open();
    while (!fQ->Eof()) {
        auto ctr = std::make_unique<structure::TCtrData>(fStructure->Objs());
        ctr->SetctType(TConstraintType::ctFKey);
        ctr->SetObjName(fQ->FieldByName("CONNAME").AsString());
        ctr->SetTblName(fQ->FieldByName("RELNAME").AsString());
        ctr->SetRefTblName(fQ->FieldByName("RELFNAME").AsString());
        ctr->SetRefSchema(fQ->FieldByName("RELFSCHEMA").AsString());
        ctr->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        ctr->OnUpdate = actionOf(fQ->FieldByName("CONFUPDTYPE").AsString(), ctr->OnUpdate);
        ctr->OnDelete = actionOf(fQ->FieldByName("CONFDELTYPE").AsString(), ctr->OnDelete);
        ctr->Match = matchOf(fQ->FieldByName("CONFMATCHTYPE").AsString(), ctr->Match);
        ctr->Deferrable = fQ->FieldByName("CONDEFERRABLE").AsBoolean();
        ctr->InitiallyDeferred = fQ->FieldByName("CONDEFERRED").AsBoolean();
        readServerDef(*fQ, *ctr);
        readKeyColumns(*fQ, "fld", ctr->Flds);
        readKeyColumns(*fQ, "ffld", ctr->RefFlds);
        fileConstraint(*this, std::move(ctr));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

void TPGDBExtract::ExtractChecks() {
    const auto version = ConfiguredVersion();
    auto& sql = fQ->SQL();
    sql.Add("select c.oid, c.conname, t1.relname, c.conrelid,");
    if (version < TPGSQLServerVersionType::st_PostgreSQL_12x)
        sql.Add("c.consrc,");
    else
        sql.Add("pg_get_expr(c.conbin, c.conrelid) AS consrc,");
    sql.Add("n.nspname");
    addServerDefLine(sql);
    addKeyColumnLines(sql, "c.conrelid", "c.conkey", "fld", 1);
    sql.Add("from pg_catalog.pg_constraint c");
    sql.Add("join pg_catalog.pg_class t1 on t1.oid = c.conrelid");
    sql.Add("join pg_catalog.pg_namespace n on n.oid = t1.relnamespace");
    sql.Add("where c.contype = 'c' ");
    addSchemaFilterLines(sql);
    addOwnConstraintLines(sql, ConfiguredVersion());

    RunGuardedReader("\r\n" + fQ->SQL().Text(), [&] {
        fQ->Open();
        while (!fQ->Eof()) {
            auto ctr = std::make_unique<structure::TCtrData>(fStructure->Objs());
            ctr->SetctType(TConstraintType::ctCheck);
            ctr->SetObjName(fQ->FieldByName("CONNAME").AsString());
            ctr->SetTblName(fQ->FieldByName("RELNAME").AsString());
            ctr->SetSchema(fQ->FieldByName("NSPNAME").AsString());
            ctr->SetBody(checkConditionForm(fQ->FieldByName("CONSRC").AsString()));
            readServerDef(*fQ, *ctr);
            readKeyColumns(*fQ, "fld", ctr->Flds);
            fileConstraint(*this, std::move(ctr));
            fQ->Next();
        }
    });
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
