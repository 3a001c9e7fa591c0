// Catalog step: domains, each with its check constraints.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "extract/pg_expr_forms.h"
#include "extract/pg_extract.h"
#include "extract/type_modifier.h"
#include "script/pg_expr_text.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/dmn_data.h"

namespace qav::extract {

namespace {

/// A check condition as it follows "CHECK": one balanced parenthesised condition. The server
/// prints a bare function call without parentheses ("isfinite(VALUE)"); that one gets a pair.
std::string checkCondition(const std::string& consrc) {
    const std::string body = script::ExprRemoveParents(trimServerText(consrc));
    return body.empty() ? body : structure::pgParenthesised(body);
}

} // namespace

void TPGDBExtract::ExtractDomains() {
    const bool hasOwners = IsPgAuthid || IsPgShadow;

    // The check constraints of all domains, each domain's in the order the catalog holds them.
    std::unordered_map<long long, std::vector<std::pair<std::string, std::string>>> checks;
    fQ->SQL().SetText(R"sql(select cast(c.contypid as bigint) as typ_oid, c.conname,
pg_catalog.pg_get_expr(c.conbin, 0) as consrc
from pg_catalog.pg_constraint c
where c.contypid <> 0 and c.contype = 'c'
order by c.ctid)sql");
    fQ->Open();
    {
        structure::TDBCField& typ = fQ->FieldByName("TYP_OID");
        structure::TDBCField& name = fQ->FieldByName("CONNAME");
        structure::TDBCField& text = fQ->FieldByName("CONSRC");
        for (; !fQ->Eof(); fQ->Next())
            checks[typ.AsLargeInt()].emplace_back(name.AsString(), text.AsString());
    }
    fQ->Close();

    // The base type with its modifier as the server prints it ("bit varying(5)"), kept beside
    // the mapped type fields, as for columns.
    fQ->SQL().SetText(std::string(R"sql(select cast(t.oid as bigint) as typ_oid, t.typname, t.typnotnull,
t.typdefault, cast(t.typbasetype as bigint) as base_type, t.typtypmod,
pg_catalog.format_type(t.typbasetype, null) as data_type,
pg_catalog.format_type(t.typbasetype, t.typtypmod) as type_text,
d.description, s.nspname as schname
)sql") + (hasOwners ? OwnerSelect("ROLNAME") : std::string()) +
                      R"sql(
from pg_catalog.pg_type t
join pg_catalog.pg_namespace s on s.oid = t.typnamespace
left join pg_catalog.pg_description d on d.objoid = t.oid
  and d.classoid = cast('pg_catalog.pg_type' as pg_catalog.regclass)
)sql" + (hasOwners ? OwnerJoin("t.typowner") : std::string()) +
                      R"sql(
where t.typtype = 'd'
)sql" + SchemaFilter("s.nspname", "and ") +
                      "\n" + NotExtensionMember("pg_type", "t.oid"));

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto dmn = std::make_unique<structure::TDmnData>(objs);
        structure::TFldData& fData = *dmn->fData;
        dmn->TypType = 'd';
        dmn->SetObjName(fQ->FieldByName("TYPNAME").AsString());
        dmn->SetSchema(fQ->FieldByName("SCHNAME").AsString());
        if (hasOwners) dmn->OwnUser = fQ->FieldByName("ROLNAME").AsString();
        fData.Nullable = !fQ->FieldByName("TYPNOTNULL").AsBoolean();
        dmn->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());

        const std::int64_t baseType = fQ->FieldByName("BASE_TYPE").AsLargeInt();
        const int typmod = fQ->FieldByName("TYPTYPMOD").AsInteger();
        fData.TypeText = fQ->FieldByName("TYPE_TEXT").AsString();
        ApplyTypeMapping(fData, fQ->FieldByName("DATA_TYPE").AsString(), typeCharLength(baseType, typmod),
                         typeNumericPrecision(baseType, typmod), typeNumericScale(baseType, typmod),
                         fData.TypeText);
        // Neither the default normaliser nor the serial rule of columns applies to domains.
        fData.SetDefValue(
            script::ExprRemoveParents(trimServerText(fQ->FieldByName("TYPDEFAULT").AsString())));

        if (const auto it = checks.find(fQ->FieldByName("TYP_OID").AsLargeInt()); it != checks.end()) {
            for (const auto& [conName, conSrc] : it->second) {
                // Several checks: fData keeps the last one; Checks keeps them all.
                fData.SetCtrName(conName);
                fData.SetCheckDef(checkCondition(conSrc));
                dmn->Checks.push_back(structure::TDmnCheck{conName, fData.CheckDef()});
                if (!conName.empty()) dmn->CheckSysName();
            }
        }

        objs->AddObj(std::move(dmn));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
