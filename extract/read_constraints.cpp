// Catalog steps for primary keys, unique constraints, foreign keys and check constraints.

#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "extract/catalog_arrays.h"
#include "extract/pg_expr_forms.h"
#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"
#include "structure/options.h"

namespace qav::extract {

using structure::TConstraintType;
using structure::TPGSQLServerVersionType;

namespace {

// One statement for every kind, the kinds of the step bound as :KINDS. Constraints a table holds
// only through its parent (inherited, or cloned to a partition) are left out: the parent's
// constraint makes and drops them (keep in step with the table reader's list of them). The key
// arrays are mapped to column names on the client (see ColumnNames), and the definition is
// written from them as the server prints it; only an exclusion constraint's comes from the server.
// Tables of extensions are left out (constraintStatement adds the filter).
constexpr const char* kConstraints = R"sql(select c.oid, c.conname, t1.relname, c.conrelid,
  n.nspname, c.contype, c.conkey, c.confrelid, c.confkey, t2.relname as relfname, n2.nspname as relfschema,
  t1.relnatts, t2.relnatts as relfnatts,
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
and c.coninhcount = 0 and c.conparentid = 0)sql";

// Every column of the relations whose names the tables read do not give (see ColumnNames).
constexpr const char* kRelationColumns = R"sql(select a.attrelid, a.attnum, a.attname, a.attcollation,
  pg_catalog.quote_ident(a.attname) as attquoted
from pg_catalog.pg_attribute a
where a.attrelid = any(cast(:RELS as pg_catalog.oid[])))sql";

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
    return text + "\n" + TPGDBExtract::NotExtensionMember("pg_class", "c.conrelid");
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

/// Column names by relation oid and column number. A table read before these steps gives its
/// own columns in column number order when it has as many as the catalog counts for it (no
/// dropped column); the columns of other relations (a dropped column, a system column named
/// by a check, a relation not read as a table) come with one statement for all of them.
class ColumnNames {
public:
    explicit ColumnNames(structure::TCustomObjs* objs) : m_objs(dynamic_cast<structure::TObjs*>(objs)) {}

    /// Notes that the columns @p attnums of relation @p relid (the table @p schema.@p table of
    /// @p columnCount columns counting dropped ones) will be asked for.
    void want(std::int64_t relid, const std::string& schema, const std::string& table, int columnCount,
              const std::vector<std::int64_t>& attnums) {
        auto [it, added] = m_tables.try_emplace(relid, nullptr);
        if (added && m_objs) {
            structure::TTblData* t = m_objs->GetTable(schema + "." + table);
            if (t && t->Flds.Count() == columnCount) it->second = t;
        }
        for (const std::int64_t attnum : attnums)
            if (!it->second || attnum < 1 || attnum > it->second->Flds.Count()) {
                it->second = nullptr;
                m_missing.insert(relid);
            }
        if (!it->second) m_missing.insert(relid);
    }

    /// Reads the columns of the relations the tables do not give, with @p q.
    void readMissing(structure::TDBCQuery& q) {
        if (m_missing.empty()) return;
        std::string rels = "{";
        for (const std::int64_t relid : m_missing)
            rels += (rels.size() > 1 ? "," : "") + std::to_string(relid);
        q.SQL().Clear();
        TPGDBExtract::AddLines(q.SQL(), kRelationColumns);
        q.ParamByName("RELS").SetAsString(rels + "}");
        m_read.read(q, true);
        q.SQL().Clear();
    }

    /// The name of column @p attnum of relation @p relid; empty when there is none.
    std::string name(std::int64_t relid, std::int64_t attnum) const {
        if (const structure::TTblData* t = table(relid)) return t->Flds.Names(static_cast<int>(attnum - 1));
        return m_read.name(relid, attnum);
    }

    /// The name as the server quotes it.
    std::string quoted(std::int64_t relid, std::int64_t attnum) const {
        if (const structure::TTblData* t = table(relid))
            return serverQuotedName(t->Flds.Names(static_cast<int>(attnum - 1)));
        const AttributeNames::Attribute* a = m_read.find(relid, attnum);
        return a ? a->Quoted : std::string();
    }

private:
    const structure::TTblData* table(std::int64_t relid) const {
        const auto it = m_tables.find(relid);
        return it == m_tables.end() ? nullptr : it->second;
    }

