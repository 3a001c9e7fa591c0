// Catalog step: user base types, stand-alone composite types and enumerations (filed with the
// domains).

#include <map>
#include <memory>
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
    // A field that reads "-" leaves the option as it was; any other text, empty text included,
    // replaces it.
    const auto fn = [&q](const char* field, std::string& target) {
        std::string value = q.FieldByName(field).AsString();
        if (value != "-") target = std::move(value);
    };
    fn("TYP_INPUT", o.Input);
    fn("TYP_OUTPUT", o.Output);
    fn("TYP_RECEIVE", o.Receive);
    fn("TYP_SEND", o.Send);
    fn("TYP_ANALYZE", o.Analyze);

    // Only the four letters c, s, i and d set Alignment; any other letter leaves it unchanged.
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
    // The default comma is not stored: for "," Delimiter keeps its value, while for example ";" is
    // moved into it.
    if (std::string delim = q.FieldByName("TYPDELIM").AsString(); delim != ",")
        o.Delimiter = std::move(delim);

    // Only "p" and "x" are named; every other letter, for example "m", clears Storage.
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
    // Ordering by type and then by sort order makes push_back build each vector in the
    // enumeration's own label order. The oid is keyed as text to match the TYPOID column of the
    // type query.
    q.SQL().SetText("select e.enumtypid::text as typoid, e.enumlabel from pg_catalog.pg_enum e\n"
                    "order by e.enumtypid, e.enumsortorder");
    q.Open();
    std::map<std::string, std::vector<std::string>> labels;
    while (!q.Eof()) {
        // operator[] creates the empty vector on a type's first label.
        labels[q.FieldByName("TYPOID").AsString()].push_back(q.FieldByName("ENUMLABEL").AsString());
        q.Next();
    }
    q.Close();
    q.SQL().Clear();
    return labels;
}

} // namespace

// Reads enumeration labels, then the type rows, then the attributes of the composite types, and
// files the types last. The same query object fQ serves every step.
void TPGDBExtract::ExtractTypes() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;
    // The labels are read before the type query because both use fQ; readEnumLabels closes and
    // clears fQ before the type query's text is set.
    const std::map<std::string, std::vector<std::string>> enumLabels = readEnumLabels(*fQ);
    // User base types (not array types), stand-alone composite types and enumerations.
    fQ->SQL().SetText(std::string(R"sql(select t.typname, ns.nspname as schemaname,
cast(t.typrelid as bigint) as typrelid, t.typtype, t.oid::text as typoid,
t.typinput, t.typoutput, t.typreceive, t.typsend, t.typanalyze,
t.typalign, t.typstorage, t.typdefault, t.typlen, t.typbyval, t.typdelim,
pi.proname as typ_input, po.proname as typ_output, pa.proname as typ_analyze,
pr.proname as typ_receive, ps.proname as typ_send
)sql") + (hasOwners ? OwnerSelect() : std::string()) +
                      R"sql(
from pg_catalog.pg_type t
join pg_catalog.pg_namespace ns on ns.oid = t.typnamespace
left join pg_catalog.pg_class c on c.oid = t.typrelid
left join pg_catalog.pg_proc pi on pi.oid = t.typinput
left join pg_catalog.pg_proc po on po.oid = t.typoutput
left join pg_catalog.pg_proc pr on pr.oid = t.typreceive
left join pg_catalog.pg_proc ps on ps.oid = t.typsend
left join pg_catalog.pg_proc pa on pa.oid = t.typanalyze
)sql" + (hasOwners ? OwnerJoin("t.typowner") : std::string()) +
                      "\n" + SchemaFilter("ns.nspname", "where ") + "\n" +
                      NotExtensionMember("pg_type", "t.oid") +
                      R"sql(
and ((t.typrelid = 0 and t.typtype = 'b' and t.typelem = 0) or (c.relkind = 'c')
     or t.typtype = 'e'))sql");

    // The types first, then the attributes of all composite types, then the types are filed.
    std::vector<std::unique_ptr<structure::TDmnData>> types;
    // Maps the typrelid of each composite type (its pg_class oid) to the type, so ExtractFields
    // can attach attributes.
    FieldOwners owners;
    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        // Each type stays owned by the types vector until it is filed, so the raw pointer kept in
        // owners remains valid through ExtractFields.
        auto dmn = std::make_unique<structure::TDmnData>(objs);
        structure::TPGTypeOptions& o = *dmn->PGOptions;
        o.PGType = true;
        dmn->SetObjName(fQ->FieldByName("TYPNAME").AsString());
        dmn->SetSchema(fQ->FieldByName("SCHEMANAME").AsString());
        if (hasOwners) dmn->OwnUser = fQ->FieldByName("ROLNAME").AsString();

        const std::string typType = fQ->FieldByName("TYPTYPE").AsString();
        // An empty typtype is stored as '\0'.
        dmn->TypType = typType.empty() ? '\0' : typType.front();
        // An enumeration without labels in pg_enum gets no values set.
        if (typType == "b")
            readBaseType(*fQ, o);
        else if (typType == "c")
            owners.emplace(fQ->FieldByName("TYPRELID").AsLargeInt(), dmn.get());
        else if (typType == "e")
            if (auto it = enumLabels.find(fQ->FieldByName("TYPOID").AsString()); it != enumLabels.end())
                dmn->fData->SetEnumValues(it->second);
        types.push_back(std::move(dmn));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
    // ExtractFields runs only after fQ is closed and cleared.
    ExtractFields(owners, "{c}");

    // A stop request ends filing early; the types not yet filed are destroyed when the vector goes
    // out of scope.
    for (auto& dmn : types) {
        LogObject(dmn->ObjName());
        objs->AddObj(std::move(dmn));
        PumpMessages();
        if (StopRequested()) break;
    }
}

} // namespace qav::extract
