// Catalog step for views and materialized views, and their columns.

#include <memory>
#include <string>
#include <vector>

#include "extract/pg_expr_forms.h"
#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/viw_data.h"

namespace qav::extract {

void TPGDBExtract::ExtractViews() {
    // WITH CHECK OPTION and the other view options are not part of the view's query text.
    fQ->SQL().SetText(std::string(R"sql(select n.nspname as schemaname, c.relname as tablename,
pg_catalog.pg_get_userbyid(c.relowner) as tableowner, cast(c.oid as bigint) as rel_oid,
(select d.description from pg_catalog.pg_description d where d.objoid = c.oid
  and d.classoid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and d.objsubid = 0) as description,
pg_catalog.pg_get_viewdef(c.oid) as view_def,
c.relkind = 'm' as materialized, c.relispopulated as populated,
(select substr(o, 14) from pg_catalog.unnest(c.reloptions) o
  where o like 'check\_option=%' limit 1) as check_option,
(select pg_catalog.string_agg(o, ', ') from pg_catalog.unnest(c.reloptions) o
  where o not like 'check\_option=%') as view_options
)sql") + OwnerSelect() +
                      R"sql(
from pg_catalog.pg_class c
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
)sql" + OwnerJoin("c.relowner") +
                      R"sql(
where c.relkind in ('v', 'm')
and n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')
and left(n.nspname, 6)<>'pldbg_'
and left(n.nspname, 8)<>'plpgsql_'
)sql" + NotExtensionMember("pg_class", "c.oid"));

    // The views first, then the columns of all of them, then the views are filed.
    std::vector<std::unique_ptr<structure::TViwData>> views;
    FieldOwners owners;
    fQ->Open();
    structure::TDBCField& name = fQ->FieldByName("TABLENAME");
    structure::TDBCField& owner = fQ->FieldByName("TABLEOWNER");
    structure::TDBCField& schema = fQ->FieldByName("SCHEMANAME");
    structure::TDBCField& relOid = fQ->FieldByName("REL_OID");
    structure::TDBCField& body = fQ->FieldByName("VIEW_DEF");
    structure::TDBCField& description = fQ->FieldByName("DESCRIPTION");
    structure::TDBCField& checkOption = fQ->FieldByName("CHECK_OPTION");
    structure::TDBCField& options = fQ->FieldByName("VIEW_OPTIONS");
    structure::TDBCField& materialized = fQ->FieldByName("MATERIALIZED");
    structure::TDBCField& populated = fQ->FieldByName("POPULATED");
    structure::TDBCField* role = IsPgAuthid || IsPgShadow ? &fQ->FieldByName("ROLNAME") : nullptr;
    for (; !fQ->Eof(); fQ->Next()) {
        auto viw = std::make_unique<structure::TViwData>(fStructure->Objs());
        viw->SetObjName(name.AsString());
        viw->OwnUser = role ? role->AsString() : owner.AsString();
        viw->SetSchema(schema.AsString());
        // The whole text as the server returns it: the parser may read less of it for links,
        // but the body itself is what a later CREATE VIEW writes.
        viw->SetBody(viewBodyForm(body.AsString()));
        viw->SetDescription(description.AsString());
        viw->CheckOption = checkOption.AsString();
        viw->RelOptions = options.AsString();
        viw->Materialized = materialized.AsBoolean();
        viw->WithData = populated.AsBoolean();
        owners.emplace(relOid.AsLargeInt(), viw.get());
        views.push_back(std::move(viw));
    }
    fQ->Close();
    fQ->SQL().Clear();
    ExtractFields(owners, "{v,m}");

    for (auto& viw : views) {
        LogObject(viw->ObjFullName());
        fStructure->Objs()->AddObj(std::move(viw));
        PumpMessages();
        if (StopRequested()) break;
    }
}

} // namespace qav::extract
