// Catalog step: character-set conversions.

#include <memory>
#include <sstream>
#include <string>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/cnv_data.h"

namespace qav::extract {
void TPGDBExtract::ExtractConversions() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    auto& sql = fQ->SQL();
    sql.Add("select t.conname, s.nspname, t.condefault,");
    sql.Add("t.conproc, d.description, p.proname as conproname, ps.nspname as conpronsp,");
    sql.Add("pg_encoding_to_char(t.conforencoding) as forencoding,");
    sql.Add("pg_encoding_to_char(t.contoencoding) as toencoding");
    if (hasOwners) sql.Add(OwnerSelect());
    sql.Add("from pg_catalog.pg_conversion t");
    sql.Add("join pg_catalog.pg_namespace s on s.oid = t.connamespace");
    sql.Add("join pg_catalog.pg_proc p on p.oid = t.conproc");
    sql.Add("join pg_catalog.pg_namespace ps on ps.oid = p.pronamespace");
    sql.Add("left join pg_catalog.pg_description d on d.objoid = t.oid and d.classoid = " +
            std::to_string(PGConversionOID));
    if (hasOwners) sql.Add(OwnerJoin("t.conowner"));
    AddLines(sql, SchemaFilter("s.nspname", "where "));
    sql.Add(NotExtensionMember("pg_conversion", "t.oid"));

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto cnv = std::make_unique<structure::TCnvData>(objs);
        cnv->SetObjName(fQ->FieldByName("CONNAME").AsString());
        if (hasOwners) cnv->OwnUser = fQ->FieldByName("ROLNAME").AsString();
        cnv->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        cnv->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        cnv->DefConv = fQ->FieldByName("CONDEFAULT").AsBoolean();
        cnv->ConvFunc = fQ->FieldByName("CONPRONAME").AsString();
        // Built-in conversion functions live in pg_catalog, not in the conversion's schema.
        cnv->ConvFuncSchema = fQ->FieldByName("CONPRONSP").AsString();
        cnv->ForSource = fQ->FieldByName("FORENCODING").AsString();
        cnv->ToDest = fQ->FieldByName("TOENCODING").AsString();
        objs->AddObj(std::move(cnv));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
