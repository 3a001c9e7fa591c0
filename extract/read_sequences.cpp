// Catalog step for sequences.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/gnr_data.h"
#include "structure/options.h"

namespace qav::extract {

namespace {

constexpr const char* kNoMaxValue = "9223372036854775807";

/// Start, increment, minimum and maximum as text and as 64-bit numbers; the minimum and the
/// maximum are kept as text only when they differ from 1 and from the bigint maximum.
void setRange(structure::TGnrData& gnr, std::int64_t start, std::int64_t increment, std::int64_t minValue,
              std::int64_t maxValue) {
    gnr.StartValue = start;
    gnr.StartWith = std::to_string(start);
    gnr.IncrementValue = increment;
    gnr.IncrementBy = std::to_string(increment);
    gnr.MinValueNum = minValue;
    const std::string minText = std::to_string(minValue);
    if (minText != "1") gnr.MinValue = minText;
    gnr.MaxValueNum = maxValue;
    const std::string maxText = std::to_string(maxValue);
    if (maxText != kNoMaxValue) gnr.SetMaxValue(maxText);
}

} // namespace

void TPGDBExtract::ExtractSequences() {
    // Up to 9.x the settings live in each sequence's own relation, read through pg_sequences
    // after the loop; later servers keep them in pg_sequence.
    const bool settingsInCatalog = ConfiguredVersion() > structure::TPGSQLServerVersionType::st_PostgreSQL_9x;

    // The column the sequence belongs to (OWNED BY), if any. An identity column's sequence
    // belongs to its column: it is created and dropped with the column and cannot be created
    // or dropped on its own.
    const std::string settings = settingsInCatalog ? R"sql(
s.seqstart, s.seqincrement, s.seqmax, s.seqmin, s.seqcache, s.seqcycle,
pg_catalog.format_type(s.seqtypid, null) as seqtype,)sql"
                                                   : "";
    fQ->SQL().SetText("select n.nspname as schemaname, c.relname as seqname," + settings + R"sql(
pg_catalog.pg_get_userbyid(c.relowner) as seqowner,
ow.own_schema, ow.own_table, ow.own_column
from pg_catalog.pg_class c
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
left join lateral (select tn.nspname as own_schema, t.relname as own_table,
    a.attname as own_column from pg_catalog.pg_depend d
    join pg_catalog.pg_class t on t.oid = d.refobjid
    join pg_catalog.pg_namespace tn on tn.oid = t.relnamespace
    join pg_catalog.pg_attribute a on a.attrelid = t.oid and a.attnum = d.refobjsubid
    where d.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and d.objid = c.oid
    and d.refclassid = cast('pg_catalog.pg_class' as pg_catalog.regclass)
    and d.refobjsubid > 0 and d.deptype = 'a' limit 1) ow on true
)sql" + (settingsInCatalog ? "left join pg_catalog.pg_sequence s on s.seqrelid = c.oid\n" : "") +
                      R"sql(where c.relkind = 'S'
and n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')
and left(n.nspname, 6)<>'pldbg_'
and left(n.nspname, 8)<>'plpgsql_'
and not exists (select 1 from pg_catalog.pg_depend dp
    where dp.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass)
    and dp.objid = c.oid and dp.deptype = 'i')
)sql" + NotExtensionMember("pg_class", "c.oid"));
    fQ->Open();

    std::vector<structure::TGnrData*> filed;
    structure::TDBCField& name = fQ->FieldByName("SEQNAME");
    structure::TDBCField& owner = fQ->FieldByName("SEQOWNER");
    structure::TDBCField& schema = fQ->FieldByName("SCHEMANAME");
    structure::TDBCField& ownSchema = fQ->FieldByName("OWN_SCHEMA");
    structure::TDBCField& ownTable = fQ->FieldByName("OWN_TABLE");
    structure::TDBCField& ownColumn = fQ->FieldByName("OWN_COLUMN");
    for (; !fQ->Eof(); fQ->Next()) {
        auto gnr = std::make_unique<structure::TGnrData>(fStructure->Objs());
        gnr->SetObjName(name.AsString());
        gnr->OwnUser = owner.AsString();
        gnr->SetSchema(schema.AsString());
        gnr->OwnerSchema = ownSchema.AsString();
        gnr->OwnerTable = ownTable.AsString();
        gnr->OwnerColumn = ownColumn.AsString();
        if (settingsInCatalog) {
            setRange(*gnr, fQ->FieldByName("SEQSTART").AsLargeInt(),
                     fQ->FieldByName("SEQINCREMENT").AsLargeInt(), fQ->FieldByName("SEQMIN").AsLargeInt(),
                     fQ->FieldByName("SEQMAX").AsLargeInt());
            gnr->Cycle = fQ->FieldByName("SEQCYCLE").AsBoolean();
            // The catalog's cache size, so that a created sequence keeps it and a changed one is seen.
            gnr->CacheValue = fQ->FieldByName("SEQCACHE").AsLargeInt();
            gnr->SetCache(std::to_string(gnr->CacheValue));
            gnr->SeqTypeText = fQ->FieldByName("SEQTYPE").AsString();
        }

        const std::string designation = gnr->ObjFullName();
        auto* kept = static_cast<structure::TGnrData*>(fStructure->Objs()->AddObj(std::move(gnr)));
        if (kept) filed.push_back(kept);
        LogObject(designation);
        PumpMessages();
        if (StopRequested()) break;
    }
    fQ->Close();
    fQ->SQL().Clear();

    if (settingsInCatalog || StopRequested()) return;

    // Older servers: complete each kept sequence from its own row of pg_sequences.
    for (structure::TGnrData* gnr : filed) {
        fQ->SQL().SetText(
            "select * from pg_catalog.pg_sequences where schemaname=:SCHEMANAME and sequencename=:SEQNAME");
        fQ->ParamByName("SCHEMANAME").SetAsString(gnr->Schema());
        fQ->ParamByName("SEQNAME").SetAsString(gnr->ObjName());
        fQ->Open();
        if (!fQ->Eof()) {
            setRange(*gnr, fQ->FieldByName("START_VALUE").AsLargeInt(),
                     fQ->FieldByName("INCREMENT_BY").AsLargeInt(), fQ->FieldByName("MIN_VALUE").AsLargeInt(),
                     fQ->FieldByName("MAX_VALUE").AsLargeInt());
            gnr->Cycle = fQ->FieldByName("CYCLE").AsBoolean();
            gnr->CacheValue = fQ->FieldByName("CACHE_SIZE").AsLargeInt();
            gnr->SetCache(std::to_string(gnr->CacheValue));
        }
        fQ->Close();
        fQ->SQL().Clear();
    }
}

} // namespace qav::extract
