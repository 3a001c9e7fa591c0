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
    auto& sql = fQ->SQL();
    sql.Add("select ns.nspname, ns, ns.nspowner, d.description");
    if (hasOwners) sql.Add(OwnerSelect());
    sql.Add("from pg_catalog.pg_namespace ns");
    sql.Add("left join pg_catalog.pg_description d on d.objoid = ns.oid and d.classoid = " +
            std::to_string(PGNamespaceOID));
    if (hasOwners) sql.Add("   " + OwnerJoin("ns.nspowner"));
    AddLines(sql, SchemaFilter("ns.nspname", "where "));
    sql.Add(NotExtensionMember("pg_namespace", "ns.oid"));
    sql.Add("and left(ns.nspname, 8)<>'pg_toast'");

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        // The base constructor: a schema's kind stays dboUnknown.
        auto sch = std::make_unique<structure::TSchData>(objs);
        sch->SetObjName(fQ->FieldByName("NSPNAME").AsString());
        sch->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        if (hasOwners) sch->OwnUser = fQ->FieldByName("ROLNAME").AsString();
        objs->AddObj(std::move(sch));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
