// Catalog step for indexes: the index list with its key columns, and what recreating an index
// needs beyond them (access method, expression keys, per-key order, operator classes and
// collations, included columns, the predicate of a partial index).
//
// The key arrays of pg_index (indkey, indclass, indoption, indcollation) are read as they are
// and mapped to names here, from one statement of column names, one of operator class and
// collation names and one of expression keys (only indexes that have them).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/catalog_arrays.h"
#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/idx_data.h"

namespace qav::extract {

namespace {

// Only the constraint that the index itself backs hides it; a constraint elsewhere that happens
// to carry the same name (a foreign key named like the index on its column) does not. An index
// attached to a partitioned table's index comes and goes with it.
// Tables of extensions are left out (indexStatement adds the filter).
constexpr const char* kIndexes =
    R"sql(select i.indexrelid, i.indrelid, ic.relname as index_name, tc.relname as table_name,
  n.nspname, am.amname, i.indisunique, i.indnatts, i.indnkeyatts, i.indnullsnotdistinct,
  i.indkey, i.indclass, i.indoption, i.indcollation,
  pg_catalog.pg_get_expr(i.indpred, i.indrelid) as index_pred,
  pg_catalog.array_to_string(ic.reloptions, ', ') as index_options
from pg_catalog.pg_index i
join pg_catalog.pg_class ic on ic.oid = i.indexrelid
join pg_catalog.pg_class tc on tc.oid = i.indrelid
join pg_catalog.pg_namespace n on n.oid = tc.relnamespace
left join pg_catalog.pg_am am on am.oid = ic.relam
where not i.indisprimary
and not exists (select 1 from pg_catalog.pg_constraint c
  where c.conindid = i.indexrelid and c.contype in ('p', 'u', 'x'))
and not exists (select 1 from pg_catalog.pg_inherits pi where pi.inhrelid = i.indexrelid)
and tc.relname not like 'pg\\_%')sql";

// The table columns that index keys name, with their collations; one index probe per column.
constexpr const char* kIndexColumns = R"sql(select k.attrelid, k.attnum, a.attname, a.attcollation
from (select distinct i.indrelid as attrelid, pg_catalog.unnest(i.indkey) as attnum
      from pg_catalog.pg_index i
      join pg_catalog.pg_class tc on tc.oid = i.indrelid
      join pg_catalog.pg_namespace n on n.oid = tc.relnamespace
      where not i.indisprimary
      /*schema filter*/) k
cross join lateral (select a.attname, a.attcollation from pg_catalog.pg_attribute a
  where a.attrelid = k.attrelid and a.attnum = k.attnum offset 0) a)sql";

// Expression keys as the server prints them, with the collation of the key's type (the one the
// server leaves unprinted).
constexpr const char* kExpressionKeys = R"sql(select ia.attrelid as indexrelid, ia.attnum,
  pg_catalog.pg_get_indexdef(ia.attrelid, ia.attnum, false) as key_expr, ty.typcollation
from pg_catalog.pg_index i
join pg_catalog.pg_class tc on tc.oid = i.indrelid
join pg_catalog.pg_namespace n on n.oid = tc.relnamespace
join pg_catalog.pg_attribute ia on ia.attrelid = i.indexrelid
join pg_catalog.pg_type ty on ty.oid = ia.atttypid
where not i.indisprimary and i.indexprs is not null and i.indkey[ia.attnum - 1] = 0)sql";

// Operator classes ('o', with their default flag) and collations ('c') as a definition names
// them: bare when visible on the search path, else schema-qualified.
constexpr const char* kKeyNames = R"sql(select 'o' as kind, o.oid, o.opcdefault as is_default,
  case when pg_catalog.pg_opclass_is_visible(o.oid) then pg_catalog.quote_ident(o.opcname)
       else pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(o.opcname) end as name
from pg_catalog.pg_opclass o
join pg_catalog.pg_namespace n on n.oid = o.opcnamespace
union all
select 'c', co.oid, false,
  case when pg_catalog.pg_collation_is_visible(co.oid) then pg_catalog.quote_ident(co.collname)
       else pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(co.collname) end
from pg_catalog.pg_collation co
join pg_catalog.pg_namespace n on n.oid = co.collnamespace
where co.oid in (select pg_catalog.unnest(i.indcollation) from pg_catalog.pg_index i))sql";

/// An expression key of an index: its text and its type's collation.
struct ExpressionKey {
    std::string Text;
    std::int64_t TypeCollation = 0;
};

/// The index statement for a server of @p version: included columns exist from 11 on (before,
/// every column is a key column), NULLS NOT DISTINCT from 15 on.
std::string indexStatement(int version) {
    std::string text = kIndexes;
    if (version < 110000) text = replacedText(text, "i.indnkeyatts", "i.indnatts as indnkeyatts");
    if (version < 150000) text = replacedText(text, "i.indnullsnotdistinct", "false as indnullsnotdistinct");
    return text + "\n" + TPGDBExtract::NotExtensionMember("pg_class", "tc.oid");
}

/// Expression key map key: index oid and key position.
std::uint64_t expressionKey(std::int64_t indexOid, std::int64_t position) {
    return (static_cast<std::uint64_t>(indexOid) << 16) | static_cast<std::uint64_t>(position & 0xffff);
}

} // namespace

