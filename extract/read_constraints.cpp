// Catalog steps for primary keys, unique constraints, foreign keys and check constraints.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/catalog_arrays.h"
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

// One statement for every kind, the kinds of the step bound as :KINDS. Constraints a table holds
// only through its parent (inherited, or cloned to a partition) are left out: the parent's
// constraint makes and drops them (keep in step with the table reader's list of them). The key
// arrays are mapped to column names from the statement below.
constexpr const char* kConstraints = R"sql(select c.oid, c.conname, t1.relname, c.conrelid,
  n.nspname, c.contype, c.conkey, c.confrelid, c.confkey, t2.relname as relfname, n2.nspname as relfschema,
  c.confupdtype, c.confdeltype, c.confmatchtype, c.condeferrable, c.condeferred,
  pg_catalog.pg_get_constraintdef(c.oid) as condef, c.connoinherit, c.convalidated,
  pg_catalog.pg_get_expr(c.conbin, c.conrelid) as consrc
from pg_catalog.pg_constraint c
join pg_catalog.pg_class t1 on t1.oid = c.conrelid
join pg_catalog.pg_namespace n on n.oid = t1.relnamespace
left join pg_catalog.pg_class t2 on t2.oid = c.confrelid
left join pg_catalog.pg_namespace n2 on n2.oid = t2.relnamespace
where c.contype = any(cast(:KINDS as pg_catalog."char"[]))
and c.coninhcount = 0 and c.conparentid = 0
and not exists (select 1 from pg_catalog.pg_depend xd
  where xd.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and xd.objid = c.conrelid and xd.deptype = 'e'))sql";

// The columns that the key arrays of those constraints name: the constrained table's, and for a
// foreign key the referenced table's.
constexpr const char* kConstraintColumns = R"sql(select a.attrelid, a.attnum, a.attname, a.attcollation
from pg_catalog.pg_constraint c
join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = any(c.conkey)
where c.contype = any(cast(:KINDS as pg_catalog."char"[]))
union all
select a.attrelid, a.attnum, a.attname, a.attcollation
from pg_catalog.pg_constraint c
join pg_catalog.pg_attribute a on a.attrelid = c.confrelid and a.attnum = any(c.confkey)
where c.contype = any(cast(:KINDS as pg_catalog."char"[])) and c.contype = 'f')sql";

/// The constraint statement for the configured server @p version: the partition parent link
/// exists from 11 on, the stored check text only before 12.
std::string constraintStatement(TPGSQLServerVersionType version) {
    std::string text = kConstraints;
    if (version < TPGSQLServerVersionType::st_PostgreSQL_11x)
        text = replacedText(text, " and c.conparentid = 0", "");
    if (version < TPGSQLServerVersionType::st_PostgreSQL_12x)
        text = replacedText(text, "pg_catalog.pg_get_expr(c.conbin, c.conrelid) as consrc", "c.consrc");
    return text;
}

/// The rows of one kind's constraints, read with its key column names.
class ConstraintRows {
public:
    /// Runs the column statement and opens the constraint statement for the kinds @p kinds
    /// ("{p}", "{u,x}") in the schemas read.
    ConstraintRows(structure::TDBCQuery& q, const std::string& kinds, TPGSQLServerVersionType version)
        : m_q(q) {
        auto& sql = q.SQL();
        sql.Clear();
        TPGDBExtract::AddLines(sql, kConstraintColumns);
        q.ParamByName("KINDS").SetAsString(kinds);
        m_columns.read(q);
        sql.Clear();
        TPGDBExtract::AddLines(sql, constraintStatement(version));
        TPGDBExtract::AddLines(sql, TPGDBExtract::SchemaFilter("n.nspname"));
        q.ParamByName("KINDS").SetAsString(kinds);
    }

    /// The names of the key array @p field (CONKEY or CONFKEY) of the current row, columns of
    /// the relation @p relField, up to the first one not found.
    void keyColumns(const std::string& field, const std::string& relField,
                    structure::TNamedList<structure::TFldData>& list) {
        const std::int64_t relid = m_q.FieldByName(relField).AsLargeInt();
        const std::vector<std::int64_t> attnums = catalogNumbers(m_q.FieldByName(field).AsString());
        for (std::size_t i = 0; i < attnums.size() && i < kMaxKeyColumns; ++i) {
            std::string name = m_columns.name(relid, attnums[i]);
            if (name.empty()) break;
            list.Add(std::move(name));
        }
    }

private:
    structure::TDBCQuery& m_q;
    AttributeNames m_columns;
};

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

