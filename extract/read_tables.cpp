// Catalog steps for tables and their columns, and the type mapping shared with the view,
// composite-type and domain readers.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "extract/pg_expr_forms.h"
#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/options.h"

namespace qav::extract {

using structure::TDBFieldType;
using structure::TPGSQLServerVersionType;

namespace {

/// The column's type, or for an array column its element type.
constexpr const char* kTypeOfLength = "case when t.typcategory = 'A' then t.typelem else a.atttypid end";

struct TypeMapEntry {
    std::string_view name;
    TDBFieldType type;
};

// Catalog type names and the field types they map to; the first match wins.
constexpr std::array<TypeMapEntry, 42> kTypeMap{{
    {"bigint", TDBFieldType::iftBigInt},
    {"char", TDBFieldType::iftChar},
    {"bpchar", TDBFieldType::iftChar},
    {"cstring", TDBFieldType::iftCstring},
    {"decimal", TDBFieldType::iftDecimal},
    {"double", TDBFieldType::iftDouble},
    {"float", TDBFieldType::iftFloat},
    {"float4", TDBFieldType::iftReal},
    {"float8", TDBFieldType::iftDoublePrecision},
    {"int", TDBFieldType::iftInteger},
    {"int2", TDBFieldType::iftSmallInt},
    {"int4", TDBFieldType::iftInteger},
    {"int8", TDBFieldType::iftBigInt},
    {"integer", TDBFieldType::iftInteger},
    {"bit", TDBFieldType::iftBit},
    {"money", TDBFieldType::iftMoney},
    {"numeric", TDBFieldType::iftNumeric},
    {"real", TDBFieldType::iftReal},
    {"smallint", TDBFieldType::iftSmallInt},
    {"time", TDBFieldType::iftTime},
    {"timestamp", TDBFieldType::iftTimeStamp},
    {"varchar", TDBFieldType::iftVarchar},
    {"varbit", TDBFieldType::iftVarBit},
    {"clob", TDBFieldType::iftClob},
    {"dbclob", TDBFieldType::iftDbClob},
    {"blob", TDBFieldType::iftBlob},
    {"vargraphic", TDBFieldType::iftVarGraphic},
    {"graphic", TDBFieldType::iftGraphic},
    {"date", TDBFieldType::iftDate},
    {"bytea", TDBFieldType::iftByteA},
    {"text", TDBFieldType::iftText},
    {"double precision", TDBFieldType::iftDoublePrecision},
    {"character varying", TDBFieldType::iftVarchar},
    {"character", TDBFieldType::iftChar},
    {"bool", TDBFieldType::iftBoolean},
    {"boolean", TDBFieldType::iftBoolean},
    {"timestamp without time zone", TDBFieldType::iftTimeStamp},
    {"time without time zone", TDBFieldType::iftTime},
    {"timestamptz", TDBFieldType::iftTimeStampTZ},
    {"timestamp with time zone", TDBFieldType::iftTimeStampTZ},
    {"time with time zone", TDBFieldType::iftTimeTZ},
    {"oid", TDBFieldType::iftOID},
}};

bool takesCharLength(TDBFieldType t) {
    switch (t) {
    case TDBFieldType::iftVarchar:
    case TDBFieldType::iftChar:
    case TDBFieldType::iftGraphic:
    case TDBFieldType::iftVarGraphic:
    case TDBFieldType::iftBlob:
    case TDBFieldType::iftClob:
    case TDBFieldType::iftDbClob:
    case TDBFieldType::iftVarBit:
        return true;
    default:
        return false;
    }
}

bool startsWithNextval(const std::string& value) {
    static constexpr std::string_view kWord = "NEXTVAL";
    if (value.size() < kWord.size()) return false;
    for (std::size_t i = 0; i < kWord.size(); ++i) {
        char c = value[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kWord[i]) return false;
    }
    return true;
}

/// Relation oid as a decimal for the statement text. The readers take oids through
/// "cast(oid as integer)", which wraps oids above 2^31 to negative numbers.
std::string relOidText(long long relOid) {
    if (relOid < 0) relOid += 4294967296LL;
    return std::to_string(relOid);
}

char firstChar(const std::string& value) {
    return value.empty() ? '\0' : value.front();
}

/// Appends a column to the column list of its owner (table, view or composite type).
void appendField(structure::TDbObj* owner, std::unique_ptr<structure::TFldData> fld) {
    std::string name = fld->ObjName();
    if (auto* tbl = dynamic_cast<structure::TTblData*>(owner)) {
        tbl->Flds.Add(std::move(name), std::move(fld));
    } else if (auto* viw = dynamic_cast<structure::TViwData*>(owner)) {
        viw->Flds.Add(std::move(name), std::move(fld));
    } else if (auto* dmn = dynamic_cast<structure::TDmnData*>(owner)) {
        if (!dmn->PGOptions) {
            dmn->PGOptions = std::make_unique<structure::TPGTypeOptions>();
            dmn->PGOptions->dmnData = dmn;
        }
        dmn->PGOptions->Flds.Add(std::move(name), std::move(fld));
    } else {
        throw std::logic_error(std::string("Columns cannot be read into ") + owner->ClassName());
    }
}

} // namespace

void TPGDBExtract::ApplyTypeMapping(structure::TFldData& fld, const std::string& typeName, int charLength,
                                    int precision, int scale) {
    std::string name = typeName;
    const auto arrayPos = name.find("[]");
    if (arrayPos != std::string::npos) {
        const std::string cut = name.substr(arrayPos);
        name.erase(arrayPos);
        fld.ArrayBounds.clear();
        for (auto p = cut.find("[]"); p != std::string::npos; p = cut.find("[]", p + 2))
            fld.ArrayBounds.push_back(structure::TArrayBound{1, 0});
    }

    fld.FieldType = TDBFieldType::iftDomain;
    fld.TypeRef.clear();
    bool mapped = false;
    for (const auto& e : kTypeMap) {
        if (e.name == name) {
            fld.FieldType = e.type;
            mapped = true;
            break;
        }
    }
    if (!mapped) {
        // The reference as printed stays usable as a type (schema-qualified, quoted as needed);
        // DomainName keeps the bare name with one pair of enclosing quotes removed.
        fld.TypeRef = name;
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            fld.DomainName = name.substr(1, name.size() - 2);
        else
            fld.DomainName = name;
    }

    if (takesCharLength(fld.FieldType)) {
        fld.CharLength = charLength;
    } else if (fld.FieldType == TDBFieldType::iftNumeric || fld.FieldType == TDBFieldType::iftDecimal) {
        fld.Precision = precision;
        fld.Scale = scale;
    }
}

namespace {

/// One column as the column statement returns it, read with the field accessors.
struct FieldRow {
    std::string name;
    std::string description;
    bool notNull = false;
    std::string typeText;
    std::string collation;
    std::string identity;
    std::string generated;
    std::string expr;
    std::string dataType;
    int charLength = 0;
    int precision = 0;
    int scale = 0;
    std::string seqKey;
    std::string seqSchema;
    std::string seqName;
    bool seqOwned = false;
    int inhCount = 0;
    bool isLocal = true;
};

/// The relation oid as the catalog holds it (an unsigned 32-bit number).
long long relOidKey(long long relOid) {
    return relOid < 0 ? relOid + 4294967296LL : relOid;
}

/// Which column statement to build: the one for a single relation, or the read-ahead one for
/// all relations of a kind.
enum class FieldStatement { OneRelation, AllRelations };

/// The relations whose columns the read-ahead statements read: kind @p relKind in the schemas
/// read (the same schema filter as the readers' own statements).
void addRelationFilter(structure::TDBCStrings& sql, char relKind) {
    sql.Add("join pg_catalog.pg_class rc on rc.oid = a.attrelid");
    sql.Add("join pg_catalog.pg_namespace rn on rn.oid = rc.relnamespace");
    // Tables are plain or partitioned.
    sql.Add(relKind == 'r' ? std::string("where rc.relkind in ('r', 'p')")
                           : std::string("where rc.relkind = '") + relKind + "'");
    sql.Add("and rn.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')");
    sql.Add("and left(rn.nspname, 6)<>'pldbg_'");
    sql.Add("and left(rn.nspname, 8)<>'plpgsql_'");
    sql.Add("and a.attnum >= 1");
    sql.Add("and not a.attisdropped");
}

/// The column statement: its select list and joins; the caller adds the where clause. The
/// read-ahead form also selects the relation's oid, and instead of calling the length,
/// precision and scale functions for every column it selects the type they are taken from:
/// they are read once per distinct type and modifier (see addTypeLengthStatement).
void addFieldSelect(structure::TDBCStrings& sql, TPGSQLServerVersionType version, int pgClassOid,
                    FieldStatement form) {
    const bool atLeast10 = version >= TPGSQLServerVersionType::st_PostgreSQL_10x;
    const bool atLeast12 = version >= TPGSQLServerVersionType::st_PostgreSQL_12x;
    sql.Add("select a.attname AS column_name, a.atttypid, a.atttypmod,");
    sql.Add("pg_catalog.format_type(a.atttypid, null) as data_type,");
    if (form == FieldStatement::OneRelation) {
        // Length, precision and scale of an array column are those of its element type.
        sql.Add(std::string("information_schema._pg_char_max_length(") + kTypeOfLength +
                ", a.atttypmod) as char_length,");
        sql.Add(std::string("information_schema._pg_numeric_precision(") + kTypeOfLength +
                ", a.atttypmod) as prec,");
        sql.Add(std::string("information_schema._pg_numeric_scale(") + kTypeOfLength +
                ", a.atttypmod) as scale,");
    } else {
        sql.Add(std::string("cast(") + kTypeOfLength + " as bigint) as length_type,");
    }
    if (version <= TPGSQLServerVersionType::st_PostgreSQL_9x)
        sql.Add("ad.adsrc,");
    else
        sql.Add("pg_get_expr(ad.adbin, ad.adrelid) AS adsrc,");
    // The read-ahead form reads column comments through an index probe per column: a join to
    // pg_description may be planned as a scan of all comments per column when the catalog's
    // statistics are those of a database just filled (see DescriptionSelect).
    if (form == FieldStatement::OneRelation)
        sql.Add("a.attnotnull as is_notnull, d.description");
    else
        sql.Add("a.attnotnull as is_notnull, (select d.description from pg_catalog.pg_description d"
                " where d.objoid = a.attrelid and d.classoid = " +
                std::to_string(pgClassOid) + " and d.objsubid = a.attnum) as description");
    // The full type text, identity and generated markers, and the sequence a default draws
    // from (with whether the column owns it) complete what the columns above leave out.
    sql.Add(", pg_catalog.format_type(a.atttypid, a.atttypmod) as type_text");
    // The collation when it is not the one of the column's type (or domain), named as a
    // definition writes it.
    sql.Add(", case when co.oid is null or co.oid = t.typcollation then ''");
    sql.Add("  else " + qualifiedName("pg_collation_is_visible", "co.oid", "con.nspname", "co.collname") +
            " end as att_collation");
    if (atLeast10) sql.Add(", a.attidentity");
    if (atLeast12) sql.Add(", a.attgenerated");
    sql.Add(", ds.seq_key as def_seq_key, ds.seq_schema as def_seq_schema, ds.seq_name as def_seq_name");
    sql.Add(", case when ds.seq_oid is null then false");
    sql.Add("  else coalesce(ds.seq_oid = cast(pg_catalog.pg_get_serial_sequence(");
    sql.Add("    cast(cast(a.attrelid as pg_catalog.regclass) as text), a.attname) as pg_catalog.regclass),");
    if (atLeast10) {
        // Serial only when the sequence is the one serial makes: the column's type and the
        // default settings; any other sequence is created as it is and then given its owner.
        sql.Add(
            "    false) and exists (select 1 from pg_catalog.pg_sequence ps where ps.seqrelid = ds.seq_oid");
        sql.Add("    and ps.seqtypid = a.atttypid and ps.seqstart = 1 and ps.seqincrement = 1");
        sql.Add("    and ps.seqmin = 1 and ps.seqcache = 1 and not ps.seqcycle and ps.seqmax = case");
        sql.Add("    when a.atttypid = cast('pg_catalog.int4' as pg_catalog.regtype) then 2147483647");
        sql.Add("    else 9223372036854775807 end) end as def_seq_owned");
    } else {
        sql.Add("    false) end as def_seq_owned");
    }
    // Whether the column comes from the relation's parents (inheritance, partitions).
    sql.Add(", a.attinhcount, a.attislocal");
    if (form == FieldStatement::AllRelations) sql.Add(", cast(a.attrelid as bigint) as rel_oid");
    sql.Add("from pg_attribute a");
    sql.Add("join pg_type t on t.oid = a.atttypid");
    sql.Add("left join pg_catalog.pg_collation co on co.oid = a.attcollation and a.attcollation <> 0");
    sql.Add("left join pg_catalog.pg_namespace con on con.oid = co.collnamespace");
    sql.Add("left join pg_attrdef ad on ad.adrelid = a.attrelid and ad.adnum = a.attnum");
    if (form == FieldStatement::OneRelation) {
        sql.Add("left join pg_description d on d.objoid = a.attrelid and d.objsubid = a.attnum");
        sql.Add("                              and d.classoid = " + std::to_string(pgClassOid));
    }
    sql.Add("left join lateral (select s.oid as seq_oid, sn.nspname || '.' || s.relname as seq_key,");
    sql.Add("    sn.nspname as seq_schema, s.relname as seq_name");
    sql.Add("    from pg_catalog.pg_depend dp");
    sql.Add("    join pg_catalog.pg_class s on s.oid = dp.refobjid and s.relkind = 'S'");
    sql.Add("    join pg_catalog.pg_namespace sn on sn.oid = s.relnamespace");
    sql.Add(
        "    where dp.classid = cast('pg_catalog.pg_attrdef' as pg_catalog.regclass) and dp.objid = ad.oid");
    sql.Add("    and dp.refclassid = cast('pg_catalog.pg_class' as pg_catalog.regclass)");
    sql.Add("    order by s.oid limit 1) ds on true");
}

/// Length, precision and scale of each distinct type and modifier among the columns that the
/// read-ahead statement reads: the same functions on the same arguments, called once per
/// pair instead of once per column (they are the bulk of that statement's server time).
void addTypeLengthStatement(structure::TDBCStrings& sql, char relKind) {
    sql.Add("select cast(x.length_type as bigint) as length_type, x.atttypmod,");
    sql.Add("information_schema._pg_char_max_length(x.length_type, x.atttypmod) as char_length,");
    sql.Add("information_schema._pg_numeric_precision(x.length_type, x.atttypmod) as prec,");
    sql.Add("information_schema._pg_numeric_scale(x.length_type, x.atttypmod) as scale");
    sql.Add(std::string("from (select distinct ") + kTypeOfLength + " as length_type, a.atttypmod");
    sql.Add("from pg_attribute a");
    sql.Add("join pg_type t on t.oid = a.atttypid");
    addRelationFilter(sql, relKind);
    sql.Add(") x");
}

/// Length, precision and scale of one type and modifier.
struct TypeLength {
    int charLength = 0;
    int precision = 0;
    int scale = 0;
};

/// Key of a type and modifier pair.
std::uint64_t typeLengthKey(long long typeOid, int typmod) {
    return (static_cast<std::uint64_t>(typeOid) << 32) | static_cast<std::uint32_t>(typmod);
}

/// Reads the current row; the length fields only when the statement has them (@p lengths null)
/// or else from @p lengths by the row's type and modifier.
FieldRow readFieldRow(structure::TDBCQuery& q, TPGSQLServerVersionType version,
                      const std::unordered_map<std::uint64_t, TypeLength>* lengths) {
    FieldRow row;
    row.name = q.FieldByName("COLUMN_NAME").AsString();
    row.description = q.FieldByName("DESCRIPTION").AsString();
    row.notNull = q.FieldByName("IS_NOTNULL").AsBoolean();
    row.typeText = q.FieldByName("TYPE_TEXT").AsString();
    row.collation = q.FieldByName("ATT_COLLATION").AsString();
    if (version >= TPGSQLServerVersionType::st_PostgreSQL_10x)
        row.identity = q.FieldByName("ATTIDENTITY").AsString();
    if (version >= TPGSQLServerVersionType::st_PostgreSQL_12x)
        row.generated = q.FieldByName("ATTGENERATED").AsString();
    row.expr = q.FieldByName("ADSRC").AsString();
    row.dataType = q.FieldByName("DATA_TYPE").AsString();
    if (!lengths) {
        row.charLength = q.FieldByName("CHAR_LENGTH").AsInteger();
        row.precision = q.FieldByName("PREC").AsInteger();
        row.scale = q.FieldByName("SCALE").AsInteger();
    } else {
        const auto it = lengths->find(
            typeLengthKey(q.FieldByName("LENGTH_TYPE").AsLargeInt(), q.FieldByName("ATTTYPMOD").AsInteger()));
        // Both statements read the same columns in the same snapshot.
        if (it == lengths->end()) throw std::runtime_error("Column " + row.name + ": type length not read.");
        row.charLength = it->second.charLength;
        row.precision = it->second.precision;
        row.scale = it->second.scale;
    }
    row.seqKey = q.FieldByName("DEF_SEQ_KEY").AsString();
    row.seqSchema = q.FieldByName("DEF_SEQ_SCHEMA").AsString();
    row.seqName = q.FieldByName("DEF_SEQ_NAME").AsString();
    row.seqOwned = q.FieldByName("DEF_SEQ_OWNED").AsBoolean();
    row.inhCount = q.FieldByName("ATTINHCOUNT").AsInteger();
    row.isLocal = q.FieldByName("ATTISLOCAL").AsBoolean();
    return row;
}

} // namespace

/// Columns read ahead: the rows of each relation, in column order.
struct TPGDBExtract::FieldRows {
    std::unordered_map<long long, std::vector<FieldRow>> byRelation;
};

void TPGDBExtract::FieldRowsDeleter::operator()(FieldRows* p) const {
    delete p;
}

void TPGDBExtract::ReadAllFields(char relKind) {
    const auto version = ConfiguredVersion();
    std::unique_ptr<structure::TDBCQuery> q = fConnection->CreateQuery();

    std::unordered_map<std::uint64_t, TypeLength> lengths;
    addTypeLengthStatement(q->SQL(), relKind);
    q->Open();
    while (!q->Eof()) {
        TypeLength& l = lengths[typeLengthKey(q->FieldByName("LENGTH_TYPE").AsLargeInt(),
                                              q->FieldByName("ATTTYPMOD").AsInteger())];
        l.charLength = q->FieldByName("CHAR_LENGTH").AsInteger();
        l.precision = q->FieldByName("PREC").AsInteger();
        l.scale = q->FieldByName("SCALE").AsInteger();
        q->Next();
    }
    q->Close();
    q->SQL().Clear();

    auto rows = std::unique_ptr<FieldRows, FieldRowsDeleter>(new FieldRows);
    auto& sql = q->SQL();
    addFieldSelect(sql, version, PGClassOID, FieldStatement::AllRelations);
    addRelationFilter(sql, relKind);
    sql.Add("order by a.attrelid, a.attnum");
    q->Open();
    std::vector<FieldRow>* current = nullptr;
    long long currentOid = -1;
    while (!q->Eof()) {
        const long long oid = q->FieldByName("REL_OID").AsLargeInt();
        if (oid != currentOid || !current) {
            current = &rows->byRelation[oid];
            currentOid = oid;
        }
        current->push_back(readFieldRow(*q, version, &lengths));
        q->Next();
    }
    q->Close();
    q->SQL().Clear();
    fFieldRows = std::move(rows);
}

void TPGDBExtract::ForgetFields() {
    fFieldRows.reset();
}

void TPGDBExtract::ExtractFields(structure::TDbObj* owner, long long relOid) {
    const auto version = ConfiguredVersion();
    const bool atLeast10 = version >= TPGSQLServerVersionType::st_PostgreSQL_10x;
    const bool atLeast12 = version >= TPGSQLServerVersionType::st_PostgreSQL_12x;

    // The rows read ahead for all relations of the reader's kind, else a statement of its own.
    std::vector<FieldRow> ownRows;
    const std::vector<FieldRow>* rows = nullptr;
    if (fFieldRows) {
        const auto it = fFieldRows->byRelation.find(relOidKey(relOid));
        if (it != fFieldRows->byRelation.end()) rows = &it->second;
    }
    if (!rows) {
        std::unique_ptr<structure::TDBCQuery> q = fConnection->CreateQuery();
        auto& sql = q->SQL();
        addFieldSelect(sql, version, PGClassOID, FieldStatement::OneRelation);
        sql.Add("where a.attrelid = " + relOidText(relOid) + " and a.attnum >= 1");
        sql.Add("and not a.attisdropped");
        sql.Add("order by a.attnum");
        q->Open();
        while (!q->Eof()) {
            ownRows.push_back(readFieldRow(*q, version, nullptr));
            q->Next();
        }
        q->Close();
        q->SQL().Clear();
        rows = &ownRows;
    }

    for (const FieldRow& row : *rows) {
        auto fld = std::make_unique<structure::TFldData>(owner->Objs(), owner);
        fld->OwnName = owner->ObjName();
        fld->SetObjName(row.name);
        fld->SetDescription(row.description);
        fld->Nullable = !row.notNull;
        fld->TypeText = row.typeText;
        fld->InhCount = row.inhCount;
        fld->IsLocal = row.isLocal;
        if (atLeast10) fld->AttIdentity = firstChar(row.identity);
        if (atLeast12) fld->AttGenerated = firstChar(row.generated);

        const std::string expr = trimServerText(row.expr);
        if (fld->AttGenerated != '\0') {
            // A generated column's expression lives in pg_attrdef too; it is no default.
            fld->SetBody(expr);
        } else {
            fld->SetDefValue(columnDefaultForm(expr));
        }

        ApplyTypeMapping(*fld, row.dataType, row.charLength, row.precision, row.scale);
        // Only a table column's collation is compared and written; a view column's follows
        // from its query.
        if (dynamic_cast<structure::TTblData*>(owner)) fld->Collation = row.collation;

        // Only a default drawing from the column's own sequence makes a serial column; a column
        // drawing from another sequence keeps type and default and is linked to that sequence.
        const bool integral =
            fld->FieldType == TDBFieldType::iftInteger || fld->FieldType == TDBFieldType::iftBigInt;
        // The name serial gives, in the table's schema (an owner read without its schema takes
        // the sequence's).
        const bool serialName =
            row.seqName == structure::pgOwnedSequenceName(owner->ObjName(), fld->ObjName()) &&
            (owner->Schema().empty() || row.seqSchema == owner->Schema());
        if (integral && row.seqOwned && serialName && startsWithNextval(fld->DefValue())) {
            fld->FieldType = fld->FieldType == TDBFieldType::iftInteger ? TDBFieldType::iftSerial
                                                                        : TDBFieldType::iftBigSerial;
            fld->SetDefValue("");
        } else if (!fld->DefValue().empty()) {
            fld->DefSequence = row.seqKey;
            fld->DefSequenceSchema = row.seqSchema;
            fld->DefSequenceName = row.seqName;
        }

        appendField(owner, std::move(fld));
    }
}

namespace {

/// What a table holds through its parents, read ahead for all tables by relation oid.
struct ParentRows {
    std::unordered_map<long long, std::vector<structure::TTblParent>> parents;
    std::unordered_map<long long, std::vector<std::string>> constraints;
    std::unordered_map<long long, std::vector<std::string>> indexes;
};

/// Runs @p statement (columns rel_oid, then one or two name columns) into @p out.
template <class Value>
void readByRelation(structure::TDBCQuery& q, const std::string& statement,
                    std::unordered_map<long long, std::vector<Value>>& out) {
    q.SQL().Clear();
    q.SQL().Add(statement);
    q.Open();
    while (!q.Eof()) {
        auto& list = out[q.FieldByName("REL_OID").AsLargeInt()];
        if constexpr (std::is_same_v<Value, structure::TTblParent>)
            list.push_back(
                {q.FieldByName("PARENT_SCHEMA").AsString(), q.FieldByName("PARENT_NAME").AsString()});
        else
            list.push_back(q.FieldByName("NAME").AsString());
        q.Next();
    }
    q.Close();
    q.SQL().Clear();
}

/// The parents of every table, and the constraints and indexes each table holds only through
/// its parents: constraints with parents (coninhcount) or cloned from a partitioned table's
/// (conparentid), indexes attached to a partitioned table's index (those of keys go with their
/// constraint). Keep in step with the filters of the constraint and index readers.
ParentRows readParentRows(structure::TDBCQuery& q, TPGSQLServerVersionType version) {
    ParentRows r;
    readByRelation(q, R"sql(
select cast(i.inhrelid as bigint) as rel_oid, pn.nspname as parent_schema, p.relname as parent_name
from pg_catalog.pg_inherits i
join pg_catalog.pg_class c on c.oid = i.inhrelid and c.relkind in ('r', 'p')
join pg_catalog.pg_class p on p.oid = i.inhparent
join pg_catalog.pg_namespace pn on pn.oid = p.relnamespace
order by i.inhrelid, i.inhseqno)sql",
                   r.parents);
    const bool atLeast11 = version >= TPGSQLServerVersionType::st_PostgreSQL_11x;
    readByRelation(q,
                   std::string(R"sql(
select cast(c.conrelid as bigint) as rel_oid, c.conname as name
from pg_catalog.pg_constraint c
where c.conrelid <> 0 and (c.coninhcount > 0)sql") +
                       (atLeast11 ? " or c.conparentid <> 0)" : ")") + " order by c.conrelid, c.conname",
                   r.constraints);
    readByRelation(q, R"sql(
select cast(x.indrelid as bigint) as rel_oid, ic.relname as name
from pg_catalog.pg_index x
join pg_catalog.pg_class ic on ic.oid = x.indexrelid
where exists (select 1 from pg_catalog.pg_inherits i where i.inhrelid = x.indexrelid)
and not exists (select 1 from pg_catalog.pg_constraint c where c.conindid = x.indexrelid and c.conrelid = x.indrelid)
order by x.indrelid, ic.relname)sql",
                   r.indexes);
    return r;
}

} // namespace

