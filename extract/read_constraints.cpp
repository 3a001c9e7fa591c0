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
// arrays are mapped to column names from the statement below, and the definition is written
// from them as the server prints it; only an exclusion constraint's comes from the server.
constexpr const char* kConstraints = R"sql(select c.oid, c.conname, t1.relname, c.conrelid,
  n.nspname, c.contype, c.conkey, c.confrelid, c.confkey, t2.relname as relfname, n2.nspname as relfschema,
  case when pg_catalog.pg_table_is_visible(t2.oid) then pg_catalog.quote_ident(t2.relname)
       else pg_catalog.quote_ident(n2.nspname) || '.' || pg_catalog.quote_ident(t2.relname) end as relfqualified,
  c.confupdtype, c.confdeltype, c.confmatchtype, c.confdelsetcols, c.condeferrable, c.condeferred,
  c.connoinherit, c.convalidated, ix.indnullsnotdistinct,
  case when ix.indnatts > ix.indnkeyatts then
    (select pg_catalog.string_agg(pg_catalog.quote_ident(a.attname), ', ' order by k.n)
       from pg_catalog.unnest(ix.indkey) with ordinality k(attnum, n)
       join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.attnum
      where k.n > ix.indnkeyatts) end as include_columns,
  case when c.contype = 'x' then pg_catalog.pg_get_constraintdef(c.oid) end as condef,
  pg_catalog.pg_get_expr(c.conbin, c.conrelid) as consrc
from pg_catalog.pg_constraint c
join pg_catalog.pg_class t1 on t1.oid = c.conrelid
join pg_catalog.pg_namespace n on n.oid = t1.relnamespace
left join pg_catalog.pg_class t2 on t2.oid = c.confrelid
left join pg_catalog.pg_namespace n2 on n2.oid = t2.relnamespace
left join pg_catalog.pg_index ix on ix.indexrelid = c.conindid and c.contype in ('p', 'u')
where c.contype = any(cast(:KINDS as pg_catalog."char"[]))
and c.coninhcount = 0 and c.conparentid = 0
and not exists (select 1 from pg_catalog.pg_depend xd
  where xd.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and xd.objid = c.conrelid and xd.deptype = 'e'))sql";

// The columns that the key arrays of those constraints name: the constrained table's, and for a
// foreign key the referenced table's; one index probe per column named.
constexpr const char* kConstraintColumns = R"sql(select k.attrelid, k.attnum, a.attname, a.attcollation,
  pg_catalog.quote_ident(a.attname) as attquoted
from (select c.conrelid as attrelid, pg_catalog.unnest(c.conkey) as attnum
      from pg_catalog.pg_constraint c
      where c.contype = any(cast(:KINDS as pg_catalog."char"[]))
      union
      select c.confrelid, pg_catalog.unnest(c.confkey)
      from pg_catalog.pg_constraint c
      where c.contype = any(cast(:KINDS as pg_catalog."char"[])) and c.contype = 'f') k
cross join lateral (select a.attname, a.attcollation from pg_catalog.pg_attribute a
  where a.attrelid = k.attrelid and a.attnum = k.attnum offset 0) a)sql";

/// The server's version number (170002 for 17.2): catalog columns differ between versions.
int serverVersionNum(structure::TDBCQuery& q) {
    q.SQL().Clear();
    q.SQL().Add("select cast(pg_catalog.current_setting('server_version_num') as integer) as version_num");
    q.Open();
    const int version = q.FieldByName("VERSION_NUM").AsInteger();
    q.Close();
    q.SQL().Clear();
    return version;
}

/// The constraint statement for the configured server @p version on a server of
/// @p serverVersion: the partition parent link is read from 11 on and the stored check text
/// before 12 (as configured); included columns exist from 11 on, NULLS NOT DISTINCT and the
/// columns of ON DELETE SET NULL from 15 on (on the server).
std::string constraintStatement(TPGSQLServerVersionType version, int serverVersion) {
    std::string text = kConstraints;
    if (version < TPGSQLServerVersionType::st_PostgreSQL_11x)
        text = replacedText(text, " and c.conparentid = 0", "");
    if (version < TPGSQLServerVersionType::st_PostgreSQL_12x)
        text = replacedText(text, "pg_catalog.pg_get_expr(c.conbin, c.conrelid) as consrc",
                            "pg_catalog.pg_get_expr(c.conbin, c.conrelid) as check_expr, c.consrc");
    if (serverVersion < 110000) text = replacedText(text, "ix.indnkeyatts", "ix.indnatts");
    if (serverVersion < 150000) {
        text = replacedText(text, "ix.indnullsnotdistinct", "false as indnullsnotdistinct");
        text = replacedText(text, "c.confdelsetcols", "null as confdelsetcols");
    }
    return text;
}