/// Primary key or unique constraints of the kinds @p kinds become constraints of type @p type.
void readKeyConstraints(TPGDBExtract& x, structure::TDBCQuery& q, const std::string& kinds,
                        TConstraintType type) {
    ConstraintRows rows(q, kinds, x.ConfiguredVersion());
    q.Open();
    while (!q.Eof()) {
        auto ctr = std::make_unique<structure::TCtrData>(x.DBStructure()->Objs());
        ctr->SetctType(type);
        ctr->SetObjName(q.FieldByName("CONNAME").AsString());
        ctr->SetTblName(q.FieldByName("RELNAME").AsString());
        ctr->SetSchema(q.FieldByName("NSPNAME").AsString());
        readServerDef(q, *ctr);
        rows.keyColumns("CONKEY", "CONRELID", ctr->Flds);
        fileConstraint(x, std::move(ctr));
        q.Next();
    }
    q.Close();
    q.SQL().Clear();
}

} // namespace

void TPGDBExtract::ExtractPrimaryKeys() {
    readKeyConstraints(*this, *fQ, "{p}", TConstraintType::ctPKey);
}

void TPGDBExtract::ExtractUniques() {
    // Exclusion constraints live as unique ones do: an index of their own, added and dropped
    // by name; their text is the server's.
    readKeyConstraints(*this, *fQ, "{u,x}", TConstraintType::ctUnique);
}

void TPGDBExtract::ExtractForeignKeys() {
    ConstraintRows rows(*fQ, "{f}", ConfiguredVersion());
    fQ->Open();
    while (!fQ->Eof()) {
        auto ctr = std::make_unique<structure::TCtrData>(fStructure->Objs());
        ctr->SetctType(TConstraintType::ctFKey);
        ctr->SetObjName(fQ->FieldByName("CONNAME").AsString());
        ctr->SetTblName(fQ->FieldByName("RELNAME").AsString());
        ctr->SetRefTblName(fQ->FieldByName("RELFNAME").AsString());
        // The referenced table's schema: a key may point into another schema.
        ctr->SetRefSchema(fQ->FieldByName("RELFSCHEMA").AsString());
        ctr->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        ctr->OnUpdate = actionOf(fQ->FieldByName("CONFUPDTYPE").AsString(), ctr->OnUpdate);
        ctr->OnDelete = actionOf(fQ->FieldByName("CONFDELTYPE").AsString(), ctr->OnDelete);
        ctr->Match = matchOf(fQ->FieldByName("CONFMATCHTYPE").AsString(), ctr->Match);
        ctr->Deferrable = fQ->FieldByName("CONDEFERRABLE").AsBoolean();
        ctr->InitiallyDeferred = fQ->FieldByName("CONDEFERRED").AsBoolean();
        readServerDef(*fQ, *ctr);
        rows.keyColumns("CONKEY", "CONRELID", ctr->Flds);
        rows.keyColumns("CONFKEY", "CONFRELID", ctr->RefFlds);
        fileConstraint(*this, std::move(ctr));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

void TPGDBExtract::ExtractChecks() {
    // The statement logged on failure is the constraint statement itself.
    std::string statement = constraintStatement(ConfiguredVersion()) + "\n" + SchemaFilter("n.nspname");
    RunGuardedReader("\r\n" + statement, [&] {
        ConstraintRows rows(*fQ, "{c}", ConfiguredVersion());
        fQ->Open();
        while (!fQ->Eof()) {
            auto ctr = std::make_unique<structure::TCtrData>(fStructure->Objs());
            ctr->SetctType(TConstraintType::ctCheck);
            ctr->SetObjName(fQ->FieldByName("CONNAME").AsString());
            ctr->SetTblName(fQ->FieldByName("RELNAME").AsString());
            ctr->SetSchema(fQ->FieldByName("NSPNAME").AsString());
            ctr->SetBody(checkConditionForm(fQ->FieldByName("CONSRC").AsString()));
            readServerDef(*fQ, *ctr);
            rows.keyColumns("CONKEY", "CONRELID", ctr->Flds);
            fileConstraint(*this, std::move(ctr));
            fQ->Next();
        }
    });
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