    structure::TObjs* m_objs;
    std::unordered_map<std::int64_t, structure::TTblData*> m_tables;
    std::set<std::int64_t> m_missing;
    AttributeNames m_read;
};

/// One constraint read, waiting for its column names: the definition and the key column lists
/// are made once every row is read.
struct PendingConstraint {
    std::unique_ptr<structure::TCtrData> Ctr;
    char Kind = ' ';
    std::int64_t RelId = 0;
    std::int64_t RefRelId = 0;
    std::vector<std::int64_t> Key;
    std::vector<std::int64_t> RefKey;
    std::optional<std::vector<std::int64_t>> SetNullKey;
    std::string RefQualified;
    std::string Match;
    std::string OnUpdate;
    std::string OnDelete;
    std::string Included;
    std::string Text; ///< an exclusion constraint's server text, a check's condition
    bool NullsNotDistinct = false;
    bool Deferrable = false;
    bool Deferred = false;
};

/// The rows of one kind's constraints and their key column names.
class ConstraintRows {
public:
    /// Sets the constraint statement for the kinds @p kinds ("{p}", "{u,x}") in the schemas
    /// read, for the configured @p version on a server of @p serverVersion.
    ConstraintRows(TPGDBExtract& x, structure::TDBCQuery& q, const std::string& kinds,
                   TPGSQLServerVersionType version, int serverVersion)
        : m_x(x), m_q(q), m_storedCheckText(version < TPGSQLServerVersionType::st_PostgreSQL_12x),
          m_columns(x.DBStructure()->Objs()) {
        auto& sql = q.SQL();
        sql.Clear();
        TPGDBExtract::AddLines(sql, constraintStatement(version, serverVersion));
        TPGDBExtract::AddLines(sql, TPGDBExtract::SchemaFilter("n.nspname"));
        q.ParamByName("KINDS").SetAsString(kinds);
    }

    /// Opens the constraint statement.
    void open() { m_q.Open(); }

    /// A new constraint of @p type for the current row, with its name, table and flags.
    std::unique_ptr<structure::TCtrData> make(TConstraintType type) const {
        auto ctr = std::make_unique<structure::TCtrData>(m_x.DBStructure()->Objs());
        ctr->SetctType(type);
        ctr->SetObjName(m_q.FieldByName("CONNAME").AsString());
        ctr->SetTblName(m_q.FieldByName("RELNAME").AsString());
        ctr->SetSchema(m_q.FieldByName("NSPNAME").AsString());
        ctr->NoInherit = m_q.FieldByName("CONNOINHERIT").AsBoolean();
        ctr->NotValid = !m_q.FieldByName("CONVALIDATED").AsBoolean();
        return ctr;
    }

    /// The check condition as read: the server's text of the stored expression, or the stored
    /// source text when the configured server is one that keeps it.
    std::string checkSource() const { return m_q.FieldByName("CONSRC").AsString(); }

