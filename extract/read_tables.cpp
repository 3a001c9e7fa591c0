// Catalog steps for tables and their columns, and the type mapping shared with the view,
// composite-type and domain readers.

#include <algorithm>
#include <array>
#include <functional>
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
#include "extract/type_modifier.h"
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

/// Built-in types whose modifier (a bit length, a fractional seconds precision, interval fields)
/// is kept only in the type as printed: the length, precision and scale fields do not hold it.
bool keepsOwnModifier(TDBFieldType t, const std::string& name) {
    switch (t) {
    case TDBFieldType::iftBit:
    case TDBFieldType::iftTime:
    case TDBFieldType::iftTimeTZ:
    case TDBFieldType::iftTimeStamp:
    case TDBFieldType::iftTimeStampTZ:
        return true;
    case TDBFieldType::iftDomain:
        return name == "bit varying" || name == "interval";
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
                                    int precision, int scale, const std::string& typeText) {
    std::string name = typeName;
    const auto arrayPos = name.find("[]");
    if (arrayPos != std::string::npos) {
        const std::string cut = name.substr(arrayPos);
        name.erase(arrayPos);
        std::vector<structure::TArrayBound> bounds;
        for (auto p = cut.find("[]"); p != std::string::npos; p = cut.find("[]", p + 2))
            bounds.push_back(structure::TArrayBound{1, 0});
        fld.SetArrayBounds(std::move(bounds));
    }

    fld.FieldType = TDBFieldType::iftDomain;
    fld.SetTypeRef({});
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
        fld.SetTypeRef(name);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            fld.SetDomainName(name.substr(1, name.size() - 2));
        else
            fld.SetDomainName(name);
    }

    if (takesCharLength(fld.FieldType)) {
        fld.CharLength = charLength;
    } else if (fld.FieldType == TDBFieldType::iftNumeric || fld.FieldType == TDBFieldType::iftDecimal) {
        fld.Precision = precision;
        fld.Scale = scale;
    }

    // The type as printed with its modifier differs from the bare name only when there is one.
    const std::string modified = typeText.substr(0, typeText.find("[]"));
    fld.SetModifiedType(keepsOwnModifier(fld.FieldType, name) && modified != name ? modified : std::string());
}

namespace {

/// The columns, one row each, in no particular order. Only a generation expression may name
/// columns, so only it is deparsed in the context of its table: the table is not opened for a
/// default. Followed by one of the two filters below.
constexpr const char* kColumnsSelect =
    R"sql(select cast(a.attrelid as bigint) as rel_oid, a.attnum, a.attname,
a.attnotnull, a.atttypmod, a.attidentity, a.attgenerated, a.attinhcount, a.attislocal,
pg_catalog.format_type(a.atttypid, null) as data_type,
pg_catalog.format_type(a.atttypid, a.atttypmod) as type_text,
-- length, precision and scale of an array column are those of its element type
cast(case when t.typcategory = 'A' then t.typelem else a.atttypid end as bigint) as length_type,
-- the default or generation expression: looked up only for a column flagged as having one
case when a.atthasdef then (select case when a.attgenerated <> ''
    then pg_catalog.pg_get_expr(ad.adbin, ad.adrelid) else pg_catalog.pg_get_expr(ad.adbin, 0) end
  from pg_catalog.pg_attrdef ad where ad.adrelid = a.attrelid and ad.adnum = a.attnum) end as adsrc,
case when co.oid is null or co.oid = t.typcollation then ''
  when pg_catalog.pg_collation_is_visible(co.oid) then pg_catalog.quote_ident(co.collname)
  else pg_catalog.quote_ident(con.nspname) || '.' || pg_catalog.quote_ident(co.collname)
  end as att_collation,
cast(a.atttypid as bigint) as att_type
from pg_catalog.pg_attribute a
join pg_catalog.pg_class rc on rc.oid = a.attrelid
join pg_catalog.pg_namespace rn on rn.oid = rc.relnamespace
join pg_catalog.pg_type t on t.oid = a.atttypid
left join pg_catalog.pg_collation co on co.oid = a.attcollation and a.attcollation <> 0
left join pg_catalog.pg_namespace con on con.oid = co.collnamespace
where a.attnum >= 1
and not a.attisdropped)sql";

