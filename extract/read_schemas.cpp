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
    // leaves in place remains in it (older servers: none listed).
    const bool listMembers = ConfiguredVersion() >= structure::TPGSQLServerVersionType::st_PostgreSQL_10x;
    // Relations (most members) are named from pg_class with the type text the server's object
    // address gives them; members of other catalogs through the object address itself. The
    // order is the server's: type, then the name array, in the database's collation.
    const char* const memberList = listMembers ? R"sql(
, (select pg_catalog.string_agg(m.type || E'\t' || m.name, E'\n' order by m.type, m.names)
   from (select case c.relkind when 'r' then 'table' when 'p' then 'table' when 'i' then 'index'
         when 'I' then 'index' when 'S' then 'sequence' when 't' then 'toast table'
         when 'v' then 'view' when 'm' then 'materialized view' when 'c' then 'composite type'
         when 'f' then 'foreign table' else 'relation' end collate pg_catalog."default" as type,
       cast(c.relname as text) collate pg_catalog."default" as name,
       array[cast(ns.nspname as text), cast(c.relname as text)] collate pg_catalog."default" as names
     from pg_catalog.pg_depend dp
     join pg_catalog.pg_class c on c.oid = dp.objid
     where dp.refclassid = cast('pg_catalog.pg_namespace' as pg_catalog.regclass)
       and dp.refobjid = ns.oid and dp.deptype = 'n'
       and dp.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and dp.objsubid = 0
     union all
     select io.type, io.object_names[pg_catalog.cardinality(io.object_names)], io.object_names
     from pg_catalog.pg_depend dp, lateral pg_catalog.pg_identify_object_as_address(
       dp.classid, dp.objid, dp.objsubid) io
     where dp.refclassid = cast('pg_catalog.pg_namespace' as pg_catalog.regclass)
       and dp.refobjid = ns.oid and dp.deptype = 'n'
       and (dp.classid <> cast('pg_catalog.pg_class' as pg_catalog.regclass) or dp.objsubid <> 0)) m)
  as members)sql"
                                               : "\n, cast(null as text) as members";
    AddLines(fQ->SQL(), std::string("select ns.nspname, ns, ns.nspowner, d.description") + memberList +
                            (hasOwners ? "\n" + OwnerSelect() : std::string()) + R"sql(
from pg_catalog.pg_namespace ns
left join pg_catalog.pg_description d on d.objoid = ns.oid
  and d.classoid = cast('pg_catalog.pg_namespace' as pg_catalog.regclass) and d.objsubid = 0)sql" +
                            (hasOwners ? "\n" + OwnerJoin("ns.nspowner") : std::string()) + "\n" +
                            SchemaFilter("ns.nspname", "where ") + "\n" +
                            NotExtensionMember("pg_namespace", "ns.oid") +
                            "\nand left(ns.nspname, 8)<>'pg_toast'");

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