    /// Keeps @p ctr with what the current row says about its keys and definition.
    void keep(std::unique_ptr<structure::TCtrData> ctr) {
        PendingConstraint p;
        const std::string type = m_q.FieldByName("CONTYPE").AsString();
        p.Kind = type.empty() ? ' ' : type.front();
        p.RelId = m_q.FieldByName("CONRELID").AsLargeInt();
        p.Key = catalogNumbers(m_q.FieldByName("CONKEY").AsString());
        std::vector<std::int64_t> named = p.Key;
        if (p.Kind == 'f') {
            p.RefRelId = m_q.FieldByName("CONFRELID").AsLargeInt();
            p.RefKey = catalogNumbers(m_q.FieldByName("CONFKEY").AsString());
            p.RefQualified = m_q.FieldByName("RELFQUALIFIED").AsString();
            p.Match = m_q.FieldByName("CONFMATCHTYPE").AsString();
            p.OnUpdate = m_q.FieldByName("CONFUPDTYPE").AsString();
            p.OnDelete = m_q.FieldByName("CONFDELTYPE").AsString();
            if (structure::TDBCField& setNull = m_q.FieldByName("CONFDELSETCOLS"); !setNull.IsNull()) {
                p.SetNullKey = catalogNumbers(setNull.AsString());
                named.insert(named.end(), p.SetNullKey->begin(), p.SetNullKey->end());
            }
            m_columns.want(p.RefRelId, m_q.FieldByName("RELFSCHEMA").AsString(),
                           m_q.FieldByName("RELFNAME").AsString(), m_q.FieldByName("RELFNATTS").AsInteger(),
                           p.RefKey);
        }
        m_columns.want(p.RelId, ctr->Schema(), ctr->TblName(), m_q.FieldByName("RELNATTS").AsInteger(),
                       named);
        p.NullsNotDistinct = m_q.FieldByName("INDNULLSNOTDISTINCT").AsBoolean();
        p.Included = m_q.FieldByName("INCLUDE_COLUMNS").AsString();
        if (p.Kind == 'x') p.Text = m_q.FieldByName("CONDEF").AsString();
        if (p.Kind == 'c') p.Text = m_q.FieldByName(m_storedCheckText ? "CHECK_EXPR" : "CONSRC").AsString();
        p.Deferrable = m_q.FieldByName("CONDEFERRABLE").AsBoolean();
        p.Deferred = m_q.FieldByName("CONDEFERRED").AsBoolean();
        p.Ctr = std::move(ctr);
        m_pending.push_back(std::move(p));
    }

    /// Closes the statement, reads the column names the tables do not give, and files every
    /// constraint kept, in the order read, with its key columns and definition.
    void fileAll() {
        m_q.Close();
        m_columns.readMissing(m_q);
        for (PendingConstraint& p : m_pending) {
            keyColumns(p.RelId, p.Key, p.Ctr->Flds);
            if (p.Kind == 'f') keyColumns(p.RefRelId, p.RefKey, p.Ctr->RefFlds);
            p.Ctr->ServerDef = serverDef(p);
            fileConstraint(std::move(p.Ctr));
        }
        m_pending.clear();
        m_q.SQL().Clear();
    }

private:
    /// The names of @p attnums (columns of @p relid) up to the first one not found.
    void keyColumns(std::int64_t relid, const std::vector<std::int64_t>& attnums,
                    structure::TNamedList<structure::TFldData>& list) const {
        for (std::size_t i = 0; i < attnums.size(); ++i) {
            std::string name = m_columns.name(relid, attnums[i]);
            if (name.empty()) break;
            list.Add(std::move(name));
        }
    }

    /// The quoted names of the columns @p attnums of relation @p relid, joined by ", ".
    std::string columnList(std::int64_t relid, const std::vector<std::int64_t>& attnums) const {
        std::string r;
        for (std::size_t i = 0; i < attnums.size(); ++i)
            r += (i > 0 ? ", " : "") + m_columns.quoted(relid, attnums[i]);
        return r;
    }

    /// The definition as the server prints it.
    std::string serverDef(const PendingConstraint& p) const {
        if (p.Kind == 'x') return p.Text;
        std::string r;
        if (p.Kind == 'p' || p.Kind == 'u') {
            r = p.Kind == 'p' ? "PRIMARY KEY " : "UNIQUE ";
            if (p.NullsNotDistinct) r += "NULLS NOT DISTINCT ";
            r += "(" + columnList(p.RelId, p.Key) + ")";
            if (!p.Included.empty()) r += " INCLUDE (" + p.Included + ")";
        } else if (p.Kind == 'f') {
            r = "FOREIGN KEY (" + columnList(p.RelId, p.Key) + ") REFERENCES " + p.RefQualified + "(" +
                columnList(p.RefRelId, p.RefKey) + ")";
            if (p.Match == "f") r += " MATCH FULL";
            if (p.Match == "p") r += " MATCH PARTIAL";
            if (const std::string a = actionText(p.OnUpdate); !a.empty()) r += " ON UPDATE " + a;
            if (const std::string a = actionText(p.OnDelete); !a.empty()) r += " ON DELETE " + a;
            if (p.SetNullKey) r += " (" + columnList(p.RelId, *p.SetNullKey) + ")";
        } else if (p.Kind == 'c') {
            r = "CHECK (" + p.Text + ")";
            if (p.Ctr->NoInherit) r += " NO INHERIT";
        }
        if (p.Deferrable) r += " DEFERRABLE";
        if (p.Deferred) r += " INITIALLY DEFERRED";
        if (p.Ctr->NotValid) r += " NOT VALID";
        return r;
    }

