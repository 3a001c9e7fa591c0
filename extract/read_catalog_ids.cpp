// The first reading of an extraction: the object identifiers of the catalog tables (used as classoid when
// comments are looked up) and which catalogs and columns this server has.

#include <string>

#include "extract/pg_extract.h"
#include "structure/dbc_connection.h"

namespace qav::extract {
namespace {

/// The catalog tables by number (the TYP the reader sorts them by), with pg_proc only when it
/// has the column proargmodes (number 8).
constexpr const char* kCatalogIds = R"sql(select cast(x.typ as integer) as typ, cast(c.oid as integer) as oid
from (values (1, 'pg_class'), (2, 'pg_type'), (3, 'pg_proc'), (4, 'pg_constraint'),
             (5, 'pg_namespace'), (6, 'pg_authid'), (7, 'pg_shadow'), (8, 'pg_proc'),
             (9, 'pg_conversion'), (10, 'pg_operator'), (11, 'pg_opclass')) x(typ, relname)
join pg_catalog.pg_class c on c.relname = x.relname
join pg_catalog.pg_namespace ns on ns.oid = c.relnamespace and ns.nspname = 'pg_catalog'
where x.typ <> 8
   or exists (select 1 from pg_catalog.pg_attribute a
              where a.attrelid = c.oid and a.attname = 'proargmodes'))sql";

} // namespace

void TPGDBExtract::ExtractCatalogIds() {
    PGAuthidOID = 0;
    IsPgAuthid = false;
    IsPgShadow = false;
    IsPgProArgModes = false;

    AddLines(fQ->SQL(), kCatalogIds);

    fQ->Open();
    while (!fQ->Eof()) {
        const int oid = fQ->FieldByName("OID").AsInteger();
        switch (fQ->FieldByName("TYP").AsInteger()) {
        case 1:
            PGClassOID = oid;
            break;
        case 2:
            PGTypeOID = oid;
            break;
        case 3:
            PGProcOID = oid;
            break;
        case 4:
            PGConstraintOID = oid;
            break;
        case 5:
            PGNamespaceOID = oid;
            break;
        case 6:
            PGAuthidOID = oid;
            break;
        case 7:
            IsPgShadow = oid != 0;
            break;
        case 8:
            IsPgProArgModes = true;
            break;
        case 9:
            PGConversionOID = oid;
            break;
        case 10:
            PGOperatorOID = oid;
            break;
        case 11:
            PGOpClassOID = oid;
            break;
        default:
            break;
        }
        fQ->Next();
    }
    IsPgAuthid = PGAuthidOID != 0;
    if (IsPgAuthid) IsPgShadow = false;
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
