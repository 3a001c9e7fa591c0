// Catalog steps: operators and operator classes (with their operator and support-function
// members).

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

#include "extract/catalog_arrays.h"
#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/opc_data.h"
#include "structure/kinds/opr_data.h"
#include "structure/options.h"

namespace qav::extract {

namespace {

// The members of an operator class hang on its operator family (pg_amop.amopfamily,
// pg_amproc.amprocfamily). A family shared by several classes holds the members of each: those
// bound to another class of the family (by their pg_depend entry) are left to that class; loose
// family members are kept. A family may hold several entries per number (cross-type ones): a
// stable order. The members of every class read come with one statement per member kind.
constexpr const char* kOperatorClasses = R"sql(select o.oid, o.opcname, s.nspname, d.description, o.opcmethod,
  am.amname, o.opcintype, o.opckeytype, t1.typname as opc_intype, t2.typname as opc_keytype, o.opcdefault
  /*owner*/
from pg_catalog.pg_opclass o
join pg_catalog.pg_namespace s on s.oid = o.opcnamespace
join pg_catalog.pg_am am on am.oid = o.opcmethod
left join pg_catalog.pg_description d on d.objoid = o.oid and d.classoid = cast('pg_catalog.pg_opclass' as pg_catalog.regclass)
left join pg_catalog.pg_type t1 on t1.oid = o.opcintype
left join pg_catalog.pg_type t2 on t2.oid = o.opckeytype
/*owner join*/)sql";

// One row per operator member of each requested class, reached through the class's operator
// family. The not-exists clause drops a pg_amop entry whose pg_depend row binds it to a different
// class of the same family, so a member bound to class B never shows under class A, while family
// members bound to no class show under every class of the family. The order is class, strategy
// number, then left and right type, which keeps several cross-type entries with one strategy
// number in a stable order.
constexpr const char* kClassOperators = R"sql(select c.oid as opclass_oid, o.amopstrategy, op.oprname,
  t1.typname as opr_left, t2.typname as opr_right
from pg_catalog.pg_amop o
join pg_catalog.pg_opclass c on c.opcfamily = o.amopfamily
left join pg_catalog.pg_operator op on op.oid = o.amopopr
left join pg_catalog.pg_type t1 on t1.oid = op.oprleft
left join pg_catalog.pg_type t2 on t2.oid = op.oprright
where not exists (select 1 from pg_catalog.pg_depend dp
  where dp.classid = cast('pg_catalog.pg_amop' as pg_catalog.regclass) and dp.objid = o.oid
  and dp.refclassid = cast('pg_catalog.pg_opclass' as pg_catalog.regclass)
  and dp.refobjid <> c.oid)
and c.oid = any(cast(:CLASSES as pg_catalog.oid[]))
order by c.oid, o.amopstrategy, o.amoplefttype, o.amoprighttype)sql";

// Same pattern as the operator members, for support functions: an entry bound by pg_depend to
// another class of the family is dropped, and the rest are ordered by class, support number and
// the two types. The proargtypes vector comes back as text and is split into type oids by
// catalogNumbers while the rows are read.
constexpr const char* kClassFunctions =
    R"sql(select c.oid as opclass_oid, o.amprocnum, p.proname, p.proargtypes as argtypes
from pg_catalog.pg_amproc o
join pg_catalog.pg_opclass c on c.opcfamily = o.amprocfamily
left join pg_catalog.pg_proc p on p.oid = o.amproc
where not exists (select 1 from pg_catalog.pg_depend dp
  where dp.classid = cast('pg_catalog.pg_amproc' as pg_catalog.regclass) and dp.objid = o.oid
  and dp.refclassid = cast('pg_catalog.pg_opclass' as pg_catalog.regclass)
  and dp.refobjid <> c.oid)
and c.oid = any(cast(:CLASSES as pg_catalog.oid[]))
order by c.oid, o.amprocnum, o.amproclefttype, o.amprocrighttype)sql";

// The argument types of those support functions as the server prints them.
constexpr const char* kFunctionArgumentTypes =
    R"sql(select t.oid, pg_catalog.format_type(t.oid, null) as data_type
