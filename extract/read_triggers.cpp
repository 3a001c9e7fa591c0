// Catalog step for triggers: their definition as the server prints it and their firing state.
// Internal triggers (those of foreign keys), the copies a partition gets from its parent's
// trigger and the triggers of extension tables are left out.

#include <memory>
#include <string>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/trg_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/objs.h"

namespace qav::extract {

namespace {

constexpr const char* kTriggers = R"sql(select n.nspname, c.relname, c.relkind, t.tgname, t.tgenabled,
  pg_catalog.pg_get_triggerdef(t.oid, false) as def
from pg_catalog.pg_trigger t
join pg_catalog.pg_class c on c.oid = t.tgrelid
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
where not t.tgisinternal and t.tgparentid = 0
and not exists (select 1 from pg_catalog.pg_depend e
  where e.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and e.objid = c.oid and e.deptype = 'e'))sql";

} // namespace

void TPGDBExtract::ExtractTriggers() {
    auto& sql = fQ->SQL();
    AddLines(sql, kTriggers);
    AddLines(sql, SchemaFilter("n.nspname"));
    fQ->Open();
    auto* objs = dynamic_cast<structure::TObjs*>(fStructure->Objs());
    while (!fQ->Eof()) {
        auto trg = std::make_unique<structure::TTrgData>(objs);
        trg->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        trg->TblName = fQ->FieldByName("RELNAME").AsString();
        trg->SetObjName(fQ->FieldByName("TGNAME").AsString());
        const std::string enabled = fQ->FieldByName("TGENABLED").AsString();
        trg->Enabled = enabled.empty() ? 'O' : enabled.front();
        trg->OnView = fQ->FieldByName("RELKIND").AsString() == "v";
        trg->ServerDef = fQ->FieldByName("DEF").AsString();
        LogObject(trg->ObjKeyDef());
        structure::TDbObj* filed = objs->AddObj(std::move(trg));
        // A view made again loses its triggers: the view's drop step drops them first, so that
        // the trigger step makes them again.
        if (filed && objs) {
            if (auto* viw =
                    objs->GetView(filed->Schema() + "." + static_cast<structure::TTrgData*>(filed)->TblName))
                objs->LinkDepend(filed, viw, {}, 0, 0);
        }
        PumpMessages();
        if (StopRequested()) break;
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
