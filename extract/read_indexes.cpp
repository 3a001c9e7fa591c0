// Catalog step for indexes: the index list with its key columns, and what recreating an index
// needs beyond them (access method, expression keys, per-key order, operator classes and
// collations, included columns, the predicate of a partial index).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/idx_data.h"

namespace qav::extract {

namespace {

/// Key columns named in an index's column list (the first keys up to an expression key).
constexpr int kMaxKeyColumns = 16;

/// The per-key description of one index, read apart from the index list.
struct IndexKeys {
    std::vector<structure::TIdxKey> Keys;
    std::vector<std::string> IncludeCols;
};

/// The server's version number (170002 for 17.2); columns of pg_index differ between versions.
int serverVersionNum(structure::TDBCQuery& q) {
    q.SQL().Add("select cast(pg_catalog.current_setting('server_version_num') as integer) as version_num");
    q.Open();
    const int version = q.FieldByName("VERSION_NUM").AsInteger();
    q.Close();
    q.SQL().Clear();
    return version;
}

} // namespace

void TPGDBExtract::ExtractIndexes() {
    const int serverVersion = serverVersionNum(*fQ);
    // Included columns exist from 11 on; before that every column is a key column.
    const std::string keyAtts = serverVersion >= 110000 ? "i.indnkeyatts" : "i.indnatts";

    // One row per index column: keys first (in order), then included columns. The operator
    // class is kept when it is not the default of its type, the collation when it differs from
    // the column's (for an expression key: from its type's), as pg_get_indexdef prints them.
    auto& sql = fQ->SQL();
    sql.Add("select cast(i.indexrelid as bigint) as index_oid, k.n as key_no,");
    sql.Add("k.n <= " + keyAtts + " as is_key,");
    sql.Add("case when i.indkey[k.n - 1] = 0 then '' else cast(a.attname as text) end as key_column,");
    sql.Add("case when i.indkey[k.n - 1] = 0 then pg_catalog.pg_get_indexdef(i.indexrelid, k.n, false)");
    sql.Add("     else '' end as key_expr,");
    sql.Add("coalesce((i.indoption[k.n - 1] & 1) <> 0, false) as key_desc,");
    sql.Add("coalesce((i.indoption[k.n - 1] & 2) <> 0, false) as key_nulls_first,");
    sql.Add("case when opc.oid is null or opc.opcdefault then ''");
    sql.Add("     else " + qualifiedName("pg_opclass_is_visible", "opc.oid", "opn.nspname", "opc.opcname") +
            " end as key_opclass,");
    sql.Add("case when co.oid is null");
    sql.Add(
        "       or co.oid = case when i.indkey[k.n - 1] = 0 then ty.typcollation else a.attcollation end");
    sql.Add("     then ''");
    sql.Add("     else " + qualifiedName("pg_collation_is_visible", "co.oid", "con.nspname", "co.collname") +
            " end as key_collation");
    sql.Add("from pg_catalog.pg_index i");
    sql.Add("join pg_catalog.pg_class tc on tc.oid = i.indrelid");
    sql.Add("join pg_catalog.pg_namespace n on n.oid = tc.relnamespace");
    sql.Add("cross join lateral pg_catalog.generate_series(1, i.indnatts) as k(n)");
    sql.Add(
        "left join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = i.indkey[k.n - 1]");
    sql.Add("left join pg_catalog.pg_attribute ia on ia.attrelid = i.indexrelid and ia.attnum = k.n");
    sql.Add("left join pg_catalog.pg_type ty on ty.oid = ia.atttypid");
    sql.Add("left join pg_catalog.pg_opclass opc on opc.oid = i.indclass[k.n - 1]");
    sql.Add("left join pg_catalog.pg_namespace opn on opn.oid = opc.opcnamespace");
    sql.Add("left join pg_catalog.pg_collation co on co.oid = i.indcollation[k.n - 1] and co.oid <> 0");
    sql.Add("left join pg_catalog.pg_namespace con on con.oid = co.collnamespace");
    sql.Add("where (not i.indisprimary)");
    sql.Add(SchemaFilter("n.nspname"));
    sql.Add("order by 1, 2");
    fQ->Open();
    std::unordered_map<std::int64_t, IndexKeys> keysByIndex;
    while (!fQ->Eof()) {
        IndexKeys& entry = keysByIndex[fQ->FieldByName("INDEX_OID").AsLargeInt()];
        if (fQ->FieldByName("IS_KEY").AsBoolean()) {
            structure::TIdxKey key;
            key.Column = fQ->FieldByName("KEY_COLUMN").AsString();
            key.Expression = fQ->FieldByName("KEY_EXPR").AsString();
            key.Desc = fQ->FieldByName("KEY_DESC").AsBoolean();
            key.NullsFirst = fQ->FieldByName("KEY_NULLS_FIRST").AsBoolean();
            key.OpClass = fQ->FieldByName("KEY_OPCLASS").AsString();
            key.Collation = fQ->FieldByName("KEY_COLLATION").AsString();
            entry.Keys.push_back(std::move(key));
        } else {
            entry.IncludeCols.push_back(fQ->FieldByName("KEY_COLUMN").AsString());
        }
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();

    sql.Add("select ic.relname as index_name, tc.relname as table_name, i.indnatts,");
    sql.Add("i.indisunique, i.indisprimary, i.indisclustered, i.indkey,");
    sql.Add("i.indexrelid, i.indrelid, ic.relam, am.amname, n.nspname");
    sql.Add(", pg_catalog.pg_get_indexdef(i.indexrelid) as index_def");
    sql.Add(", pg_catalog.pg_get_expr(i.indpred, i.indrelid) as index_pred");
    if (serverVersion >= 150000) sql.Add(", i.indnullsnotdistinct");
    sql.Add(", pg_catalog.array_to_string(ic.reloptions, ', ') as index_options");
    sql.Add("from pg_index i");
    sql.Add("join pg_class ic on ic.oid = indexrelid");
    sql.Add("join pg_class tc on tc.oid = indrelid");
    // Only the constraint that the index itself backs hides it; a constraint elsewhere that
    // happens to carry the same name (a foreign key named like the index on its column) does not.
    sql.Add("left join pg_constraint c on c.conindid = i.indexrelid and c.contype in ('p', 'u', 'x')");
    sql.Add("left join pg_catalog.pg_am am on am.oid = ic.relam");
    sql.Add("join pg_catalog.pg_namespace n on n.oid = tc.relnamespace");
    sql.Add("where (not i.indisprimary)");
    sql.Add(" and c.conname is null");
    // An index attached to a partitioned table's index comes and goes with it.
    sql.Add(" and not exists (select 1 from pg_catalog.pg_inherits pi where pi.inhrelid = i.indexrelid)");
    sql.Add("and n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')");
    sql.Add("and left(n.nspname, 6)<>'pldbg_'");
    sql.Add("and left(n.nspname, 8)<>'plpgsql_'");
    sql.Add(" and tc.relname not like 'pg\\\\_%' ");
    sql.Add(NotExtensionMember("pg_class", "tc.oid"));
    sql.Add("order by ic.relname");
    fQ->Open();

    while (!fQ->Eof()) {
        auto idx = std::make_unique<structure::TIdxData>(fStructure->Objs());
        idx->SetObjName(fQ->FieldByName("INDEX_NAME").AsString());
        idx->TblName = fQ->FieldByName("TABLE_NAME").AsString();
        idx->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        idx->Unique = fQ->FieldByName("INDISUNIQUE").AsBoolean();
        idx->AccessMethod = fQ->FieldByName("AMNAME").AsString();
        idx->IndexType = idx->AccessMethod == "btree" ? std::string() : idx->AccessMethod;
        idx->ServerDef = fQ->FieldByName("INDEX_DEF").AsString();
        idx->Predicate = fQ->FieldByName("INDEX_PRED").AsString();
        idx->Parameters = fQ->FieldByName("INDEX_OPTIONS").AsString();
        if (serverVersion >= 150000)
            idx->NullsNotDistinct = fQ->FieldByName("INDNULLSNOTDISTINCT").AsBoolean();

        if (auto it = keysByIndex.find(fQ->FieldByName("INDEXRELID").AsLargeInt()); it != keysByIndex.end()) {
            idx->Keys = std::move(it->second.Keys);
            idx->IncludeCols = std::move(it->second.IncludeCols);
        }

        // Key columns up to the first expression key; included columns are not keys. A
        // descending key carries a column object marked descending. The names are those of the
        // key rows read above (the attributes at the positions of the key vector); a correlated
        // subselect per key position and index would cost the server far more.
        const std::size_t keyCount = idx->Keys.size();
        for (int i = 1; i <= kMaxKeyColumns && static_cast<std::size_t>(i) <= keyCount; ++i) {
            std::string name = idx->Keys[static_cast<std::size_t>(i - 1)].Column;
            if (name.empty()) break;
            std::unique_ptr<structure::TFldData> sortFld;
            if (idx->Keys[static_cast<std::size_t>(i - 1)].Desc) {
                sortFld = std::make_unique<structure::TFldData>(idx->Objs(), idx.get());
                sortFld->SetObjName(name);
                sortFld->IndexSortType = 2;
            }
            idx->Flds.Add(std::move(name), std::move(sortFld));
        }

        LogObject(idx->ObjName());
        fStructure->Objs()->AddObj(std::move(idx));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
