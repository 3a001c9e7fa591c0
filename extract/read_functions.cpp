// Catalog steps for routines (functions and procedures) and for the links between routines and
// what uses them or what their signatures name, from the catalog's own dependency records.
// Routines of extensions and aggregates (which have no CREATE FUNCTION form) are left out.

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"

namespace qav::extract {

namespace {

/// Pieces of a text joined by tab characters (empty pieces kept).
std::vector<std::string> tabPieces(const std::string& text) {
    // An empty text gives no pieces at all, not one empty piece; otherwise n tabs give n+1 pieces.
    // For "a\t\tb", the first find returns 1 and gives "a", the next returns 2 and gives "", and
    // the last returns npos and gives "b". So a routine whose only input is unnamed yields an
    // empty list, the same as one with no inputs.
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const auto pos = text.find('\t', start);
        out.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) return out;
        start = pos + 1;
    }
}

/// The routine's definition without the line break the server ends it with.
std::string definitionText(std::string def) {
    // Only trailing newlines, carriage returns and spaces are removed; leading whitespace and
    // trailing tabs stay. For example, "...$function$\n" ends at "$function$".
    while (!def.empty() && (def.back() == '\n' || def.back() == '\r' || def.back() == ' '))
        def.pop_back();
    return def;
}

// in_names joins, in position order and separated by chr(9), the names of input arguments only
// (modes i, b and v). When proargmodes is null, every one of the pronargs arguments counts as an
// input. Procedures get an empty result text. atomic is true when the body is stored as a parsed
// SQL body.
constexpr const char* kRoutines = R"sql(select n.nspname, p.proname, p.prokind, p.pronargdefaults,
  pg_catalog.oidvectortypes(p.proargtypes) as args,
  case when p.prokind = 'p' then '' else pg_catalog.pg_get_function_result(p.oid) end as result,
  (select pg_catalog.string_agg(coalesce(p.proargnames[i], ''), chr(9) order by i)
     from pg_catalog.generate_series(1, coalesce(pg_catalog.array_length(p.proargmodes, 1), p.pronargs)) i
    where p.proargmodes is null or p.proargmodes[i] in ('i', 'b', 'v')) as in_names,
  p.prosqlbody is not null as atomic,
  pg_catalog.pg_get_functiondef(p.oid) as def,
  pg_catalog.pg_get_userbyid(p.proowner) as owner)sql";

// Keeps functions, procedures and window functions, which leaves aggregates out. The not-exists
// test drops any routine with an extension-membership dependency (deptype 'e').
constexpr const char* kRoutinesFrom = R"sql(from pg_catalog.pg_proc p
join pg_catalog.pg_namespace n on n.oid = p.pronamespace
where p.prokind in ('f', 'p', 'w')
and not exists (select 1 from pg_catalog.pg_depend e
  where e.classid = cast('pg_catalog.pg_proc' as pg_catalog.regclass) and e.objid = p.oid and e.deptype = 'e'))sql";

// One row per catalog record "object depends on routine": the user's kind and the names that
// find it among the objects read.
constexpr const char* kUsers = R"sql(select fn.nspname as fn_nsp, f.proname as fn_name,
  pg_catalog.oidvectortypes(f.proargtypes) as fn_args,
  case d.classid
    when cast('pg_catalog.pg_constraint' as pg_catalog.regclass) then
      case when c.contypid <> 0 then 'domain' else 'constraint' end
    when cast('pg_catalog.pg_attrdef' as pg_catalog.regclass) then 'default'
    when cast('pg_catalog.pg_class' as pg_catalog.regclass) then 'index'
    when cast('pg_catalog.pg_rewrite' as pg_catalog.regclass) then 'view'
    when cast('pg_catalog.pg_trigger' as pg_catalog.regclass) then 'trigger'
    when cast('pg_catalog.pg_operator' as pg_catalog.regclass) then 'operator'
    when cast('pg_catalog.pg_proc' as pg_catalog.regclass) then 'routine'
    when cast('pg_catalog.pg_policy' as pg_catalog.regclass) then 'policy'
  end as kind,
  coalesce(rn.nspname, tn.nspname, opn.nspname, pn.nspname) as u_nsp,
  coalesce(r.relname, t.typname) as u_rel,
  coalesce(c.conname, a.attname, ic.relname, tg.tgname, o.oprname, p.proname, pol.polname) as u_name,
  coalesce(ol.typname, pg_catalog.oidvectortypes(p.proargtypes)) as u_left,
  orr.typname as u_right