/// The text of a foreign key action as the server writes it; empty for NO ACTION.
const char* actionText(const std::string& code) {
    switch (code.empty() ? 'a' : code.front()) {
    case 'r':
        return "RESTRICT";
    case 'c':
        return "CASCADE";
    case 'n':
        return "SET NULL";
    case 'd':
        return "SET DEFAULT";
    default:
        return "";
    }
}

/// The rows of one kind's constraints, read with its key column names.
class ConstraintRows {
public:
    /// Runs the column statement and sets the constraint statement for the kinds @p kinds
    /// ("{p}", "{u,x}") in the schemas read, for the configured @p version on a server of
    /// @p serverVersion.
    ConstraintRows(structure::TDBCQuery& q, const std::string& kinds, TPGSQLServerVersionType version,
                   int serverVersion)
        : m_q(q), m_storedCheckText(version < TPGSQLServerVersionType::st_PostgreSQL_12x) {
        auto& sql = q.SQL();
        sql.Clear();
        TPGDBExtract::AddLines(sql, kConstraintColumns);
        q.ParamByName("KINDS").SetAsString(kinds);
        m_columns.read(q, true);
        sql.Clear();
        TPGDBExtract::AddLines(sql, constraintStatement(version, serverVersion));
        TPGDBExtract::AddLines(sql, TPGDBExtract::SchemaFilter("n.nspname"));
        q.ParamByName("KINDS").SetAsString(kinds);
    }

    /// Opens the constraint statement.
    void open() {
        m_q.Open();
        m_type = &m_q.FieldByName("CONTYPE");
        m_relid = &m_q.FieldByName("CONRELID");
        m_refRelid = &m_q.FieldByName("CONFRELID");
        m_key = &m_q.FieldByName("CONKEY");
        m_refKey = &m_q.FieldByName("CONFKEY");
    }

    /// The names of the key columns of the current row (the referenced ones with @p referenced),
    /// up to the first one not found.
    void keyColumns(structure::TNamedList<structure::TFldData>& list, bool referenced = false) const {
        const std::int64_t relid = (referenced ? m_refRelid : m_relid)->AsLargeInt();
        const std::vector<std::int64_t> attnums = catalogNumbers((referenced ? m_refKey : m_key)->AsString());
        for (std::size_t i = 0; i < attnums.size() && i < kMaxKeyColumns; ++i) {
            std::string name = m_columns.name(relid, attnums[i]);
            if (name.empty()) break;
            list.Add(std::move(name));
        }
    }

    /// The check condition as read: the server's text of the stored expression, or the stored
    /// source text when the configured server is one that keeps it.
    std::string checkSource() const { return m_q.FieldByName("CONSRC").AsString(); }

    /// The definition of the current row's constraint as the server prints it, with its
    /// inheritance and validation flags.
    void readServerDef(structure::TCtrData& ctr) const {
        ctr.NoInherit = m_q.FieldByName("CONNOINHERIT").AsBoolean();
        ctr.NotValid = !m_q.FieldByName("CONVALIDATED").AsBoolean();
        ctr.ServerDef = serverDef(ctr.NoInherit, ctr.NotValid);
    }

private:
    /// The quoted names of the columns @p attnums of relation @p relid, joined by ", ".
    std::string columnList(std::int64_t relid, const std::vector<std::int64_t>& attnums) const {
        std::string r;
        for (std::size_t i = 0; i < attnums.size(); ++i) {
            if (i > 0) r += ", ";
            if (const AttributeNames::Attribute* a = m_columns.find(relid, attnums[i])) r += a->Quoted;
        }
        return r;
    }

