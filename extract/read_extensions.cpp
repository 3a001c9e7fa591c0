// Catalog step: extensions, each with the schema of its objects and its installed version.

#include <memory>
#include <string>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/ext_data.h"

namespace qav::extract {

void TPGDBExtract::ExtractExtensions() {
    auto& sql = fQ->SQL();
    // plpgsql comes with every database: it is no object of the application's.
    AddLines(sql, R"sql(select e.extname, n.nspname, e.extversion
from pg_catalog.pg_extension e
join pg_catalog.pg_namespace n on n.oid = e.extnamespace
where e.extname <> 'plpgsql'
order by e.extname)sql");
    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto ext = std::make_unique<structure::TExtData>(objs);
        ext->SetObjName(fQ->FieldByName("EXTNAME").AsString());
        ext->ExtSchema = fQ->FieldByName("NSPNAME").AsString();
        ext->Version = fQ->FieldByName("EXTVERSION").AsString();
        LogObject(ext->ObjName());
        objs->AddObj(std::move(ext));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
