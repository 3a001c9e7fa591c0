// Catalog step: domains, each with its check constraints.

#include <memory>
#include <sstream>
#include <string>

#include "extract/pg_expr_forms.h"
#include "extract/pg_extract.h"
#include "script/pg_expr_text.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/dmn_data.h"
#include "structure/options.h"

namespace qav::extract {

using structure::TPGSQLServerVersionType;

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
    const TPGSQLServerVersionType version = ConfiguredVersion();

    auto& sql = fQ->SQL();
    sql.Add("select cast(t.oid as integer) as oid, t.typname TYPNAME, t.typbasetype,");
    sql.Add("t.typnotnull TYPNOTNULL, t.typdefault TYPDEFAULT,");
    sql.Add("pg_catalog.format_type(t.typbasetype, null) as DATA_TYPE,");
    sql.Add("information_schema._pg_char_max_length(t.typbasetype, t.typtypmod) as CHAR_LENGTH,");
    sql.Add("information_schema._pg_numeric_precision(t.typbasetype, t.typtypmod) as PREC,");
    sql.Add("information_schema._pg_numeric_scale(t.typbasetype, t.typtypmod) as SCALE,");
    sql.Add("d.description, s.nspname SCHNAME");
    if (hasOwners) sql.Add(OwnerSelect("ROLNAME"));
    // The base type with its modifier as the server prints it ("bit varying(5)"), kept beside
    // the mapped type fields, as for columns.
    sql.Add(", pg_catalog.format_type(t.typbasetype, t.typtypmod) as TYPE_TEXT");
    sql.Add("from pg_catalog.pg_type t");
    sql.Add("join pg_catalog.pg_namespace s on s.oid = t.typnamespace");
    sql.Add("join pg_catalog.pg_type t1 on t1.oid = t.typbasetype");
    sql.Add("left join pg_catalog.pg_description d on d.objoid = t.oid and d.classoid = " +
            std::to_string(PGTypeOID));
    if (hasOwners) sql.Add(OwnerJoin("t.typowner"));
    sql.Add("where t.typtype = 'd' ");
    AddLines(sql, SchemaFilter("s.nspname", "and "));
    sql.Add(NotExtensionMember("pg_type", "t.oid"));

    // The check constraints of one domain, by a second query of this reader.
    std::unique_ptr<structure::TDBCQuery> qc = fConnection->CreateQuery();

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

        ApplyTypeMapping(fData, fQ->FieldByName("DATA_TYPE").AsString(),
                         fQ->FieldByName("CHAR_LENGTH").AsInteger(), fQ->FieldByName("PREC").AsInteger(),
                         fQ->FieldByName("SCALE").AsInteger());
        fData.TypeText = fQ->FieldByName("TYPE_TEXT").AsString();
        // Neither the default normaliser nor the serial rule of columns applies to domains.
        fData.SetDefValue(
            script::ExprRemoveParents(trimServerText(fQ->FieldByName("TYPDEFAULT").AsString())));

        auto& csql = qc->SQL();
        csql.Add("select cast(c.oid as integer) as oid, c.contypid, c.conname CONNAME, c.connamespace,");
        if (version < TPGSQLServerVersionType::st_PostgreSQL_12x)
            csql.Add("c.consrc CONSRC,");
        else
            csql.Add("pg_get_expr(c.conbin, c.conrelid) AS CONSRC,");
        csql.Add("c.contype");
        csql.Add("from pg_catalog.pg_constraint c");
        csql.Add("where c.contypid=:CONTYPID and c.contype='c' ");
        qc->ParamByName("CONTYPID").SetAsInteger(fQ->FieldByName("OID").AsInteger());
        qc->Open();
        while (!qc->Eof()) {
            // Several checks: fData keeps the last one returned; Checks keeps them all.
            const std::string conName = qc->FieldByName("CONNAME").AsString();
            fData.CtrName = conName;
            fData.CheckDef = checkCondition(qc->FieldByName("CONSRC").AsString());
            dmn->Checks.push_back(structure::TDmnCheck{conName, fData.CheckDef});
            if (!conName.empty()) dmn->CheckSysName();
            qc->Next();
        }
        qc->Close();
        qc->SQL().Clear();

        objs->AddObj(std::move(dmn));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
