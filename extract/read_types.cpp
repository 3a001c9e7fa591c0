// Catalog step: user base types, stand-alone composite types and enumerations (filed with the
// domains).

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/dmn_data.h"

namespace qav::extract {

using structure::TDBFieldType;

namespace {

/// Reads the options of a base type from the current row.
void readBaseType(structure::TDBCQuery& q, structure::TPGTypeOptions& o) {
    const auto fn = [&q](const char* field, std::string& target) {
        std::string value = q.FieldByName(field).AsString();
        if (value != "-") target = std::move(value);
    };
    fn("TYP_INPUT", o.Input);
    fn("TYP_OUTPUT", o.Output);
    fn("TYP_RECEIVE", o.Receive);
    fn("TYP_SEND", o.Send);
    fn("TYP_ANALYZE", o.Analyze);

    const std::string align = q.FieldByName("TYPALIGN").AsString();
    if (align == "c")
        o.Alignment = TDBFieldType::iftChar;
    else if (align == "s")
        o.Alignment = TDBFieldType::iftInt2;
    else if (align == "i")
        o.Alignment = TDBFieldType::iftInt4;
    else if (align == "d")
        o.Alignment = TDBFieldType::iftDouble;

    o.Default = q.FieldByName("TYPDEFAULT").AsString();
    o.InternalLength = q.FieldByName("TYPLEN").AsInteger();
    o.PassedByValue = q.FieldByName("TYPBYVAL").AsBoolean();
    if (std::string delim = q.FieldByName("TYPDELIM").AsString(); delim != ",")
        o.Delimiter = std::move(delim);

    const std::string storage = q.FieldByName("TYPSTORAGE").AsString();
    if (storage == "p")
        o.Storage = "plain";
    else if (storage == "x")
        o.Storage = "extended";
    else
        o.Storage.clear();
}

/// The labels of every enumeration, in their order, by the type's oid (as text).
std::map<std::string, std::vector<std::string>> readEnumLabels(structure::TDBCQuery& q) {
    q.SQL().SetText("select e.enumtypid::text as typoid, e.enumlabel from pg_catalog.pg_enum e\n"
                    "order by e.enumtypid, e.enumsortorder");
    q.Open();
    std::map<std::string, std::vector<std::string>> labels;
    while (!q.Eof()) {
        labels[q.FieldByName("TYPOID").AsString()].push_back(q.FieldByName("ENUMLABEL").AsString());
        q.Next();
    }
    q.Close();
    q.SQL().Clear();
    return labels;
}

} // namespace

void TPGDBExtract::ExtractTypes() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    const std::map<std::string, std::vector<std::string>> enumLabels = readEnumLabels(*fQ);
    auto& sql = fQ->SQL();
    sql.Add(
        "select t.typname, ns.nspname as schemaname, cast(t.typrelid as integer) as typrelid, t.typtype,");
    sql.Add("t.oid::text as typoid,");
    sql.Add("t.typinput, t.typoutput, t.typreceive, t.typsend, t.typanalyze,");
    sql.Add("t.typalign, t.typstorage, t.typdefault, t.typlen, t.typbyval, t.typdelim,");
    sql.Add("pi.proname as typ_input, po.proname as typ_output, pa.proname as typ_analyze,");
    sql.Add("pr.proname as typ_receive, ps.proname as typ_send");
    if (hasOwners) sql.Add(OwnerSelect());
    sql.Add("from pg_catalog.pg_type t");
    sql.Add("join pg_catalog.pg_namespace ns on ns.oid = t.typnamespace");
    sql.Add("left join pg_catalog.pg_class c on c.oid = t.typrelid");
    sql.Add("left join pg_catalog.pg_proc pi on pi.oid = t.typinput");
    sql.Add("left join pg_catalog.pg_proc po on po.oid = t.typoutput");
    sql.Add("left join pg_catalog.pg_proc pr on pr.oid = t.typreceive");
    sql.Add("left join pg_catalog.pg_proc ps on ps.oid = t.typsend");
    sql.Add("left join pg_catalog.pg_proc pa on pa.oid = t.typanalyze");
    if (hasOwners) sql.Add(OwnerJoin("t.typowner"));
    AddLines(sql, SchemaFilter("ns.nspname", "where "));
    sql.Add(NotExtensionMember("pg_type", "t.oid"));
    sql.Add("and ((t.typrelid = 0 and t.typtype = 'b' and t.typelem = 0) or (c.relkind = 'c')");
    sql.Add("     or t.typtype = 'e')");

    ReadAllFields('c');
    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto dmn = std::make_unique<structure::TDmnData>(objs);
        structure::TPGTypeOptions& o = *dmn->PGOptions;
        o.PGType = true;
        dmn->SetObjName(fQ->FieldByName("TYPNAME").AsString());
        dmn->SetSchema(fQ->FieldByName("SCHEMANAME").AsString());
        if (hasOwners) dmn->OwnUser = fQ->FieldByName("ROLNAME").AsString();

        const std::string typType = fQ->FieldByName("TYPTYPE").AsString();
        dmn->TypType = typType.empty() ? '\0' : typType.front();
        if (typType == "b")
            readBaseType(*fQ, o);
        else if (typType == "c")
            ExtractFields(dmn.get(), fQ->FieldByName("TYPRELID").AsInteger());
        else if (typType == "e")
            if (auto it = enumLabels.find(fQ->FieldByName("TYPOID").AsString()); it != enumLabels.end())
                dmn->fData->EnumValues = it->second;

        LogObject(dmn->ObjName());
        objs->AddObj(std::move(dmn));
        PumpMessages();
        if (StopRequested()) break;
        fQ->Next();
    }
    ForgetFields();
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
