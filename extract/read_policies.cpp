// Catalog steps for row-level security: the tables that enable or force it, their policies,
// and the privileges that roles hold on tables, views and sequences (with the roles that
// exist, so that the comparer can tell a grantee the target lacks).

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/gnt_data.h"
#include "structure/kinds/pol_data.h"
#include "structure/kinds/rol_data.h"

namespace qav::extract {

namespace {

// Appended right after each statement's own where clause: it needs pg_class aliased as c and a
// where clause to attach its "and" to, and drops every relation that pg_depend marks as an
// extension member (deptype 'e').
constexpr const char* kNotExtensionRelation = R"sql(and not exists (select 1 from pg_catalog.pg_depend e
  where e.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and e.objid = c.oid and e.deptype = 'e'))sql";

// Only ordinary and partitioned tables with row security enabled or forced; a table with both
// flags off yields no object.
constexpr const char* kRowSecurity =
    R"sql(select n.nspname, c.relname, c.relrowsecurity, c.relforcerowsecurity
from pg_catalog.pg_class c
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
where c.relkind in ('r', 'p') and (c.relrowsecurity or c.relforcerowsecurity))sql";

// Maps each command letter to its keyword, and any other letter to ALL. Role oids are aggregated,
// sorted by name and tab-separated, with oid 0 written as PUBLIC. The closing "where true" gives
// the appended "and" filters a clause to join.
constexpr const char* kPolicies = R"sql(select n.nspname, c.relname, p.polname, p.polpermissive,
  case p.polcmd when 'r' then 'SELECT' when 'a' then 'INSERT' when 'w' then 'UPDATE'
    when 'd' then 'DELETE' else 'ALL' end as cmd,
  (select pg_catalog.string_agg(x.name, chr(9) order by x.name)
     from (select case when r = 0 then 'PUBLIC' else pg_catalog.pg_get_userbyid(r) end as name
             from pg_catalog.unnest(p.polroles) r) x) as roles,
  pg_catalog.pg_get_expr(p.polqual, p.polrelid) as qual,
  pg_catalog.pg_get_expr(p.polwithcheck, p.polrelid) as withcheck
from pg_catalog.pg_policy p
join pg_catalog.pg_class c on c.oid = p.polrelid
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
where true)sql";

// The owner's own privileges are left out: they come with ownership, and the owner may differ
// between two databases.
constexpr const char* kPrivileges = R"sql(select n.nspname, c.relname, c.relkind,
  case when a.grantee = 0 then 'PUBLIC' else pg_catalog.pg_get_userbyid(a.grantee) end as grantee,
  a.privilege_type, a.is_grantable
from pg_catalog.pg_class c
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
cross join lateral pg_catalog.aclexplode(c.relacl) a
where c.relkind in ('r', 'p', 'v', 'm', 'S', 'f') and a.grantee <> c.relowner)sql";

// Splits on tabs: empty text gives an empty list rather than one empty entry, "a\tb" gives "a" and
// "b", and a trailing tab as in "a\t" gives "a" and a final empty entry.
std::vector<std::string> tabSeparated(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (!text.empty()) {
        const auto pos = text.find('\t', start);
        out.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return out;
}

} // namespace

// Two passes over the same query text, emptied between them: the row-security state of tables,
// then the policies.
void TPGDBExtract::ExtractPolicies() {
    structure::TCustomObjs* objs = fStructure->Objs();
    auto& sql = fQ->SQL();
    AddLines(sql, kRowSecurity);
    AddLines(sql, kNotExtensionRelation);
    AddLines(sql, SchemaFilter("n.nspname"));
    fQ->Open();
    while (!fQ->Eof()) {
        auto rls = std::make_unique<structure::TRlsData>(objs);
        rls->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        rls->SetObjName(fQ->FieldByName("RELNAME").AsString());
        rls->Enabled = fQ->FieldByName("RELROWSECURITY").AsBoolean();
        rls->Forced = fQ->FieldByName("RELFORCEROWSECURITY").AsBoolean();
        objs->AddObj(std::move(rls));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();

    AddLines(sql, kPolicies);
    AddLines(sql, kNotExtensionRelation);
    AddLines(sql, SchemaFilter("n.nspname"));
    fQ->Open();
    while (!fQ->Eof()) {
        auto pol = std::make_unique<structure::TPolData>(objs);
        pol->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        pol->TblName = fQ->FieldByName("RELNAME").AsString();
        pol->SetObjName(fQ->FieldByName("POLNAME").AsString());
        pol->Permissive = fQ->FieldByName("POLPERMISSIVE").AsBoolean();
        pol->Command = fQ->FieldByName("CMD").AsString();
        // The aggregated role names come back tab-joined and sorted, so the list keeps that sorted
        // order.
        pol->Roles = tabSeparated(fQ->FieldByName("ROLES").AsString());
        pol->Using = fQ->FieldByName("QUAL").AsString();
        pol->WithCheck = fQ->FieldByName("WITHCHECK").AsString();
        LogObject(pol->ObjKeyDef());
        objs->AddObj(std::move(pol));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

// Reads every role without a schema or extension filter, then the table privileges grouped by
// relation and grantee.
void TPGDBExtract::ExtractPrivileges() {
    structure::TCustomObjs* objs = fStructure->Objs();
    auto& sql = fQ->SQL();
    sql.Add("select r.rolname from pg_catalog.pg_roles r");
    fQ->Open();
    while (!fQ->Eof()) {
        auto rol = std::make_unique<structure::TRolData>(objs);
        rol->SetObjName(fQ->FieldByName("ROLNAME").AsString());
        objs->AddObj(std::move(rol));
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();

    AddLines(sql, kPrivileges);
    AddLines(sql, kNotExtensionRelation);
    AddLines(sql, SchemaFilter("n.nspname"));
    fQ->Open();
    // One object per relation and grantee, its privilege words sorted.
    std::map<std::string, std::unique_ptr<structure::TGntData>> grants;
    while (!fQ->Eof()) {
        // An object is built for each row but stored only when its key is new; otherwise it is
        // destroyed at the end of the iteration and the row's privilege goes onto the object
        // already held under that key.
        auto gnt = std::make_unique<structure::TGntData>(objs);
        gnt->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        gnt->SetObjName(fQ->FieldByName("RELNAME").AsString());
        gnt->Grantee = fQ->FieldByName("GRANTEE").AsString();
        // Relation kind 'S' marks a sequence; every other kind the statement allows leaves the
        // flag false.
        gnt->Sequence = fQ->FieldByName("RELKIND").AsString() == "S";
        auto& slot = grants[gnt->ObjKeyDef()];
        if (!slot) slot = std::move(gnt);
        // A privilege word goes to exactly one list, Grantable when it carries the grant option
        // and Privileges otherwise.
        const std::string privilege = fQ->FieldByName("PRIVILEGE_TYPE").AsString();
        (fQ->FieldByName("IS_GRANTABLE").AsBoolean() ? slot->Grantable : slot->Privileges)
            .push_back(privilege);
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
    // The map hands the objects over in key order, and sorting the words makes each list
    // independent of the order aclexplode returned them in.
    for (auto& [key, gnt] : grants) {
        std::sort(gnt->Privileges.begin(), gnt->Privileges.end());
        std::sort(gnt->Grantable.begin(), gnt->Grantable.end());
        objs->AddObj(std::move(gnt));
    }
}

} // namespace qav::extract