from pg_catalog.pg_type t
where t.oid in (select pg_catalog.unnest(p.proargtypes)
  from pg_catalog.pg_amproc o
  join pg_catalog.pg_opclass c on c.opcfamily = o.amprocfamily
  join pg_catalog.pg_proc p on p.oid = o.amproc
  where c.oid = any(cast(:CLASSES as pg_catalog.oid[]))))sql";

} // namespace

// One statement is assembled by concatenation. The base text has no where clause of its own, so
// the schema filter is given the prefix "where " and the extension filter follows it.
void TPGDBExtract::ExtractOperators() {
    // The same flag decides whether the owner column is selected, whether the owner join is added
    // and whether ROLNAME is read, so these three must stay in step or FieldByName would ask for a
    // column the statement does not return.
    const bool hasOwners = IsPgAuthid || IsPgShadow;

    // The sort operators of servers before 9.1 are not read: those columns are gone.
    AddLines(fQ->SQL(), std::string(R"sql(select o.oprname, s.nspname, d.description, o.oprkind, o.oprcanhash,
o.oprleft, o.oprright, o.oprresult, o.oprcode, o.oprrest, o.oprjoin,
p1.proname as opr_code, p2.proname as opr_rest, p3.proname as opr_join,
t1.typname as opr_left, t2.typname as opr_right, t3.typname as opr_result,
o1.oprname as opr_com, o2.oprname as opr_negate)sql") +
                            (hasOwners ? "\n" + OwnerSelect() : std::string()) + R"sql(
from pg_catalog.pg_operator o
join pg_catalog.pg_namespace s on s.oid = o.oprnamespace
left join pg_catalog.pg_description d on d.objoid = o.oid
  and d.classoid = cast('pg_catalog.pg_operator' as pg_catalog.regclass) and d.objsubid = 0
left join pg_catalog.pg_proc p1 on p1.oid = o.oprcode
left join pg_catalog.pg_proc p2 on p2.oid = o.oprrest
left join pg_catalog.pg_proc p3 on p3.oid = o.oprjoin
left join pg_catalog.pg_type t1 on t1.oid = o.oprleft
left join pg_catalog.pg_type t2 on t2.oid = o.oprright
left join pg_catalog.pg_type t3 on t3.oid = o.oprresult
left join pg_catalog.pg_operator o1 on o1.oid = o.oprcom
left join pg_catalog.pg_operator o2 on o2.oid = o.oprnegate)sql" +
                            (hasOwners ? "\n" + OwnerJoin("o.oprowner") : std::string()) + "\n" +
                            SchemaFilter("s.nspname", "where ") + "\n" +
                            NotExtensionMember("pg_operator", "o.oid"));

    // Each row becomes one operator object. Arguments, result procedures, commutator and negator
    // are stored by name from the left joins, not as oids, so a missing left or right argument
    // comes back as a null column.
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
        objs->AddObj(std::move(opr));
        PumpMessages();
        fQ->Next();
    }
    // Later steps add their own lines to this same query text, so it is emptied here after the
    // result is closed.
    fQ->Close();
    fQ->SQL().Clear();
}

