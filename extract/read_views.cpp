// Catalog step for views and materialized views, and their columns.

#include <memory>
#include <string>

#include "extract/pg_expr_forms.h"
#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/viw_data.h"

namespace qav::extract {

void TPGDBExtract::ExtractViews() {
    auto& sql = fQ->SQL();
    sql.Add(" SELECT n.nspname AS schemaname, c.relname AS tablename,");
    sql.Add("        pg_get_userbyid(c.relowner) AS tableowner,");
    sql.Add("        t.spcname AS \"tablespace\",");
    sql.Add("        " + DescriptionSelect("c.oid", PGClassOID) + ",");
    sql.Add("        cast(c.oid as integer) as oid, pg_catalog.pg_get_viewdef(c.oid) as view_def,");
    sql.Add("        c.relkind = 'm' as materialized, c.relispopulated as populated");
    if (const std::string line = OwnerSelect(); !line.empty()) sql.Add(line);
    // WITH CHECK OPTION and the other view options are not part of the view's query text.
    sql.Add(", (select substr(o, 14) from pg_catalog.unnest(c.reloptions) o");
    sql.Add("    where o like 'check\\_option=%' limit 1) as check_option");
    sql.Add(", (select pg_catalog.string_agg(o, ', ') from pg_catalog.unnest(c.reloptions) o");
    sql.Add("    where o not like 'check\\_option=%') as view_options");
    sql.Add("   FROM pg_catalog.pg_class c");
    sql.Add("   LEFT JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace");
    sql.Add("   LEFT JOIN pg_catalog.pg_tablespace t ON t.oid = c.reltablespace");
    if (const std::string line = OwnerJoin("c.relowner"); !line.empty()) sql.Add(line);
    sql.Add("  WHERE c.relkind in ('v', 'm')");
    sql.Add("  AND n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')");
    sql.Add("and left(n.nspname, 6)<>'pldbg_'");
    sql.Add("and left(n.nspname, 8)<>'plpgsql_'");
    sql.Add(NotExtensionMember("pg_class", "c.oid"));
    ReadAllFields('v');
    fQ->Open();

    while (!fQ->Eof()) {
        auto viw = std::make_unique<structure::TViwData>(fStructure->Objs());
        viw->SetObjName(fQ->FieldByName("TABLENAME").AsString());
        viw->OwnUser = fQ->FieldByName("TABLEOWNER").AsString();
        if (IsPgAuthid || IsPgShadow) viw->OwnUser = fQ->FieldByName("ROLNAME").AsString();
        viw->SetSchema(fQ->FieldByName("SCHEMANAME").AsString());
        // The whole text as the server returns it: the parser may read less of it for links,
        // but the body itself is what a later CREATE VIEW writes.
        viw->SetBody(viewBodyForm(fQ->FieldByName("VIEW_DEF").AsString()));
        viw->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        viw->CheckOption = fQ->FieldByName("CHECK_OPTION").AsString();
        viw->RelOptions = fQ->FieldByName("VIEW_OPTIONS").AsString();
        viw->Materialized = fQ->FieldByName("MATERIALIZED").AsBoolean();
        viw->WithData = fQ->FieldByName("POPULATED").AsBoolean();

        ExtractFields(viw.get(), fQ->FieldByName("OID").AsInteger());

        LogObject(viw->ObjFullName());
        fStructure->Objs()->AddObj(std::move(viw));
        PumpMessages();
        if (StopRequested()) break;
        fQ->Next();
    }
    ForgetFields();
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