from pg_catalog.pg_depend d
join pg_catalog.pg_proc f on d.refclassid = cast('pg_catalog.pg_proc' as pg_catalog.regclass) and d.refobjid = f.oid
join pg_catalog.pg_namespace fn on fn.oid = f.pronamespace
left join pg_catalog.pg_constraint c on d.classid = cast('pg_catalog.pg_constraint' as pg_catalog.regclass) and c.oid = d.objid
left join pg_catalog.pg_attrdef ad on d.classid = cast('pg_catalog.pg_attrdef' as pg_catalog.regclass) and ad.oid = d.objid
left join pg_catalog.pg_attribute a on a.attrelid = ad.adrelid and a.attnum = ad.adnum
left join pg_catalog.pg_index ix on d.classid = cast('pg_catalog.pg_class' as pg_catalog.regclass) and ix.indexrelid = d.objid
left join pg_catalog.pg_class ic on ic.oid = ix.indexrelid
left join pg_catalog.pg_rewrite rw on d.classid = cast('pg_catalog.pg_rewrite' as pg_catalog.regclass) and rw.oid = d.objid
left join pg_catalog.pg_trigger tg on d.classid = cast('pg_catalog.pg_trigger' as pg_catalog.regclass) and tg.oid = d.objid
left join pg_catalog.pg_policy pol on d.classid = cast('pg_catalog.pg_policy' as pg_catalog.regclass) and pol.oid = d.objid
left join pg_catalog.pg_class r on r.oid = coalesce(nullif(c.conrelid, 0), ad.adrelid, ix.indrelid, rw.ev_class, tg.tgrelid, pol.polrelid)
left join pg_catalog.pg_namespace rn on rn.oid = r.relnamespace
left join pg_catalog.pg_type t on t.oid = nullif(c.contypid, 0)
left join pg_catalog.pg_namespace tn on tn.oid = t.typnamespace
left join pg_catalog.pg_operator o on d.classid = cast('pg_catalog.pg_operator' as pg_catalog.regclass) and o.oid = d.objid
left join pg_catalog.pg_namespace opn on opn.oid = o.oprnamespace
left join pg_catalog.pg_type ol on ol.oid = o.oprleft
left join pg_catalog.pg_type orr on orr.oid = o.oprright
left join pg_catalog.pg_proc p on d.classid = cast('pg_catalog.pg_proc' as pg_catalog.regclass) and p.oid = d.objid
left join pg_catalog.pg_namespace pn on pn.oid = p.pronamespace
where d.deptype = 'n')sql";

// One row per type (or table row type) that a routine's signature names; an array stands for
// its element type.
constexpr const char* kSignatureTypes = R"sql(select fn.nspname as fn_nsp, f.proname as fn_name,
  pg_catalog.oidvectortypes(f.proargtypes) as fn_args,
  tn.nspname as t_nsp, t.typname as t_name, t.typrelid <> 0 as is_rel, r.relname as rel_name
