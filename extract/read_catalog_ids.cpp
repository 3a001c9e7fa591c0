// Step 2 of an extraction: the object identifiers of the catalog tables (used as classoid when
// comments are looked up) and which catalogs and columns this server has.

#include <string>

#include "extract/pg_extract.h"
#include "structure/dbc_connection.h"

namespace qav::extract {
namespace {

/// Blocks 1 to 5: a catalog table found through the old-style join.
void addCommaJoinBlock(structure::TDBCStrings& sql, int typ, const std::string& name) {
    const std::string n = std::to_string(typ);
    sql.Add("select cast(" + n + " as integer) as typ, cast(c.oid as integer) as oid");
    sql.Add("from pg_catalog.pg_class c, pg_catalog.pg_namespace ns");
    sql.Add("where c.relname = '" + name + "' and ns.oid = c.relnamespace");
    sql.Add("      and ns.nspname = 'pg_catalog' ");
}

/// Blocks 6, 7, 9, 10 and 11: a catalog table found through an explicit join.
void addJoinBlock(structure::TDBCStrings& sql, int typ, const std::string& name) {
    const std::string n = std::to_string(typ);
    sql.Add("select cast(" + n + " as integer) as typ, cast(c.oid as integer) as oid");
    sql.Add("from pg_catalog.pg_class c");
    sql.Add("join pg_catalog.pg_namespace ns on ns.oid = c.relnamespace");
    sql.Add("where c.relname = '" + name + "' and ns.nspname = 'pg_catalog' ");
}

/// Block 8: whether pg_proc has the column proargmodes.
void addArgModesBlock(structure::TDBCStrings& sql) {
    sql.Add("select cast(8 as integer) as typ, cast(c.oid as integer) as oid");
    sql.Add("from pg_catalog.pg_class c");
    sql.Add("join pg_catalog.pg_namespace ns on ns.oid = c.relnamespace");
    sql.Add("join pg_catalog.pg_attribute cc on cc.attrelid = c.oid");
    sql.Add("where c.relname = 'pg_proc' and ns.nspname = 'pg_catalog' ");
    sql.Add("and cc.attname = 'proargmodes' ");
}

} // namespace

void TPGDBExtract::ExtractCatalogIds() {
    PGAuthidOID = 0;
    IsPgAuthid = false;
    IsPgShadow = false;
    IsPgProArgModes = false;

    structure::TDBCStrings& sql = fQ->SQL();
    const char* const commaJoined[] = {"pg_class", "pg_type", "pg_proc", "pg_constraint", "pg_namespace"};
    for (int typ = 1; typ <= 11; ++typ) {
        if (typ > 1) sql.Add("union all");
        if (typ <= 5)
            addCommaJoinBlock(sql, typ, commaJoined[typ - 1]);
        else if (typ == 6)
            addJoinBlock(sql, typ, "pg_authid");
        else if (typ == 7)
            addJoinBlock(sql, typ, "pg_shadow");
        else if (typ == 8)
            addArgModesBlock(sql);
        else
            addJoinBlock(sql, typ, typ == 9 ? "pg_conversion" : typ == 10 ? "pg_operator" : "pg_opclass");
    }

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