/// The relations of the kinds :RELKINDS in the schemas read (the schema filter of the readers'
/// own statements).
constexpr const char* kColumnsOfKinds = R"sql(
and rc.relkind = any(cast(:RELKINDS as pg_catalog."char"[]))
and rn.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')
and left(rn.nspname, 6)<>'pldbg_'
and left(rn.nspname, 8)<>'plpgsql_')sql";

/// The one relation :RELOID.
constexpr const char* kColumnsOfOne = R"sql(
and a.attrelid = cast(:RELOID as pg_catalog.oid))sql";

/// The comments of all columns (the caller takes those it needs), or with the filter below of
/// one relation's.
constexpr const char* kColumnComments =
    R"sql(select cast(d.objoid as bigint) as rel_oid, d.objsubid as attnum,
d.description
from pg_catalog.pg_description d
where d.classoid = cast('pg_catalog.pg_class' as pg_catalog.regclass)
and d.objsubid > 0)sql";

constexpr const char* kCommentsOfOne = R"sql(
and d.objoid = cast(:RELOID as pg_catalog.oid))sql";

/// The sequences the defaults of all columns draw from (a default may name several; the reader
/// takes the lowest oid), with what tells a serial column's own sequence: whether the column
/// owns it (the first sequence that pg_get_serial_sequence would find) and whether it has the
/// settings serial gives it for its type. With the filter below, one relation's.
constexpr const char* kDefaultSequences =
    R"sql(select cast(ad.adrelid as bigint) as rel_oid, ad.adnum as attnum,
cast(s.oid as bigint) as seq_oid, sn.nspname as seq_schema, s.relname as seq_name,
cast(ps.seqtypid as bigint) as seq_type,
coalesce(ps.seqstart = 1 and ps.seqincrement = 1 and ps.seqmin = 1 and ps.seqcache = 1
  and not ps.seqcycle and ps.seqmax = case
    when ps.seqtypid = cast('pg_catalog.int4' as pg_catalog.regtype) then 2147483647
    else 9223372036854775807 end, false) as serial_settings,
coalesce((select od.objid = s.oid from pg_catalog.pg_depend od
  join pg_catalog.pg_class os on os.oid = od.objid and os.relkind = 'S'
  where od.refclassid = cast('pg_catalog.pg_class' as pg_catalog.regclass)
  and od.refobjid = ad.adrelid and od.refobjsubid = ad.adnum
  and od.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and od.objsubid = 0
  and od.deptype in ('a', 'i')
  order by od.ctid limit 1), false) as column_owns
from pg_catalog.pg_depend dp
join pg_catalog.pg_attrdef ad on ad.oid = dp.objid
join pg_catalog.pg_class s on s.oid = dp.refobjid and s.relkind = 'S'
join pg_catalog.pg_namespace sn on sn.oid = s.relnamespace
left join pg_catalog.pg_sequence ps on ps.seqrelid = s.oid
where dp.classid = cast('pg_catalog.pg_attrdef' as pg_catalog.regclass)
and dp.refclassid = cast('pg_catalog.pg_class' as pg_catalog.regclass))sql";

constexpr const char* kSequencesOfOne = R"sql(
and ad.adrelid = cast(:RELOID as pg_catalog.oid))sql";

/// Key of a column: relation oid and column number.
std::uint64_t columnKey(std::int64_t relOid, std::int64_t attnum) {
    return (static_cast<std::uint64_t>(relOid) << 16) ^ static_cast<std::uint64_t>(attnum & 0xffff);
}

/// The sequence a default draws from.
struct DefaultSequence {
    std::int64_t oid = 0;
    std::int64_t type = 0;
    std::string schema;
    std::string name;
    bool serialSettings = false;
    bool columnOwns = false;
};

/// A column read, waiting for its place in the owner's list.
struct ReadColumn {
    structure::TDbObj* owner = nullptr;
    std::int64_t relOid = 0;
    int attnum = 0;
    std::int64_t type = 0;
    std::unique_ptr<structure::TFldData> fld;
};

/// The relation oid as the catalog holds it (an unsigned 32-bit number).
long long relOidKey(long long relOid) {
    return relOid < 0 ? relOid + 4294967296LL : relOid;
}

} // namespace