    std::string serverDef(bool noInherit, bool notValid) const {
        const std::string type = m_type->AsString();
        const char kind = type.empty() ? ' ' : type.front();
        if (kind == 'x') return m_q.FieldByName("CONDEF").AsString();
        const std::int64_t relid = m_relid->AsLargeInt();
        std::string r;
        if (kind == 'p' || kind == 'u') {
            r = kind == 'p' ? "PRIMARY KEY " : "UNIQUE ";
            if (m_q.FieldByName("INDNULLSNOTDISTINCT").AsBoolean()) r += "NULLS NOT DISTINCT ";
            r += "(" + columnList(relid, catalogNumbers(m_key->AsString())) + ")";
            if (const std::string included = m_q.FieldByName("INCLUDE_COLUMNS").AsString(); !included.empty())
                r += " INCLUDE (" + included + ")";
        } else if (kind == 'f') {
            r = "FOREIGN KEY (" + columnList(relid, catalogNumbers(m_key->AsString())) + ") REFERENCES " +
                m_q.FieldByName("RELFQUALIFIED").AsString() + "(" +
                columnList(m_refRelid->AsLargeInt(), catalogNumbers(m_refKey->AsString())) + ")";
            const std::string match = m_q.FieldByName("CONFMATCHTYPE").AsString();
            if (match == "f") r += " MATCH FULL";
            if (match == "p") r += " MATCH PARTIAL";
            if (const std::string a = actionText(m_q.FieldByName("CONFUPDTYPE").AsString()); !a.empty())
                r += " ON UPDATE " + a;
            if (const std::string a = actionText(m_q.FieldByName("CONFDELTYPE").AsString()); !a.empty())
                r += " ON DELETE " + a;
            structure::TDBCField& setColumns = m_q.FieldByName("CONFDELSETCOLS");
            if (!setColumns.IsNull())
                r += " (" + columnList(relid, catalogNumbers(setColumns.AsString())) + ")";
        } else if (kind == 'c') {
            r = "CHECK (" + m_q.FieldByName(m_storedCheckText ? "CHECK_EXPR" : "CONSRC").AsString() + ")";
            if (noInherit) r += " NO INHERIT";
        }
        if (m_q.FieldByName("CONDEFERRABLE").AsBoolean()) r += " DEFERRABLE";
        if (m_q.FieldByName("CONDEFERRED").AsBoolean()) r += " INITIALLY DEFERRED";
        if (notValid) r += " NOT VALID";
        return r;
    }

    structure::TDBCQuery& m_q;
    AttributeNames m_columns;
    bool m_storedCheckText = false;
    structure::TDBCField* m_type = nullptr;
    structure::TDBCField* m_relid = nullptr;
    structure::TDBCField* m_refRelid = nullptr;
    structure::TDBCField* m_key = nullptr;
    structure::TDBCField* m_refKey = nullptr;
};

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
    if (x.ShowFullLog()) x.LogObject(ctr->Def());
    x.DBStructure()->Objs()->AddObj(std::move(ctr));
    x.PumpMessages();
}

/// Primary key or unique constraints of the kinds @p kinds become constraints of type @p type.
void readKeyConstraints(TPGDBExtract& x, structure::TDBCQuery& q, const std::string& kinds,
                        TConstraintType type) {
    ConstraintRows rows(q, kinds, x.ConfiguredVersion(), serverVersionNum(q));
    rows.open();
    while (!q.Eof()) {
        auto ctr = std::make_unique<structure::TCtrData>(x.DBStructure()->Objs());
        ctr->SetctType(type);
        ctr->SetObjName(q.FieldByName("CONNAME").AsString());
        ctr->SetTblName(q.FieldByName("RELNAME").AsString());
        ctr->SetSchema(q.FieldByName("NSPNAME").AsString());
        rows.readServerDef(*ctr);
        rows.keyColumns(ctr->Flds);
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
    ConstraintRows rows(*fQ, "{f}", ConfiguredVersion(), serverVersionNum(*fQ));
    rows.open();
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
        rows.readServerDef(*ctr);
        rows.keyColumns(ctr->Flds);
        rows.keyColumns(ctr->RefFlds, true);
        fileConstraint(*this, std::move(ctr));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

void TPGDBExtract::ExtractChecks() {
    // The statement logged on failure is the constraint statement itself.
    const int serverVersion = serverVersionNum(*fQ);
    const std::string statement =
        constraintStatement(ConfiguredVersion(), serverVersion) + "\n" + SchemaFilter("n.nspname");
    RunGuardedReader("\r\n" + statement, [&] {
        ConstraintRows rows(*fQ, "{c}", ConfiguredVersion(), serverVersion);
        rows.open();
        while (!fQ->Eof()) {
            auto ctr = std::make_unique<structure::TCtrData>(fStructure->Objs());
            ctr->SetctType(TConstraintType::ctCheck);
            ctr->SetObjName(fQ->FieldByName("CONNAME").AsString());
            ctr->SetTblName(fQ->FieldByName("RELNAME").AsString());
            ctr->SetSchema(fQ->FieldByName("NSPNAME").AsString());
            ctr->SetBody(checkConditionForm(rows.checkSource()));
            rows.readServerDef(*ctr);
            rows.keyColumns(ctr->Flds);
            fileConstraint(*this, std::move(ctr));
            fQ->Next();
        }
    });
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