void TPGDBExtract::ExtractTables() {
    const auto version = ConfiguredVersion();
    auto& sql = fQ->SQL();
    sql.Add(" SELECT n.nspname AS schemaname, c.relname AS tablename, pg_get_userbyid(c.relowner) AS "
            "tableowner,");
    sql.Add("        t.spcname AS \"tablespace\", c.relhasindex AS hasindexes, c.relhasrules AS hasrules,");
    if (version <= TPGSQLServerVersionType::st_PostgreSQL_8x)
        sql.Add("        c.reltriggers > 0 AS hastriggers,");
    else
        sql.Add("        c.relhastriggers AS hastriggers,");
    sql.Add("        cast(c.oid as integer) as oid, " + DescriptionSelect("c.oid", PGClassOID));
    if (const std::string line = OwnerSelect(); !line.empty()) sql.Add(line);
    // Persistence and storage parameters: what recreating the table needs beyond its columns.
    sql.Add(", c.relpersistence, pg_catalog.array_to_string(c.reloptions, ', ') as reloptions");
    // Partitioning: the key of a partitioned table, the bound of a partition.
    const bool atLeast10 = version >= TPGSQLServerVersionType::st_PostgreSQL_10x;
    if (atLeast10) {
        sql.Add(
            ", c.relkind, case when c.relkind = 'p' then pg_catalog.pg_get_partkeydef(c.oid) end as partkey");
        sql.Add(", case when c.relispartition then pg_catalog.pg_get_expr(c.relpartbound, c.oid) end as "
                "partbound");
        sql.Add(", cast(c.oid as bigint) as rel_oid");
    }
    sql.Add("   FROM pg_catalog.pg_class c");
    sql.Add("   LEFT JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace");
    sql.Add("   LEFT JOIN pg_catalog.pg_tablespace t ON t.oid = c.reltablespace");
    if (const std::string line = OwnerJoin("c.relowner"); !line.empty()) sql.Add(line);
    sql.Add(atLeast10 ? "  WHERE c.relkind in ('r', 'p') " : "  WHERE c.relkind = 'r' ");
    sql.Add("  AND n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')");
    sql.Add("and left(n.nspname, 6)<>'pldbg_'");
    sql.Add("and left(n.nspname, 8)<>'plpgsql_'");
    sql.Add(NotExtensionMember("pg_class", "c.oid"));

    RunGuardedReader(fQ->SQL().Text(), [&] {
        ReadAllFields('r');
        ParentRows parents;
        if (atLeast10) {
            std::unique_ptr<structure::TDBCQuery> q = fConnection->CreateQuery();
            parents = readParentRows(*q, version);
        }
        const auto take = [](auto& map, long long oid) {
            using List = typename std::decay_t<decltype(map)>::mapped_type;
            const auto it = map.find(oid);
            return it == map.end() ? List{} : std::move(it->second);
        };
        fQ->Open();
        while (!fQ->Eof()) {
            auto tbl = std::make_unique<structure::TTblData>(fStructure->Objs());
            tbl->SetObjName(fQ->FieldByName("TABLENAME").AsString());
            tbl->OwnUser = fQ->FieldByName("TABLEOWNER").AsString();
            tbl->SetSchema(fQ->FieldByName("SCHEMANAME").AsString());
            tbl->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
            if (IsPgAuthid || IsPgShadow) tbl->OwnUser = fQ->FieldByName("ROLNAME").AsString();
            tbl->RelPersistence = firstChar(fQ->FieldByName("RELPERSISTENCE").AsString());
            tbl->RelOptions = fQ->FieldByName("RELOPTIONS").AsString();
            if (atLeast10) {
                tbl->RelKind = firstChar(fQ->FieldByName("RELKIND").AsString());
                tbl->PartitionKey = fQ->FieldByName("PARTKEY").AsString();
                tbl->PartitionOf = fQ->FieldByName("PARTBOUND").AsString();
                const long long oid = fQ->FieldByName("REL_OID").AsLargeInt();
                tbl->Parents = take(parents.parents, oid);
                tbl->InheritedConstraints = take(parents.constraints, oid);
                tbl->InheritedIndexes = take(parents.indexes, oid);
            }

            ExtractFields(tbl.get(), fQ->FieldByName("OID").AsInteger());

            LogObject(tbl->ObjFullName());
            fStructure->Objs()->AddObj(std::move(tbl));
            PumpMessages();
            if (StopRequested()) break;
            fQ->Next();
        }
    });
    ForgetFields();
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