void TPGDBExtract::ExtractFields(structure::TDbObj* owner, long long relOid) {
    const long long key = relOidKey(relOid);
    readFields({{key, owner}}, {}, key);
}

void TPGDBExtract::ExtractFields(const FieldOwners& owners, const std::string& relKinds) {
    readFields(owners, relKinds, 0);
}

void TPGDBExtract::readFields(const FieldOwners& owners, const std::string& relKinds, long long relOid) {
    if (owners.empty()) return;
    const auto version = ConfiguredVersion();
    const bool atLeast10 = version >= TPGSQLServerVersionType::st_PostgreSQL_10x;
    const bool atLeast12 = version >= TPGSQLServerVersionType::st_PostgreSQL_12x;
    std::unique_ptr<structure::TDBCQuery> q = fConnection->CreateQuery();
    // The statement for all relations, or with @p oneFilter for the one relation.
    const auto open = [&](const char* statement, const char* oneFilter, const char* kindsFilter) {
        q->SQL().SetText(std::string(statement) + (relOid != 0 ? oneFilter : kindsFilter));
        if (relOid != 0)
            q->ParamByName("RELOID").SetAsLargeInt(relOid);
        else if (*kindsFilter)
            q->ParamByName("RELKINDS").SetAsString(relKinds);
        q->Open();
    };
    const auto close = [&q] {
        q->Close();
        q->SQL().Clear();
    };

    std::vector<ReadColumn> columns;
    // Columns with a default (not a generation expression): only they may draw from a sequence.
    bool anyDefault = false;
    open(kColumnsSelect, kColumnsOfOne, kColumnsOfKinds);
    {
        structure::TDBCField& rel = q->FieldByName("REL_OID");
        structure::TDBCField& num = q->FieldByName("ATTNUM");
        structure::TDBCField& name = q->FieldByName("ATTNAME");
        structure::TDBCField& notNull = q->FieldByName("ATTNOTNULL");
        structure::TDBCField& typmod = q->FieldByName("ATTTYPMOD");
        structure::TDBCField& identity = q->FieldByName("ATTIDENTITY");
        structure::TDBCField& generated = q->FieldByName("ATTGENERATED");
        structure::TDBCField& inhCount = q->FieldByName("ATTINHCOUNT");
        structure::TDBCField& isLocal = q->FieldByName("ATTISLOCAL");
        structure::TDBCField& dataType = q->FieldByName("DATA_TYPE");
        structure::TDBCField& typeText = q->FieldByName("TYPE_TEXT");
        structure::TDBCField& lengthType = q->FieldByName("LENGTH_TYPE");
        structure::TDBCField& adsrc = q->FieldByName("ADSRC");
        structure::TDBCField& collation = q->FieldByName("ATT_COLLATION");
        structure::TDBCField& attType = q->FieldByName("ATT_TYPE");
        for (; !q->Eof(); q->Next()) {
            const std::int64_t relId = rel.AsLargeInt();
            const auto ownerIt = owners.find(relId);
            if (ownerIt == owners.end()) continue;
            structure::TDbObj* owner = ownerIt->second;

            auto fld = std::make_unique<structure::TFldData>(owner->Objs(), owner);
            fld->OwnName = owner->ObjName();
            fld->SetObjName(name.AsString());
            fld->Nullable = !notNull.AsBoolean();
            fld->TypeText = typeText.AsString();
            fld->InhCount = inhCount.AsInteger();
            fld->IsLocal = isLocal.AsBoolean();
            if (atLeast10) fld->AttIdentity = firstChar(identity.AsString());
            if (atLeast12) fld->AttGenerated = firstChar(generated.AsString());

            const std::string expr = trimServerText(adsrc.AsString());
            if (fld->AttGenerated != '\0') {
                // A generated column's expression lives in pg_attrdef too; it is no default.
                fld->SetBody(expr);
            } else {
                fld->SetDefValue(columnDefaultForm(expr));
                anyDefault = anyDefault || !fld->DefValue().empty();
            }

            const std::int64_t lengthOid = lengthType.AsLargeInt();
            const int mod = typmod.AsInteger();
            ApplyTypeMapping(*fld, dataType.AsString(), typeCharLength(lengthOid, mod),
                             typeNumericPrecision(lengthOid, mod), typeNumericScale(lengthOid, mod),
                             fld->TypeText);
            // Only a table column's collation is compared and written; a view column's follows
            // from its query.
            if (dynamic_cast<structure::TTblData*>(owner)) fld->SetCollation(collation.AsString());
            columns.push_back(
                ReadColumn{owner, relId, num.AsInteger(), attType.AsLargeInt(), std::move(fld)});
        }
    }
    close();

    std::unordered_map<std::uint64_t, std::string> comments;
    open(kColumnComments, kCommentsOfOne, "");
    {
        structure::TDBCField& rel = q->FieldByName("REL_OID");
        structure::TDBCField& num = q->FieldByName("ATTNUM");
        structure::TDBCField& text = q->FieldByName("DESCRIPTION");
        for (; !q->Eof(); q->Next())
            if (owners.contains(rel.AsLargeInt()))
                comments.emplace(columnKey(rel.AsLargeInt(), num.AsLargeInt()), text.AsString());
    }
    close();

    std::unordered_map<std::uint64_t, DefaultSequence> sequences;
    if (anyDefault) {
        open(kDefaultSequences, kSequencesOfOne, "");
        structure::TDBCField& rel = q->FieldByName("REL_OID");
        structure::TDBCField& num = q->FieldByName("ATTNUM");
        structure::TDBCField& oid = q->FieldByName("SEQ_OID");
        structure::TDBCField& type = q->FieldByName("SEQ_TYPE");
        structure::TDBCField& schema = q->FieldByName("SEQ_SCHEMA");
        structure::TDBCField& name = q->FieldByName("SEQ_NAME");
        structure::TDBCField& serial = q->FieldByName("SERIAL_SETTINGS");
        structure::TDBCField& owns = q->FieldByName("COLUMN_OWNS");
        for (; !q->Eof(); q->Next()) {
            if (!owners.contains(rel.AsLargeInt())) continue;
            const std::int64_t seqOid = oid.AsLargeInt();
            const auto [it, added] = sequences.try_emplace(columnKey(rel.AsLargeInt(), num.AsLargeInt()));
            if (!added && it->second.oid <= seqOid) continue;
            it->second = DefaultSequence{seqOid,          type.AsLargeInt(),  schema.AsString(),
                                         name.AsString(), serial.AsBoolean(), owns.AsBoolean()};
        }
        close();
    }

    for (ReadColumn& c : columns) {
        structure::TFldData& fld = *c.fld;
        const std::uint64_t key = columnKey(c.relOid, c.attnum);
        if (const auto it = comments.find(key); it != comments.end()) fld.SetDescription(it->second);

        const auto seqIt = sequences.find(key);
        const DefaultSequence* seq = seqIt == sequences.end() ? nullptr : &seqIt->second;
        // Only a default drawing from the column's own sequence makes a serial column: the
        // column owns it and it has the settings serial gives (the column's type and the
        // defaults). A column drawing from another sequence keeps type and default and is
        // linked to that sequence.
        const bool seqOwned =
            seq && seq->columnOwns && (!atLeast10 || (seq->serialSettings && seq->type == c.type));
        const bool integral =
            fld.FieldType == TDBFieldType::iftInteger || fld.FieldType == TDBFieldType::iftBigInt;
        // The name serial gives, in the table's schema (an owner read without its schema takes
        // the sequence's).
        const bool serialName =
            seq && seq->name == structure::pgOwnedSequenceName(c.owner->ObjName(), fld.ObjName()) &&
            (c.owner->Schema().empty() || seq->schema == c.owner->Schema());
        if (integral && seqOwned && serialName && startsWithNextval(fld.DefValue())) {
            fld.FieldType = fld.FieldType == TDBFieldType::iftInteger ? TDBFieldType::iftSerial
                                                                      : TDBFieldType::iftBigSerial;
            fld.SetDefValue("");
        } else if (!fld.DefValue().empty() && seq) {
            fld.SetDefSequence(seq->schema, seq->name);
        }
    }

    // Each owner's columns in column order (owner and column number identify a row).
    std::sort(columns.begin(), columns.end(), [](const ReadColumn& a, const ReadColumn& b) {
        return a.owner != b.owner ? std::less<>()(a.owner, b.owner) : a.attnum < b.attnum;
    });
    for (ReadColumn& c : columns)
        appendField(c.owner, std::move(c.fld));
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
    const bool atLeast10 = version >= TPGSQLServerVersionType::st_PostgreSQL_10x;
    // Persistence and storage parameters: what recreating the table needs beyond its columns;
    // partitioning: the key of a partitioned table, the bound of a partition.
    fQ->SQL().SetText(std::string(R"sql(select n.nspname as schemaname, c.relname as tablename,
pg_catalog.pg_get_userbyid(c.relowner) as tableowner, cast(c.oid as bigint) as rel_oid, c.relkind,
(select d.description from pg_catalog.pg_description d where d.objoid = c.oid
  and d.classoid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and d.objsubid = 0) as description,
c.relpersistence, pg_catalog.array_to_string(c.reloptions, ', ') as reloptions,
case when c.relkind = 'p' then pg_catalog.pg_get_partkeydef(c.oid) end as partkey,
case when c.relispartition then pg_catalog.pg_get_expr(c.relpartbound, c.oid) end as partbound
)sql") + OwnerSelect() +
                      R"sql(
from pg_catalog.pg_class c
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
)sql" + OwnerJoin("c.relowner") +
                      R"sql(
where c.relkind in ('r', 'p')
and n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')
and left(n.nspname, 6)<>'pldbg_'
and left(n.nspname, 8)<>'plpgsql_'
)sql" + NotExtensionMember("pg_class", "c.oid"));

    RunGuardedReader(fQ->SQL().Text(), [&] {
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

        // The tables first, then the columns of all of them, then the tables are filed.
        std::vector<std::unique_ptr<structure::TTblData>> tables;
        FieldOwners owners;
        fQ->Open();
        structure::TDBCField& name = fQ->FieldByName("TABLENAME");
        structure::TDBCField& owner = fQ->FieldByName("TABLEOWNER");
        structure::TDBCField& schema = fQ->FieldByName("SCHEMANAME");
        structure::TDBCField& description = fQ->FieldByName("DESCRIPTION");
        structure::TDBCField& relOid = fQ->FieldByName("REL_OID");
        structure::TDBCField& relKind = fQ->FieldByName("RELKIND");
        structure::TDBCField& persistence = fQ->FieldByName("RELPERSISTENCE");
        structure::TDBCField& options = fQ->FieldByName("RELOPTIONS");
        structure::TDBCField& partKey = fQ->FieldByName("PARTKEY");
        structure::TDBCField& partBound = fQ->FieldByName("PARTBOUND");
        structure::TDBCField* role = IsPgAuthid || IsPgShadow ? &fQ->FieldByName("ROLNAME") : nullptr;
        for (; !fQ->Eof(); fQ->Next()) {
            const char kind = firstChar(relKind.AsString());
            // Partitioned tables came with version 10.
            if (!atLeast10 && kind != 'r') continue;
            auto tbl = std::make_unique<structure::TTblData>(fStructure->Objs());
            tbl->SetObjName(name.AsString());
            tbl->OwnUser = role ? role->AsString() : owner.AsString();
            tbl->SetSchema(schema.AsString());
            tbl->SetDescription(description.AsString());
            tbl->RelPersistence = firstChar(persistence.AsString());
            tbl->RelOptions = options.AsString();
            const long long oid = relOid.AsLargeInt();
            if (atLeast10) {
                tbl->RelKind = kind;
                tbl->PartitionKey = partKey.AsString();
                tbl->PartitionOf = partBound.AsString();
                tbl->Parents = take(parents.parents, oid);
                tbl->InheritedConstraints = take(parents.constraints, oid);
                tbl->InheritedIndexes = take(parents.indexes, oid);
            }
            owners.emplace(oid, tbl.get());
            tables.push_back(std::move(tbl));
        }
        fQ->Close();
        ExtractFields(owners, "{r,p}");

        for (auto& tbl : tables) {
            LogObject(tbl->ObjFullName());
            fStructure->Objs()->AddObj(std::move(tbl));
            PumpMessages();
            if (StopRequested()) break;
        }
    });
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
