// Catalog steps: operators and operator classes (with their operator and support-function
// members).

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/opc_data.h"
#include "structure/kinds/opr_data.h"
#include "structure/options.h"

namespace qav::extract {

using structure::TPGSQLServerVersionType;

namespace {

/// The blank-separated words of a list as array_to_string or an oidvector prints it.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        result.push_back(w);
    return result;
}

} // namespace

void TPGDBExtract::ExtractOperators() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    const bool sortOps = ConfiguredVersion() < TPGSQLServerVersionType::st_PostgreSQL_9x;

    auto& sql = fQ->SQL();
    sql.Add("select o.oprname, s.nspname, d.description, o.oprkind, o.oprcanhash,");
    sql.Add("o.oprleft, o.oprright, o.oprresult, o.oprcode, o.oprrest, o.oprjoin,");
    sql.Add("p1.proname as opr_code, p2.proname as opr_rest, p3.proname as opr_join,");
    sql.Add("t1.typname as opr_left, t2.typname as opr_right, t3.typname as opr_result,");
    sql.Add("o1.oprname as opr_com, o2.oprname as opr_negate");
    if (sortOps) {
        sql.Add(", o3.oprname as opr_lsortop, o4.oprname as opr_rsortop,");
        sql.Add("o5.oprname as opr_ltcmpop, o6.oprname as opr_gtcmpop");
    }
    if (hasOwners) sql.Add(OwnerSelect());
    sql.Add("from pg_catalog.pg_operator o");
    sql.Add("join pg_catalog.pg_namespace s on s.oid = o.oprnamespace");
    sql.Add("left join pg_catalog.pg_description d on d.objoid = o.oid and d.classoid = " +
            std::to_string(PGOperatorOID));
    sql.Add("left join pg_catalog.pg_proc p1 on p1.oid = o.oprcode");
    sql.Add("left join pg_catalog.pg_proc p2 on p2.oid = o.oprrest");
    sql.Add("left join pg_catalog.pg_proc p3 on p3.oid = o.oprjoin");
    sql.Add("left join pg_catalog.pg_type t1 on t1.oid = o.oprleft");
    sql.Add("left join pg_catalog.pg_type t2 on t2.oid = o.oprright");
    sql.Add("left join pg_catalog.pg_type t3 on t3.oid = o.oprresult");
    sql.Add("left join pg_catalog.pg_operator o1 on o1.oid = o.oprcom");
    sql.Add("left join pg_catalog.pg_operator o2 on o2.oid = o.oprnegate");
    if (sortOps) {
        sql.Add("left join pg_catalog.pg_operator o3 on o3.oid = o.oprlsortop");
        sql.Add("left join pg_catalog.pg_operator o4 on o4.oid = o.oprrsortop");
        sql.Add("left join pg_catalog.pg_operator o5 on o5.oid = o.oprltcmpop");
        sql.Add("left join pg_catalog.pg_operator o6 on o6.oid = o.oprgtcmpop");
    }
    if (hasOwners) sql.Add(OwnerJoin("o.oprowner"));
    AddLines(sql, SchemaFilter("s.nspname", "where "));
    sql.Add(NotExtensionMember("pg_operator", "o.oid"));

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto opr = std::make_unique<structure::TOprData>(objs);
        opr->SetObjName(fQ->FieldByName("OPRNAME").AsString());
        if (hasOwners) opr->OwnUser = fQ->FieldByName("ROLNAME").AsString();
        opr->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        opr->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        opr->LeftArg = fQ->FieldByName("OPR_LEFT").AsString();
        opr->RightArg = fQ->FieldByName("OPR_RIGHT").AsString();
        opr->Commutator = fQ->FieldByName("OPR_COM").AsString();
        opr->Negator = fQ->FieldByName("OPR_NEGATE").AsString();
        opr->Proc = fQ->FieldByName("OPR_CODE").AsString();
        opr->Restrict = fQ->FieldByName("OPR_REST").AsString();
        opr->Join = fQ->FieldByName("OPR_JOIN").AsString();
        if (sortOps) {
            opr->Sort1 = fQ->FieldByName("OPR_LSORTOP").AsString();
            opr->Sort2 = fQ->FieldByName("OPR_RSORTOP").AsString();
            opr->LtCmp = fQ->FieldByName("OPR_LTCMPOP").AsString();
            opr->GtCmp = fQ->FieldByName("OPR_GTCMPOP").AsString();
        }
        objs->AddObj(std::move(opr));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

