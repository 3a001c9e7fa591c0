// Catalog step: character-set conversions.

#include <memory>
#include <string>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/cnv_data.h"

namespace qav::extract {
// Runs one query over pg_conversion, joined to the conversion's schema, its conversion function
// with that function's schema, and its comment, then adds one TCnvData per row to the structure's
// object list. The left join on pg_description with objsubid 0 keeps conversions that have no
// comment.
void TPGDBExtract::ExtractConversions() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    AddLines(fQ->SQL(), std::string(R"sql(select t.conname, s.nspname, t.condefault,
t.conproc, d.description, p.proname as conproname, ps.nspname as conpronsp,
pg_catalog.pg_encoding_to_char(t.conforencoding) as forencoding,
pg_catalog.pg_encoding_to_char(t.contoencoding) as toencoding)sql") +
                            (hasOwners ? "\n" + OwnerSelect() : std::string()) + R"sql(
from pg_catalog.pg_conversion t
join pg_catalog.pg_namespace s on s.oid = t.connamespace
join pg_catalog.pg_proc p on p.oid = t.conproc
join pg_catalog.pg_namespace ps on ps.oid = p.pronamespace
left join pg_catalog.pg_description d on d.objoid = t.oid
  and d.classoid = cast('pg_catalog.pg_conversion' as pg_catalog.regclass) and d.objsubid = 0)sql" +
                            (hasOwners ? "\n" + OwnerJoin("t.conowner") : std::string()) + "\n" +
                            SchemaFilter("s.nspname", "where ") + "\n" +
                            NotExtensionMember("pg_conversion", "t.oid"));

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
        // cnv is moved into the object list here and must not be touched after this line.
        objs->AddObj(std::move(cnv));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    // Leaves the shared query's text empty, so the next catalog step that appends lines to it
    // starts from nothing.
    fQ->SQL().Clear();
}

} // namespace qav::extract