    /// Names the generated-name test, logs and files one constraint, then pumps messages.
    void fileConstraint(std::unique_ptr<structure::TCtrData> ctr) {
        ctr->CheckSysName();
        if (m_x.ShowFullLog()) m_x.LogObject(ctr->Def());
        m_x.DBStructure()->Objs()->AddObj(std::move(ctr));
        m_x.PumpMessages();
    }

    TPGDBExtract& m_x;
    structure::TDBCQuery& m_q;
    bool m_storedCheckText = false;
    ColumnNames m_columns;
    std::vector<PendingConstraint> m_pending;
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

} // namespace

void TPGDBExtract::ExtractPrimaryKeys() {
    ConstraintRows rows(*this, *fQ, "{p}", ConfiguredVersion(), serverVersionNum(*fQ));
    rows.open();
    while (!fQ->Eof()) {
        rows.keep(rows.make(TConstraintType::ctPKey));
        fQ->Next();
    }
    rows.fileAll();
}

void TPGDBExtract::ExtractUniques() {
    // Exclusion constraints live as unique ones do: an index of their own, added and dropped
    // by name; their text is the server's.
    ConstraintRows rows(*this, *fQ, "{u,x}", ConfiguredVersion(), serverVersionNum(*fQ));
    rows.open();
    while (!fQ->Eof()) {
        rows.keep(rows.make(TConstraintType::ctUnique));
        fQ->Next();
    }
    rows.fileAll();
}

void TPGDBExtract::ExtractForeignKeys() {
    ConstraintRows rows(*this, *fQ, "{f}", ConfiguredVersion(), serverVersionNum(*fQ));
    rows.open();
    while (!fQ->Eof()) {
        auto ctr = rows.make(TConstraintType::ctFKey);
        ctr->SetRefTblName(fQ->FieldByName("RELFNAME").AsString());
        // The referenced table's schema: a key may point into another schema.
        ctr->SetRefSchema(fQ->FieldByName("RELFSCHEMA").AsString());
        ctr->OnUpdate = actionOf(fQ->FieldByName("CONFUPDTYPE").AsString(), ctr->OnUpdate);
        ctr->OnDelete = actionOf(fQ->FieldByName("CONFDELTYPE").AsString(), ctr->OnDelete);
        ctr->Match = matchOf(fQ->FieldByName("CONFMATCHTYPE").AsString(), ctr->Match);
        ctr->Deferrable = fQ->FieldByName("CONDEFERRABLE").AsBoolean();
        ctr->InitiallyDeferred = fQ->FieldByName("CONDEFERRED").AsBoolean();
        rows.keep(std::move(ctr));
        fQ->Next();
    }
    rows.fileAll();
}

void TPGDBExtract::ExtractChecks() {
    // The statement logged on failure is the constraint statement itself.
    const int serverVersion = serverVersionNum(*fQ);
    const std::string statement =
        constraintStatement(ConfiguredVersion(), serverVersion) + "\n" + SchemaFilter("n.nspname");
    RunGuardedReader("\r\n" + statement, [&] {
        ConstraintRows rows(*this, *fQ, "{c}", ConfiguredVersion(), serverVersion);
        rows.open();
        while (!fQ->Eof()) {
            auto ctr = rows.make(TConstraintType::ctCheck);
            ctr->SetBody(checkConditionForm(rows.checkSource()));
            rows.keep(std::move(ctr));
            fQ->Next();
        }
        rows.fileAll();
    });
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
