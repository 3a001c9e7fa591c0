// Catalog step: schemas (always read, whatever the kinds).

#include <memory>
#include <sstream>
#include <string>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/sch_data.h"

namespace qav::extract {
void TPGDBExtract::ExtractSchemas() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    // The objects in the schema, so that a schema is dropped only when nothing the comparison
    // leaves in place remains in it (older servers: none listed): kind and name as
    // pg_identify_object_as_address gives them, which for relations, the bulk of them, the
    // statement spells out itself.
    const bool listMembers = ConfiguredVersion() >= structure::TPGSQLServerVersionType::st_PostgreSQL_10x;
    const std::string memberList = !listMembers ? std::string("cast(null as text) as members") : R"sql(
(select pg_catalog.string_agg(x.type || E'\t' || x.names[pg_catalog.cardinality(x.names)], E'\n'
   order by x.type, x.names)
 from pg_catalog.pg_depend dp
 left join pg_catalog.pg_class c on dp.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass)
   and c.oid = dp.objid and dp.objsubid = 0
 left join lateral (select i.type, i.object_names from pg_catalog.pg_identify_object_as_address(
   dp.classid, dp.objid, dp.objsubid) i where c.oid is null) io on true
 cross join lateral (select case when c.oid is null then io.type
     else case c.relkind when 'r' then 'table' when 'p' then 'table' when 'i' then 'index'
       when 'I' then 'index' when 'S' then 'sequence' when 't' then 'toast table' when 'v' then 'view'
       when 'm' then 'materialized view' when 'c' then 'composite type' when 'f' then 'foreign table' end
     end as type,
   case when c.oid is null then io.object_names
     else array[ns.nspname::text, c.relname::text] end as names) x
 where dp.refclassid = cast('pg_catalog.pg_namespace' as pg_catalog.regclass)
   and dp.refobjid = ns.oid and dp.deptype = 'n') as members)sql";
    fQ->SQL().SetText("select ns.nspname, d.description, " + memberList + "\n" +
                      (hasOwners ? OwnerSelect() + "\n" : std::string()) +
                      R"sql(from pg_catalog.pg_namespace ns
left join pg_catalog.pg_description d on d.objoid = ns.oid
  and d.classoid = cast('pg_catalog.pg_namespace' as pg_catalog.regclass)
)sql" + (hasOwners ? OwnerJoin("ns.nspowner") + "\n" : std::string()) +
                      SchemaFilter("ns.nspname", "where ") + "\n" +
                      NotExtensionMember("pg_namespace", "ns.oid") + "\nand left(ns.nspname, 8)<>'pg_toast'");

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        // The base constructor: a schema's kind stays dboUnknown.
        auto sch = std::make_unique<structure::TSchData>(objs);
        sch->SetObjName(fQ->FieldByName("NSPNAME").AsString());
        sch->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        if (hasOwners) sch->OwnUser = fQ->FieldByName("ROLNAME").AsString();
        std::istringstream members(fQ->FieldByName("MEMBERS").AsString());
        for (std::string line; std::getline(members, line);)
            if (!line.empty()) sch->Members.push_back(line);
        objs->AddObj(std::move(sch));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