void TPGDBExtract::ExtractIndexes() {
    const int serverVersion = serverVersionNum(*fQ);
    auto& sql = fQ->SQL();

    AttributeNames columns;
    AddLines(sql, replacedText(kIndexColumns, "      /*schema filter*/", SchemaFilter("n.nspname")));
    columns.read(*fQ);
    sql.Clear();

    std::unordered_map<std::uint64_t, ExpressionKey> expressions;
    AddLines(sql, kExpressionKeys);
    AddLines(sql, SchemaFilter("n.nspname"));
    fQ->Open();
    while (!fQ->Eof()) {
        expressions.emplace(
            expressionKey(fQ->FieldByName("INDEXRELID").AsLargeInt(), fQ->FieldByName("ATTNUM").AsInteger()),
            ExpressionKey{fQ->FieldByName("KEY_EXPR").AsString(),
                          fQ->FieldByName("TYPCOLLATION").AsLargeInt()});
        fQ->Next();
    }
    fQ->Close();
    sql.Clear();

    CatalogNames keyNames;
    AddLines(sql, kKeyNames);
    keyNames.read(*fQ);
    sql.Clear();

    AddLines(sql, indexStatement(serverVersion));
    AddLines(sql, SchemaFilter("n.nspname"));
    sql.Add("order by ic.relname");
    fQ->Open();
    structure::TDBCField& fIndexOid = fQ->FieldByName("INDEXRELID");
    structure::TDBCField& fTableOid = fQ->FieldByName("INDRELID");
    structure::TDBCField& fIndexName = fQ->FieldByName("INDEX_NAME");
    structure::TDBCField& fTableName = fQ->FieldByName("TABLE_NAME");
    structure::TDBCField& fSchema = fQ->FieldByName("NSPNAME");
    structure::TDBCField& fUnique = fQ->FieldByName("INDISUNIQUE");
    structure::TDBCField& fMethod = fQ->FieldByName("AMNAME");
    structure::TDBCField& fPredicate = fQ->FieldByName("INDEX_PRED");
    structure::TDBCField& fOptions = fQ->FieldByName("INDEX_OPTIONS");
    structure::TDBCField& fNullsNotDistinct = fQ->FieldByName("INDNULLSNOTDISTINCT");
    structure::TDBCField& fColumnCount = fQ->FieldByName("INDNATTS");
    structure::TDBCField& fKeyCount = fQ->FieldByName("INDNKEYATTS");
    structure::TDBCField& fKeyColumns = fQ->FieldByName("INDKEY");
    structure::TDBCField& fOpClasses = fQ->FieldByName("INDCLASS");
    structure::TDBCField& fKeyOptions = fQ->FieldByName("INDOPTION");
    structure::TDBCField& fCollations = fQ->FieldByName("INDCOLLATION");

    while (!fQ->Eof()) {
        auto idx = std::make_unique<structure::TIdxData>(fStructure->Objs());
        idx->SetObjName(fIndexName.AsString());
        idx->TblName = fTableName.AsString();
        idx->SetSchema(fSchema.AsString());
        idx->Unique = fUnique.AsBoolean();
        idx->AccessMethod = fMethod.AsString();
        idx->IndexType = idx->AccessMethod == "btree" ? std::string() : idx->AccessMethod;
        idx->Predicate = fPredicate.AsString();
        idx->Parameters = fOptions.AsString();
        if (serverVersion >= 150000) idx->NullsNotDistinct = fNullsNotDistinct.AsBoolean();

        // Keys first (in order), then included columns. The operator class is kept when it is
        // not the default of its type, the collation when it differs from the column's (for an
        // expression key: from its type's), as the server's index definition prints them.
        const std::int64_t indexOid = fIndexOid.AsLargeInt();
        const std::int64_t tableOid = fTableOid.AsLargeInt();
        const std::int64_t columnCount = fColumnCount.AsInteger();
        const std::int64_t keyCount = fKeyCount.AsInteger();
        const std::vector<std::int64_t> attnums = catalogNumbers(fKeyColumns.AsString());
        const std::vector<std::int64_t> opClasses = catalogNumbers(fOpClasses.AsString());
        const std::vector<std::int64_t> keyOptions = catalogNumbers(fKeyOptions.AsString());
        const std::vector<std::int64_t> collations = catalogNumbers(fCollations.AsString());
        for (std::int64_t n = 1; n <= columnCount; ++n) {
            const auto at = static_cast<std::size_t>(n - 1);
            const std::int64_t attnum = elementOr0(attnums, at);
            const AttributeNames::Attribute* column = attnum == 0 ? nullptr : columns.find(tableOid, attnum);
            if (n > keyCount) {
                idx->IncludeCols.push_back(column ? column->Name : std::string());
                continue;
            }
            structure::TIdxKey key;
            std::int64_t defaultCollation = 0;
            if (attnum == 0) {
                if (auto it = expressions.find(expressionKey(indexOid, n)); it != expressions.end()) {
                    key.Expression = it->second.Text;
                    defaultCollation = it->second.TypeCollation;
                }
            } else if (column) {
                key.Column = column->Name;
                defaultCollation = column->Collation;
            }
            const std::int64_t option = elementOr0(keyOptions, at);
            key.Desc = (option & 1) != 0;
            key.NullsFirst = (option & 2) != 0;
            if (const auto* opc = keyNames.find('o', elementOr0(opClasses, at)); opc && !opc->IsDefault)
                key.OpClass = opc->Name;
            const std::int64_t collation = elementOr0(collations, at);
            if (collation != 0 && collation != defaultCollation)
                if (const auto* coll = keyNames.find('c', collation)) key.Collation = coll->Name;
            idx->Keys.push_back(std::move(key));
        }

        // Key columns up to the first expression key; included columns are not keys. A
        // descending key carries a column object marked descending.
        for (const structure::TIdxKey& key : idx->Keys) {
            std::string name = key.Column;
            if (name.empty()) break;
            std::unique_ptr<structure::TFldData> sortFld;
            if (key.Desc) {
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