from pg_catalog.pg_depend d
join pg_catalog.pg_proc f on d.classid = cast('pg_catalog.pg_proc' as pg_catalog.regclass) and d.objid = f.oid
join pg_catalog.pg_namespace fn on fn.oid = f.pronamespace
join pg_catalog.pg_type t0 on d.refclassid = cast('pg_catalog.pg_type' as pg_catalog.regclass) and t0.oid = d.refobjid
join pg_catalog.pg_type t on t.oid = case when t0.typcategory = 'A' and t0.typelem <> 0 then t0.typelem else t0.oid end
join pg_catalog.pg_namespace tn on tn.oid = t.typnamespace
left join pg_catalog.pg_class r on r.oid = t.typrelid
where d.deptype = 'n')sql";

} // namespace

// Reads every routine in the filtered schemas into a TPrcData. Each keeps the server's CREATE text
// alongside the signature pieces, and ObjKeyDef is logged per routine.
void TPGDBExtract::ExtractFunctions() {
    auto& sql = fQ->SQL();
    AddLines(sql, kRoutines);
    AddLines(sql, kRoutinesFrom);
    AddLines(sql, SchemaFilter("n.nspname"));
    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto prc = std::make_unique<structure::TPrcData>(objs);
        prc->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        prc->SetObjName(fQ->FieldByName("PRONAME").AsString());
        prc->OwnUser = fQ->FieldByName("OWNER").AsString();
        const std::string kind = fQ->FieldByName("PROKIND").AsString();
        // An empty prokind falls back to 'f', an ordinary function.
        prc->Kind = kind.empty() ? 'f' : kind.front();
        prc->ArgTypes = fQ->FieldByName("ARGS").AsString();
        prc->Result = fQ->FieldByName("RESULT").AsString();
        prc->ArgDefaults = fQ->FieldByName("PRONARGDEFAULTS").AsInteger();
        // Split back into the list that the query joined with tab characters.
        prc->InArgNames = tabPieces(fQ->FieldByName("IN_NAMES").AsString());
        prc->AtomicBody = fQ->FieldByName("ATOMIC").AsBoolean();
        prc->ServerDef = definitionText(fQ->FieldByName("DEF").AsString());
        LogObject(prc->ObjKeyDef());
        objs->AddObj(std::move(prc));
        PumpMessages();
        // Stopping leaves the loop early but still reaches Close and Clear below.
        if (StopRequested()) break;
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

// Looks routines and their users up among objects already read, so it only finds links after those
// read steps have run. It returns early when the structure is not a TObjs or holds no routines.
// Two passes follow: the objects that depend on a routine, then the tables and domains a routine's
// signature names.
void TPGDBExtract::LinkRoutineUsers() {
    auto* objs = dynamic_cast<structure::TObjs*>(fStructure->Objs());
    if (!objs || objs->Prc.Count() == 0) return;
    // Builds the routine key as schema.name(args). args is the same oidvectortypes text that
    // ExtractFunctions stored in ArgTypes, so overloads stay apart.
    const auto routine = [&](const std::string& nsp, const std::string& name, const std::string& args) {
        return objs->GetProcedure(nsp + "." + name + "(" + args + ")");
    };

    // Constraints are keyed by their text when their name is the generated one: found by name.
    std::map<std::tuple<std::string, std::string, std::string>, structure::TDbObj*> constraints;
    // A constraint with an empty ObjName goes into the map under its SysName, so both named and
    // generated-name constraints can be found by schema, table and name.
    for (const auto& e : objs->Ctr)
        if (auto* ctr = dynamic_cast<structure::TCtrData*>(e.Obj.get()))
            constraints.emplace(std::make_tuple(ctr->Schema(), ctr->TblName(),
                                                ctr->ObjName().empty() ? ctr->SysName : ctr->ObjName()),
                                ctr);

    auto& sql = fQ->SQL();
    AddLines(sql, kUsers);
    AddLines(sql, SchemaFilter("fn.nspname"));
    fQ->Open();
    while (!fQ->Eof()) {
        structure::TDbObj* fn =
            routine(fQ->FieldByName("FN_NSP").AsString(), fQ->FieldByName("FN_NAME").AsString(),
                    fQ->FieldByName("FN_ARGS").AsString());
        const std::string kind = fQ->FieldByName("KIND").AsString();
        const std::string nsp = fQ->FieldByName("U_NSP").AsString();
        const std::string rel = fQ->FieldByName("U_REL").AsString();
        const std::string name = fQ->FieldByName("U_NAME").AsString();
        const std::string left = fQ->FieldByName("U_LEFT").AsString();
        structure::TDbObj* user = nullptr;
        // A row whose routine was not read, such as an aggregate, an extension's routine or one
        // outside the filter, leaves user null and links nothing.
        if (!fn) {
        } else if (kind == "constraint") {
            auto it = constraints.find(std::make_tuple(nsp, rel, name));
            if (it != constraints.end()) user = it->second;
        } else if (kind == "domain") {
            // A domain check has conrelid 0, so u_rel falls through the coalesce to the domain's
            // type name.
            user = objs->GetDomain(nsp + "." + rel);
        } else if (kind == "default") {
            // For a column default, u_name is the column's attname and u_rel is its table.
            user = objs->GetTableField(nsp + "." + rel, name);
        } else if (kind == "index") {
            user = objs->GetIndex(nsp + "." + rel + "." + name);
        } else if (kind == "view") {
            // The rewrite rule is found through its ev_class relation, and the view is looked up
            // by that relation's name.
            user = objs->GetView(nsp + "." + rel);
        } else if (kind == "trigger") {
            user = objs->GetTrigger(nsp + "." + rel + "." + name);
        } else if (kind == "operator") {
            const std::string right = fQ->FieldByName("U_RIGHT").AsString();
            // The key spells a missing operand as NONE. For example, a prefix operator === on
            // integer in public gives "public.=== (NONE, integer)".
            user = objs->GetOperator(nsp + "." + name + " (" + (left.empty() ? "NONE" : left) + ", " +
                                     (right.empty() ? "NONE" : right) + ")");
        } else if (kind == "routine") {
            // For a routine user, u_left holds that routine's own argument types, because ol is
            // null and the coalesce takes oidvectortypes.
            user = routine(nsp, name, left);
        } else if (kind == "policy") {
            // Policies are searched in the Gnt list under a "POLICY schema.table.name" key.
            user = objs->Gnt.Find("POLICY " + nsp + "." + rel + "." + name);
        }
        // A routine that depends on itself is skipped; otherwise the user is linked as depending
        // on the routine.
        if (user && user != fn) objs->LinkDepend(user, fn, {}, 0, 0);
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();

    // Both schema filters apply, so a link is made only when both the routine's schema and the
    // type's schema pass the filter.
    AddLines(sql, kSignatureTypes);
    AddLines(sql, SchemaFilter("fn.nspname"));
    AddLines(sql, SchemaFilter("tn.nspname"));
    fQ->Open();
    while (!fQ->Eof()) {
        structure::TDbObj* fn =
            routine(fQ->FieldByName("FN_NSP").AsString(), fQ->FieldByName("FN_NAME").AsString(),
                    fQ->FieldByName("FN_ARGS").AsString());
        const std::string nsp = fQ->FieldByName("T_NSP").AsString();
        structure::TDbObj* used =
            fQ->FieldByName("IS_REL").AsBoolean()
                ? static_cast<structure::TDbObj*>(
                      objs->GetTable(nsp + "." + fQ->FieldByName("REL_NAME").AsString()))
                : static_cast<structure::TDbObj*>(
                      objs->GetDomain(nsp + "." + fQ->FieldByName("T_NAME").AsString()));
        // The direction is reversed from the first pass: here the routine depends on the table or
        // domain its signature names.
        if (fn && used) objs->LinkDepend(fn, used, {}, 0, 0);
        fQ->Next();
    }
    fQ->Close();
    fQ->SQL().Clear();
}

} // namespace qav::extract