// Since PostgreSQL 8.3 the members of an operator class hang on its operator family
// (pg_amop.amopfamily, pg_amproc.amprocfamily); amopclaid and amopreqcheck are gone. A family
// shared by several classes holds the members of each: those bound to another class of the
// family (by their pg_depend entry) are left to that class; loose family members are kept.
void TPGDBExtract::ExtractOperatorClasses() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    const TPGSQLServerVersionType version = ConfiguredVersion();
    const bool byClassId = version <= TPGSQLServerVersionType::st_PostgreSQL_8x;

    auto& sql = fQ->SQL();
    sql.Add("select cast(o.oid as integer) as oid, o.opcname, s.nspname, d.description,");
    sql.Add(byClassId ? "o.opcamid opcmethod," : "o.opcmethod opcmethod,");
    sql.Add("am.amname,");
    sql.Add("o.opcintype, o.opckeytype, t1.typname as opc_intype, t2.typname as opc_keytype,");
    sql.Add("o.opcdefault");
    if (hasOwners) sql.Add(OwnerSelect());
    sql.Add("from pg_catalog.pg_opclass o");
    sql.Add("join pg_catalog.pg_namespace s on s.oid = o.opcnamespace");
    sql.Add(byClassId ? "join pg_catalog.pg_am am on am.oid = o.opcamid"
                      : "join pg_catalog.pg_am am on am.oid = o.opcmethod");
    sql.Add("left join pg_catalog.pg_description d on d.objoid = o.oid and d.classoid = " +
            std::to_string(PGOpClassOID));
    sql.Add("left join pg_catalog.pg_type t1 on t1.oid = o.opcintype");
    sql.Add("left join pg_catalog.pg_type t2 on t2.oid = o.opckeytype");
    if (hasOwners) sql.Add(OwnerJoin("o.opcowner"));
    AddLines(sql, SchemaFilter("s.nspname", "where "));
    sql.Add(NotExtensionMember("pg_opclass", "o.oid"));

    // Member statements and the argument type lookup, created once for this reader.
    std::unique_ptr<structure::TDBCQuery> qOpr = fConnection->CreateQuery();
    std::unique_ptr<structure::TDBCQuery> qFnc = fConnection->CreateQuery();
    std::unique_ptr<structure::TDBCQuery> qTyp = fConnection->CreateQuery();

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto opc = std::make_unique<structure::TOpcData>(objs);
        opc->SetObjName(fQ->FieldByName("OPCNAME").AsString());
        if (hasOwners) opc->OwnUser = fQ->FieldByName("ROLNAME").AsString();
        opc->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        opc->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        opc->DefOpClass = fQ->FieldByName("OPCDEFAULT").AsBoolean();
        opc->IdxMethod = fQ->FieldByName("AMNAME").AsString();
        opc->ForType = fQ->FieldByName("OPC_INTYPE").AsString();
        opc->Storage = fQ->FieldByName("OPC_KEYTYPE").AsString();
        const std::string classOid = std::to_string(fQ->FieldByName("OID").AsInteger());

        // Operators.
        auto& osql = qOpr->SQL();
        osql.Add(byClassId ? "select o.amopstrategy, o.amopopr, op.oprname, o.amopreqcheck,"
                           : "select o.amopstrategy, o.amopopr, op.oprname,");
        osql.Add("t1.typname as opr_left, t2.typname as opr_right");
        osql.Add("from pg_catalog.pg_amop o");
        if (!byClassId) osql.Add("join pg_catalog.pg_opclass c on c.opcfamily = o.amopfamily");
        osql.Add("left join pg_catalog.pg_operator op on op.oid = o.amopopr");
        osql.Add("left join pg_catalog.pg_type t1 on t1.oid = op.oprleft");
        osql.Add("left join pg_catalog.pg_type t2 on t2.oid = op.oprright");
        if (byClassId) {
            osql.Add("where o.amopclaid = " + classOid);
        } else {
            osql.Add("where c.oid = " + classOid);
            osql.Add("and not exists (select 1 from pg_catalog.pg_depend dp");
            osql.Add("  where dp.classid = cast('pg_catalog.pg_amop' as pg_catalog.regclass) and dp.objid = "
                     "o.oid");
            osql.Add("  and dp.refclassid = cast('pg_catalog.pg_opclass' as pg_catalog.regclass)");
            osql.Add("  and dp.refobjid <> c.oid)");
        }
        // A family may hold several entries per strategy (cross-type ones): a stable order.
        osql.Add(byClassId ? "order by o.amopstrategy"
                           : "order by o.amopstrategy, o.amoplefttype, o.amoprighttype");
        qOpr->Open();
        while (!qOpr->Eof()) {
            auto member = std::make_unique<structure::TOpcOprData>(opc.get());
            member->ObjName = qOpr->FieldByName("OPRNAME").AsString();
            member->Number = qOpr->FieldByName("AMOPSTRATEGY").AsInteger();
            if (byClassId) member->ReCheck = qOpr->FieldByName("AMOPREQCHECK").AsBoolean();
            member->lArg = qOpr->FieldByName("OPR_LEFT").AsString();
            member->rArg = qOpr->FieldByName("OPR_RIGHT").AsString();
            opc->Opr.push_back(std::move(member));
            qOpr->Next();
        }
        qOpr->Close();
        qOpr->SQL().Clear();

        // Support functions.
        auto& fsql = qFnc->SQL();
        // amprocsubtype went with amopclaid; the right-hand type takes its place.
        fsql.Add(byClassId ? "select o.amprocnum, o.amproc, p.proname, o.amprocsubtype,"
                           : "select o.amprocnum, o.amproc, p.proname, o.amprocrighttype as amprocsubtype,");
        fsql.Add("t1.typname as proc_subtype,");
        fsql.Add("array_to_string(p.proargnames, cast(' ' as text)) as argnames,");
        if (IsPgProArgModes) fsql.Add("array_to_string(p.proargmodes, cast(' ' as text)) as argmodes,");
        fsql.Add("p.proargtypes as argtypes");
        fsql.Add("from pg_catalog.pg_amproc o");
        if (!byClassId) fsql.Add("join pg_catalog.pg_opclass c on c.opcfamily = o.amprocfamily");
        fsql.Add("left join pg_catalog.pg_proc p on p.oid = o.amproc");
        fsql.Add(byClassId ? "left join pg_catalog.pg_type t1 on t1.oid = o.amprocsubtype"
                           : "left join pg_catalog.pg_type t1 on t1.oid = o.amprocrighttype");
        if (byClassId) {
            fsql.Add("where o.amopclaid = " + classOid);
        } else {
            fsql.Add("where c.oid = " + classOid);
            fsql.Add("and not exists (select 1 from pg_catalog.pg_depend dp");
            fsql.Add("  where dp.classid = cast('pg_catalog.pg_amproc' as pg_catalog.regclass) and dp.objid "
                     "= o.oid");
            fsql.Add("  and dp.refclassid = cast('pg_catalog.pg_opclass' as pg_catalog.regclass)");
            fsql.Add("  and dp.refobjid <> c.oid)");
        }
        fsql.Add(byClassId ? "order by o.amprocnum"
                           : "order by o.amprocnum, o.amproclefttype, o.amprocrighttype");
        qFnc->Open();
        while (!qFnc->Eof()) {
            auto member = std::make_unique<structure::TOpcFncData>(opc.get());
            member->ObjName = qFnc->FieldByName("PRONAME").AsString();
            member->Number = qFnc->FieldByName("AMPROCNUM").AsInteger();
            // Every argument type becomes one entry, named or not (a support function rarely
            // names its arguments); the entry is the type as the server prints it.
            for (const std::string& typeOid : words(qFnc->FieldByName("ARGTYPES").AsString())) {
                auto& tsql = qTyp->SQL();
                tsql.Add("select cast(t.oid as integer) as oid, t.typtypmod, t.typname,");
                tsql.Add("pg_catalog.format_type(t.oid, null) as data_type,");
                tsql.Add("information_schema._pg_char_max_length(t.oid, t.typtypmod) as char_length,");
                tsql.Add("information_schema._pg_numeric_precision(t.oid, t.typtypmod) as prec,");
                tsql.Add("information_schema._pg_numeric_scale(t.oid, t.typtypmod) as scale,");
                tsql.Add("t.typnotnull as is_notnull, t.typdefault");
                tsql.Add("from pg_catalog.pg_type t");
                tsql.Add("where t.oid = :OID");
                qTyp->ParamByName("OID").SetAsString(typeOid);
                qTyp->Open();
                if (!qTyp->Eof()) member->Params.push_back(qTyp->FieldByName("DATA_TYPE").AsString());
                qTyp->Close();
                qTyp->SQL().Clear();
            }
            opc->Fnc.push_back(std::move(member));
            qFnc->Next();
        }
        qFnc->Close();
        qFnc->SQL().Clear();

        objs->AddObj(std::move(opc));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
