// Catalog step: comments of sequences, indexes, constraints and composite and enum types,
// given to the objects the other steps read (tables, columns, schemas, views and domains read
// their own).

#include <map>
#include <string>
#include <tuple>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/idx_data.h"

namespace qav::extract {

namespace {

/// Kind letter (as the query below writes it), schema, table (indexes and constraints) and name.
using ObjectKey = std::tuple<char, std::string, std::string, std::string>;

/// Every object the comments may belong to, by the key the query gives: one pass over the lists.
std::map<ObjectKey, structure::TDbObj*> commentableObjects(structure::TCustomObjs& objs) {
    std::map<ObjectKey, structure::TDbObj*> found;
    for (const auto& e : objs.Gnr)
        found.emplace(ObjectKey{'S', e.Obj->Schema(), {}, e.Obj->ObjName()}, e.Obj.get());
    for (const auto& e : objs.Dmn)
        found.emplace(ObjectKey{'t', e.Obj->Schema(), {}, e.Obj->ObjName()}, e.Obj.get());
    for (const auto& e : objs.Idx)
        if (auto* idx = dynamic_cast<structure::TIdxData*>(e.Obj.get()))
            found.emplace(ObjectKey{'i', idx->Schema(), idx->TblName, idx->ObjName()}, idx);
    for (const auto& e : objs.Ctr)
        if (auto* ctr = dynamic_cast<structure::TCtrData*>(e.Obj.get()))
            found.emplace(ObjectKey{'c', ctr->Schema(), ctr->TblName(),
                                    ctr->ObjName().empty() ? ctr->SysName : ctr->ObjName()},
                          ctr);
    return found;
}

} // namespace

void TPGDBExtract::ExtractDescriptions() {
    // From the comments to their objects: the comments are few, the objects many.
    fQ->SQL().SetText(R"sql(select x.kind, x.nspname, x.tblname, x.objname, x.description
from (select c.relkind::text as kind, n.nspname, coalesce(t.relname, '') as tblname, c.relname as objname,
             d.description
      from pg_catalog.pg_description d
      join pg_catalog.pg_class c on c.oid = d.objoid
      join pg_catalog.pg_namespace n on n.oid = c.relnamespace
      left join pg_catalog.pg_index i on i.indexrelid = c.oid
      left join pg_catalog.pg_class t on t.oid = i.indrelid
      where d.classoid = 'pg_catalog.pg_class'::regclass and d.objsubid = 0 and c.relkind in ('S', 'i')
      union all
      select 'c', n.nspname, t.relname, k.conname, d.description
      from pg_catalog.pg_description d
      join pg_catalog.pg_constraint k on k.oid = d.objoid
      join pg_catalog.pg_class t on t.oid = k.conrelid
      join pg_catalog.pg_namespace n on n.oid = t.relnamespace
      where d.classoid = 'pg_catalog.pg_constraint'::regclass and d.objsubid = 0
      union all
      select 't', n.nspname, '', t.typname, d.description
      from pg_catalog.pg_description d
      join pg_catalog.pg_type t on t.oid = d.objoid
      join pg_catalog.pg_namespace n on n.oid = t.typnamespace
      where d.classoid = 'pg_catalog.pg_type'::regclass and d.objsubid = 0 and t.typtype in ('c', 'e')) x
where true
)sql" + SchemaFilter("x.nspname"));

    fQ->Open();
    const auto objects = commentableObjects(*fStructure->Objs());
    while (!fQ->Eof()) {
        const std::string kind = fQ->FieldByName("KIND").AsString();
        const auto found = objects.find(
            ObjectKey{kind.empty() ? ' ' : kind.front(), fQ->FieldByName("NSPNAME").AsString(),
                      fQ->FieldByName("TBLNAME").AsString(), fQ->FieldByName("OBJNAME").AsString()});
        if (found != objects.end()) found->second->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