// Reads the classes first and keeps them here keyed by oid, then runs three statements bound to
// the list of those oids: operator members, the argument type names, then support functions. The
// type names must be read before the functions so each argument oid can be turned into text while
// the function rows are read. The classes go to the structure only at the end, after every member
// is attached.
void TPGDBExtract::ExtractOperatorClasses() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    auto& sql = fQ->SQL();

    std::string classes = kOperatorClasses;
    // The placeholder is matched with its two leading spaces, so the replacement removes them too;
    // the text must match the constant exactly or the placeholder stays in the statement.
    classes = replacedText(classes, "  /*owner*/", hasOwners ? OwnerSelect() : std::string());
    classes = replacedText(classes, "/*owner join*/", hasOwners ? OwnerJoin("o.opcowner") : std::string());
    AddLines(sql, classes);
    AddLines(sql, SchemaFilter("s.nspname", "where "));
    sql.Add(NotExtensionMember("pg_opclass", "o.oid"));
    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    // Keeps each class with its oid in the order the statement returned them; the objects stay
    // owned here until the end, so byOid can hand out raw pointers to them.
    std::vector<std::pair<std::int64_t, std::unique_ptr<structure::TOpcData>>> read;
    std::string classOids;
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
        const std::int64_t classOid = fQ->FieldByName("OID").AsLargeInt();
        // Builds a comma-joined oid list, for example classes 16384 and 16390 give "16384,16390",
        // which is later wrapped into the array literal "{16384,16390}".
        classOids += (classOids.empty() ? "" : ",") + std::to_string(classOid);
        read.emplace_back(classOid, std::move(opc));
        fQ->Next();
    }
    fQ->Close();
    sql.Clear();

    // The members of the classes read, when there are any.
    std::unordered_map<std::int64_t, structure::TOpcData*> byOid;
    for (auto& [oid, opc] : read)
        byOid.emplace(oid, opc.get());
    // With no classes read, all three member statements are skipped and no empty array is bound.
    if (!read.empty()) {
        const std::string classArray = "{" + classOids + "}";
        AddLines(sql, kClassOperators);
        fQ->ParamByName("CLASSES").SetAsString(classArray);
        fQ->Open();
        while (!fQ->Eof()) {
            // at() throws std::out_of_range for an oid missing from the map; the statement
            // restricts c.oid to the bound array, so each row's class is one that was read.
            structure::TOpcData* opc = byOid.at(fQ->FieldByName("OPCLASS_OID").AsLargeInt());
            auto member = std::make_unique<structure::TOpcOprData>(opc);
            member->ObjName = fQ->FieldByName("OPRNAME").AsString();
            member->Number = fQ->FieldByName("AMOPSTRATEGY").AsInteger();
            member->lArg = fQ->FieldByName("OPR_LEFT").AsString();
            member->rArg = fQ->FieldByName("OPR_RIGHT").AsString();
            // Members are appended in statement order, that is by strategy number within the
            // class.
            opc->Opr.push_back(std::move(member));
            fQ->Next();
        }
        fQ->Close();
        sql.Clear();

        // Maps a type oid to its format_type text; an argument oid absent here is left out of the
        // function's parameter list.
        std::unordered_map<std::int64_t, std::string> typeNames;
        AddLines(sql, kFunctionArgumentTypes);
        fQ->ParamByName("CLASSES").SetAsString(classArray);
        fQ->Open();
        while (!fQ->Eof()) {
            typeNames.emplace(fQ->FieldByName("OID").AsLargeInt(), fQ->FieldByName("DATA_TYPE").AsString());
            fQ->Next();
        }
        fQ->Close();
        sql.Clear();

        AddLines(sql, kClassFunctions);
        fQ->ParamByName("CLASSES").SetAsString(classArray);
        fQ->Open();
        while (!fQ->Eof()) {
            structure::TOpcData* opc = byOid.at(fQ->FieldByName("OPCLASS_OID").AsLargeInt());
            auto member = std::make_unique<structure::TOpcFncData>(opc);
            member->ObjName = fQ->FieldByName("PRONAME").AsString();
            member->Number = fQ->FieldByName("AMPROCNUM").AsInteger();
            // Every argument type becomes one entry, named or not (a support function rarely
            // names its arguments); the entry is the type as the server prints it.
            for (const std::int64_t typeOid : catalogNumbers(fQ->FieldByName("ARGTYPES").AsString()))
                if (auto it = typeNames.find(typeOid); it != typeNames.end())
                    member->Params.push_back(it->second);
            opc->Fnc.push_back(std::move(member));
            fQ->Next();
        }
        fQ->Close();
        sql.Clear();
    }

    // Ownership moves to the structure only now, in the class statement's row order, with
    // operators and functions already attached.
    for (auto& [oid, opc] : read) {
        objs->AddObj(std::move(opc));
        PumpMessages();
    }
}

} // namespace qav::extract
