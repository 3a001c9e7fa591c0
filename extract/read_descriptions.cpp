// Catalog step: comments of views, sequences, indexes, constraints, domains and types, given to
// the objects the other steps read (tables, columns and schemas read their own).

#include <string>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/idx_data.h"

namespace qav::extract {

namespace {

/// The object of @p list in @p schema named @p name (for indexes and constraints, also on
/// @p table), or null.
structure::TDbObj* findObject(const structure::TObjList& list, const std::string& schema, const std::string& table,
                              const std::string& name) {
    for (int i = 0; i < list.Count(); ++i) {
        structure::TDbObj* obj = list.Objects(i);
        if (obj->Schema() != schema) continue;
        if (auto* idx = dynamic_cast<structure::TIdxData*>(obj)) {
            if (idx->ObjName() == name && idx->TblName == table) return obj;
        } else if (auto* ctr = dynamic_cast<structure::TCtrData*>(obj)) {
            const std::string& own = ctr->ObjName().empty() ? ctr->SysName : ctr->ObjName();
            if (own == name && ctr->TblName() == table) return obj;
        } else if (obj->ObjName() == name) {
            return obj;
        }
    }
    return nullptr;
}

} // namespace

void TPGDBExtract::ExtractDescriptions() {
    AddLines(fQ->SQL(), R"sql(select x.kind, x.nspname, x.tblname, x.objname, d.description
from (select c.oid, 'pg_catalog.pg_class'::regclass as classoid,
             case c.relkind when 'S' then 'S' when 'i' then 'i' else 'v' end as kind,
             n.nspname, coalesce(t.relname, '') as tblname, c.relname as objname
      from pg_catalog.pg_class c
      join pg_catalog.pg_namespace n on n.oid = c.relnamespace
      left join pg_catalog.pg_index i on i.indexrelid = c.oid
      left join pg_catalog.pg_class t on t.oid = i.indrelid
      where c.relkind in ('v', 'm', 'S', 'i')
      union all
      select k.oid, 'pg_catalog.pg_constraint'::regclass, 'c', n.nspname, t.relname, k.conname
      from pg_catalog.pg_constraint k
      join pg_catalog.pg_class t on t.oid = k.conrelid
      join pg_catalog.pg_namespace n on n.oid = t.relnamespace
      union all
      select t.oid, 'pg_catalog.pg_type'::regclass, 'd', n.nspname, '', t.typname
      from pg_catalog.pg_type t
      join pg_catalog.pg_namespace n on n.oid = t.typnamespace
      where t.typtype in ('d', 'c', 'e')) x
join pg_catalog.pg_description d on d.objoid = x.oid and d.classoid = x.classoid and d.objsubid = 0
where true)sql");
    AddLines(fQ->SQL(), SchemaFilter("x.nspname"));

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        const std::string kind = fQ->FieldByName("KIND").AsString();
        const structure::TObjList& list = kind == "S"   ? objs->Gnr
                                          : kind == "i" ? objs->Idx
                                          : kind == "c" ? objs->Ctr
                                          : kind == "d" ? objs->Dmn
                                                        : objs->Viw;
        structure::TDbObj* obj =
            findObject(list, fQ->FieldByName("NSPNAME").AsString(), fQ->FieldByName("TBLNAME").AsString(),
                       fQ->FieldByName("OBJNAME").AsString());
        if (obj && obj->Description().empty()) obj->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
