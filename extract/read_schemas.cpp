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
    const char* const memberList = listMembers ? R"sql(
, (select pg_catalog.string_agg(io.type || E'\t' || io.object_names[pg_catalog.cardinality(
     io.object_names)], E'\n' order by io.type, io.object_names)
   from pg_catalog.pg_depend dp, lateral pg_catalog.pg_identify_object_as_address(
     dp.classid, dp.objid, dp.objsubid) io
   where dp.refclassid = cast('pg_catalog.pg_namespace' as pg_catalog.regclass)
     and dp.refobjid = ns.oid and dp.deptype = 'n') as members)sql"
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
