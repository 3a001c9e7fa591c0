#include "upgrade/dependents.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "access/connection.h"
#include "access/db_error.h"
#include "structure/sql_exec.h"
#include "upgrade/dependency_order.h"
#include "upgrade/upgrade_runner.h"

namespace qav::upgrade {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatement;
using structure::TStatType;

namespace {

/// What a statement changes that others may depend on: the object, as the catalog names it.
struct Changed {
    std::string kind; ///< "relation", "column" or "type"
    std::string schema;
    std::string name;
    std::string column;
};

/// The object a runnable statement drops, retypes or makes again; nullopt for the others.
std::optional<Changed> changedBy(const TStatement& st) {
    switch (st.ObjType) {
    case TDbObject::dboView:
    case TDbObject::dboTable:
        if (st.Operation == TDbOperation::odbDrop) return Changed{"relation", st.Shema, st.ObjName, {}};
        break;
    case TDbObject::dboField:
        if (st.Operation == TDbOperation::odbDrop ||
            (st.Operation == TDbOperation::odbAlter && !st.Conversion.empty()))
            return Changed{"column", st.Shema, st.OwnName, st.ObjName};
        break;
    case TDbObject::dboDomain:
        if (st.Operation == TDbOperation::odbReplace) return Changed{"type", st.Shema, st.ObjName, {}};
        break;
    default:
        break;
    }
    return std::nullopt;
}

/// The catalog entries of the changed objects: a relation and its row type, a column, a type
/// and its array type. Parameters: kinds, schemas, names and columns as arrays; each row names
/// its entry's position in them (from 1).
const char* const kChangedSql = R"sql(
select s.i, x.classid, x.objid, x.subid
from unnest($1::text[], $2::text[], $3::text[], $4::text[]) with ordinality as s(kind, sch, name, col, i)
cross join lateral (
    select 'pg_catalog.pg_class'::regclass::oid as classid, c.oid as objid, 0 as subid
    from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
    where s.kind = 'relation' and n.nspname = s.sch and c.relname = s.name
    union all
    select 'pg_catalog.pg_type'::regclass::oid, c.reltype, 0
    from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
    where s.kind = 'relation' and n.nspname = s.sch and c.relname = s.name and c.reltype <> 0
    union all
    select 'pg_catalog.pg_class'::regclass::oid, c.oid, a.attnum
    from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
    join pg_catalog.pg_attribute a on a.attrelid = c.oid
    where s.kind = 'column' and n.nspname = s.sch and c.relname = s.name and a.attname = s.col
      and not a.attisdropped
    union all
    select 'pg_catalog.pg_type'::regclass::oid, t.oid, 0
    from pg_catalog.pg_type t join pg_catalog.pg_namespace n on n.oid = t.typnamespace
    where s.kind = 'type' and n.nspname = s.sch and t.typname = s.name
    union all
    select 'pg_catalog.pg_type'::regclass::oid, t.typarray, 0
    from pg_catalog.pg_type t join pg_catalog.pg_namespace n on n.oid = t.typnamespace
    where s.kind = 'type' and n.nspname = s.sch and t.typname = s.name and t.typarray <> 0
) x
)sql";

/// The objects that depend (normally, not as parts or members) on the given catalog entries:
/// each row names the entry's position (from 1) and the dependent's class and oid.
const char* const kDependentsSql = R"sql(
select distinct r.i, d.classid, d.objid
from unnest($1::oid[], $2::oid[], $3::int[]) with ordinality as r(classid, objid, subid, i)
join pg_catalog.pg_depend d on d.refclassid = r.classid and d.refobjid = r.objid
                           and (r.subid = 0 or d.refobjsubid = r.subid)
where d.deptype = 'n'
)sql";

/// What the server knows of each dependent it can make again (functions and procedures, but not
/// aggregates; triggers of users; policies; rules; plain views), members of extensions left out:
/// its class and oid, kind, schema, name, table, name for messages, drop statement, create
/// statement, the statements that restore what the create does not (firing state, comment,
/// owner, privileges), and the catalog entries that other objects depend on it through (class
/// and oid arrays: a routine, or a view's relation and row type). Run with an empty search path,
/// so that every name is written with its schema.
const char* const kDescribeSql = R"sql(
with o(classid, objid) as (
    select u.classid, u.objid from unnest($1::oid[], $2::oid[]) as u(classid, objid)
    where not exists (select from pg_catalog.pg_depend e
                      where e.classid = u.classid and e.objid = u.objid and e.deptype = 'e'))
select o.classid, o.objid, case p.prokind when 'p' then 'procedure' else 'function' end, n.nspname, p.proname,
       '', p.oid::regprocedure::text,
       format('DROP %s %s', case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end, p.oid::regprocedure),
       pg_catalog.pg_get_functiondef(p.oid),
       array_remove(array[
           case when pg_catalog.obj_description(p.oid, 'pg_proc') is not null then format('COMMENT ON %s %s IS %L', case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end,
                  p.oid::regprocedure, pg_catalog.obj_description(p.oid, 'pg_proc')) end,
           case when p.proowner <> (select oid from pg_catalog.pg_roles where rolname = current_user)
                then format('ALTER %s %s OWNER TO %I', case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end,
                            p.oid::regprocedure, pg_catalog.pg_get_userbyid(p.proowner)) end,
           case when p.proacl is not null
                then format('REVOKE ALL ON %s %s FROM PUBLIC', case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end,
                            p.oid::regprocedure) end], null) ||
       coalesce((select array_agg(format('GRANT %s ON %s %s TO %s%s', a.privilege_type,
                                         case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end,
                                         p.oid::regprocedure,
                                         case a.grantee when 0 then 'PUBLIC' else quote_ident(pg_catalog.pg_get_userbyid(a.grantee)) end,
                                         case when a.is_grantable then ' WITH GRANT OPTION' else '' end))
                 from pg_catalog.aclexplode(p.proacl) a), '{}'),
       array['pg_catalog.pg_proc'::regclass::oid], array[p.oid]
from o join pg_catalog.pg_proc p on o.classid = 'pg_catalog.pg_proc'::regclass and p.oid = o.objid
join pg_catalog.pg_namespace n on n.oid = p.pronamespace
where p.prokind in ('f', 'p')
union all
select o.classid, o.objid, 'trigger', n.nspname, t.tgname, c.relname,
       format('trigger %I on %s', t.tgname, t.tgrelid::regclass),
       format('DROP TRIGGER %I ON %s', t.tgname, t.tgrelid::regclass),
       pg_catalog.pg_get_triggerdef(t.oid),
       array_remove(array[
           case t.tgenabled when 'D' then format('ALTER TABLE %s DISABLE TRIGGER %I', t.tgrelid::regclass, t.tgname)
                            when 'R' then format('ALTER TABLE %s ENABLE REPLICA TRIGGER %I', t.tgrelid::regclass, t.tgname)
                            when 'A' then format('ALTER TABLE %s ENABLE ALWAYS TRIGGER %I', t.tgrelid::regclass, t.tgname)
           end,
           case when pg_catalog.obj_description(t.oid, 'pg_trigger') is not null
                then format('COMMENT ON TRIGGER %I ON %s IS %L', t.tgname, t.tgrelid::regclass,
                            pg_catalog.obj_description(t.oid, 'pg_trigger')) end], null),
       '{}'::oid[], '{}'::oid[]
from o join pg_catalog.pg_trigger t on o.classid = 'pg_catalog.pg_trigger'::regclass and t.oid = o.objid
join pg_catalog.pg_class c on c.oid = t.tgrelid join pg_catalog.pg_namespace n on n.oid = c.relnamespace
where not t.tgisinternal
union all
select o.classid, o.objid, 'policy', n.nspname, p.polname, c.relname,
       format('policy %I on %s', p.polname, p.polrelid::regclass),
       format('DROP POLICY %I ON %s', p.polname, p.polrelid::regclass),
       format('CREATE POLICY %I ON %s AS %s FOR %s TO %s%s%s', p.polname, p.polrelid::regclass,
              case when p.polpermissive then 'PERMISSIVE' else 'RESTRICTIVE' end,
              case p.polcmd when 'r' then 'SELECT' when 'a' then 'INSERT' when 'w' then 'UPDATE'
                            when 'd' then 'DELETE' else 'ALL' end,
              case when p.polroles = '{0}' then 'PUBLIC'
                   else (select string_agg(quote_ident(r.rolname), ', ' order by r.rolname)
                         from pg_catalog.pg_roles r where r.oid = any(p.polroles)) end,
              coalesce(' USING (' || pg_catalog.pg_get_expr(p.polqual, p.polrelid) || ')', ''),
              coalesce(' WITH CHECK (' || pg_catalog.pg_get_expr(p.polwithcheck, p.polrelid) || ')', '')),
       array_remove(array[case when pg_catalog.obj_description(p.oid, 'pg_policy') is not null
                               then format('COMMENT ON POLICY %I ON %s IS %L', p.polname, p.polrelid::regclass,
                                           pg_catalog.obj_description(p.oid, 'pg_policy')) end], null),
       '{}'::oid[], '{}'::oid[]
from o join pg_catalog.pg_policy p on o.classid = 'pg_catalog.pg_policy'::regclass and p.oid = o.objid
join pg_catalog.pg_class c on c.oid = p.polrelid join pg_catalog.pg_namespace n on n.oid = c.relnamespace
union all
select o.classid, o.objid, 'rule', n.nspname, w.rulename, c.relname,
       format('rule %I on %s', w.rulename, w.ev_class::regclass),
       format('DROP RULE %I ON %s', w.rulename, w.ev_class::regclass),
       pg_catalog.pg_get_ruledef(w.oid),
       array_remove(array[case when pg_catalog.obj_description(w.oid, 'pg_rewrite') is not null
                               then format('COMMENT ON RULE %I ON %s IS %L', w.rulename, w.ev_class::regclass,
                                           pg_catalog.obj_description(w.oid, 'pg_rewrite')) end], null),
       '{}'::oid[], '{}'::oid[]
from o join pg_catalog.pg_rewrite w on o.classid = 'pg_catalog.pg_rewrite'::regclass and w.oid = o.objid
join pg_catalog.pg_class c on c.oid = w.ev_class join pg_catalog.pg_namespace n on n.oid = c.relnamespace
where w.rulename <> '_RETURN'
union all
select o.classid, o.objid, 'view', n.nspname, c.relname, '', c.oid::regclass::text,
       format('DROP VIEW %s', c.oid::regclass),
       format('CREATE VIEW %s%s AS %s', c.oid::regclass,
              coalesce(' WITH (' || array_to_string(c.reloptions, ', ') || ')', ''),
              pg_catalog.pg_get_viewdef(c.oid)),
       array_remove(array[
           case when pg_catalog.obj_description(c.oid, 'pg_class') is not null then format('COMMENT ON VIEW %s IS %L', c.oid::regclass, pg_catalog.obj_description(c.oid, 'pg_class')) end,
           case when c.relowner <> (select oid from pg_catalog.pg_roles where rolname = current_user)
                then format('ALTER VIEW %s OWNER TO %I', c.oid::regclass, pg_catalog.pg_get_userbyid(c.relowner)) end,
           case when c.relacl is not null then format('REVOKE ALL ON %s FROM PUBLIC', c.oid::regclass) end], null) ||
       coalesce((select array_agg(format('GRANT %s ON %s TO %s%s', a.privilege_type, c.oid::regclass,
                                         case a.grantee when 0 then 'PUBLIC' else quote_ident(pg_catalog.pg_get_userbyid(a.grantee)) end,
                                         case when a.is_grantable then ' WITH GRANT OPTION' else '' end))
                 from pg_catalog.aclexplode(c.relacl) a), '{}'),
       array['pg_catalog.pg_class'::regclass::oid, 'pg_catalog.pg_type'::regclass::oid], array[c.oid, c.reltype]
from o join pg_catalog.pg_rewrite w on o.classid = 'pg_catalog.pg_rewrite'::regclass and w.oid = o.objid
join pg_catalog.pg_class c on c.oid = w.ev_class and c.relkind = 'v'
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
where w.rulename = '_RETURN'
)sql";

/// A dependent found on the target.
struct Dependent {
    std::string kind, schema, name, table, label, dropSql, createSql;
    std::vector<std::string> extras;
    /// The catalog entries that others depend on it through: classes and oids.
    std::vector<std::string> refClasses, refOids;
    std::set<std::size_t> dependsOn; ///< other dependents it was found through
    std::set<std::size_t> blocks;    ///< runnable positions of the statements it is in the way of
};

/// A catalog entry whose dependents are looked for, with the statements they are in the way of.
struct Ref {
    std::string classid, objid, subid;
    std::set<std::size_t> blocks;
    std::size_t through = SIZE_MAX; ///< the dependent it belongs to; SIZE_MAX for a changed object
};

/// A text[] parameter from a libpq array value such as {a,"b c"}.
std::vector<std::string> textArray(const char* value) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool any = false;
    for (const char* p = value; *p; ++p) {
        const char c = *p;
        if (quoted) {
            if (c == '\\' && p[1]) {
                item += *++p;
            } else if (c == '"') {
                quoted = false;
            } else {
                item += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',' || c == '}') {
            if (any || !item.empty()) items.push_back(item);
            item.clear();
            any = false;
        } else if (c != '{') {
            item += c;
            any = true;
        }
    }
    return items;
}

/// An array literal of @p items for a text[] or oid[] parameter.
std::string arrayLiteral(const std::vector<std::string>& items) {
    std::string text = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "\"" : ",\"";
        for (const char c : items[i]) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "}";
}

std::string cell(const access::PgResultPtr& r, int row, int column) {
    return PQgetvalue(r.get(), row, column);
}

/// The statement kind a dependent's statements carry, as the comparer labels the same kinds.
TDbObject objectKind(const std::string& kind) {
    if (kind == "function") return TDbObject::dboFunction;
    if (kind == "procedure") return TDbObject::dboProcedure;
    if (kind == "trigger") return TDbObject::dboTrigger;
    if (kind == "policy") return TDbObject::dboGrant;
    if (kind == "rule") return TDbObject::dboRule;
    return TDbObject::dboView;
}

bool sameFamily(TDbObject a, TDbObject b) {
    const auto routine = [](TDbObject k) {
        return k == TDbObject::dboFunction || k == TDbObject::dboProcedure;
    };
    return a == b || (routine(a) && routine(b));
}

/// Whether a statement of the plan may be about @p d itself: the plan then handles it. Judged
/// by kind and name alone (a trigger's statements do not always name its table, a routine's
/// not always its schema): a namesake taken for it leaves the change failing as before, while
/// keeping an object the plan drops or makes itself would fail the change's unit.
bool handledByPlan(const std::vector<const TStatement*>& statements, const Dependent& d) {
    const TDbObject kind = objectKind(d.kind);
    return std::any_of(statements.begin(), statements.end(), [&](const TStatement* st) {
        return sameFamily(st->ObjType, kind) && st->ObjName == d.name &&
               (d.table.empty() || st->OwnName.empty() || st->OwnName == d.table);
    });
}

/// A text the server printed, without the statement's closing semicolon.
std::string withoutSemicolon(std::string text) {
    while (!text.empty() && (text.back() == ';' || static_cast<unsigned char>(text.back()) <= ' '))
        text.pop_back();
    return text;
}

/// Moves the statement just added to @p exec to @p index.
void moveLastTo(structure::TCustomSQLExec& exec, int index) {
    auto st = std::move(exec.StatSeq.back());
    exec.StatSeq.pop_back();
    exec.StatSeq.insert(exec.StatSeq.begin() + index, std::move(st));
}

/// Finds every dependent of @p refs that the server can make again, at any depth.
std::vector<Dependent> findDependents(access::Connection& target, std::vector<Ref> refs) {
    std::vector<Dependent> found;
    std::map<std::pair<std::string, std::string>, std::size_t> known; // (class, oid) -> found
    std::set<std::pair<std::string, std::string>> unknown;            // entries we cannot make again
    for (int depth = 0; depth < 16 && !refs.empty(); ++depth) {
        std::vector<std::string> classids, objids, subids;
        for (const Ref& ref : refs) {
            classids.push_back(ref.classid);
            objids.push_back(ref.objid);
            subids.push_back(ref.subid);
        }
        const access::PgResultPtr deps = target.executeParams(
            kDependentsSql, {arrayLiteral(classids), arrayLiteral(objids), arrayLiteral(subids)});
        std::vector<std::pair<std::size_t, std::pair<std::string, std::string>>> links;
        std::vector<std::string> newClasses, newOids;
        for (int row = 0; row < PQntuples(deps.get()); ++row) {
            const auto entry = std::make_pair(cell(deps, row, 1), cell(deps, row, 2));
            links.emplace_back(std::stoul(cell(deps, row, 0)) - 1, entry);
            if (known.count(entry) || unknown.count(entry)) continue;
            unknown.insert(entry); // until described
            newClasses.push_back(entry.first);
            newOids.push_back(entry.second);
        }
        if (!newClasses.empty()) {
            const access::PgResultPtr d =
                target.executeParams(kDescribeSql, {arrayLiteral(newClasses), arrayLiteral(newOids)});
            for (int row = 0; row < PQntuples(d.get()); ++row) {
                Dependent dep;
                dep.kind = cell(d, row, 2);
                dep.schema = cell(d, row, 3);
                dep.name = cell(d, row, 4);
                dep.table = cell(d, row, 5);
                dep.label = cell(d, row, 6);
                dep.dropSql = cell(d, row, 7);
                dep.createSql = withoutSemicolon(cell(d, row, 8));
                dep.extras = textArray(PQgetvalue(d.get(), row, 9));
                dep.refClasses = textArray(PQgetvalue(d.get(), row, 10));
                dep.refOids = textArray(PQgetvalue(d.get(), row, 11));
                const auto entry = std::make_pair(cell(d, row, 0), cell(d, row, 1));
                unknown.erase(entry);
                known[entry] = found.size();
                found.push_back(std::move(dep));
            }
        }
        // Each link carries the statements its ref stands in the way of; a dependent whose set
        // grew passes them on to its own dependents.
        std::set<std::size_t> grown;
        for (const auto& [from, entry] : links) {
            const auto it = known.find(entry);
            if (it == known.end()) continue; // not one we can make again: the change fails as before
            Dependent& dep = found[it->second];
            const Ref& ref = refs[from];
            if (ref.through != SIZE_MAX && ref.through != it->second) dep.dependsOn.insert(ref.through);
            for (const std::size_t b : ref.blocks)
                if (dep.blocks.insert(b).second) grown.insert(it->second);
        }
        std::vector<Ref> next;
        for (const std::size_t index : grown) {
            const Dependent& dep = found[index];
            for (std::size_t i = 0; i < dep.refClasses.size() && i < dep.refOids.size(); ++i)
                next.push_back({dep.refClasses[i], dep.refOids[i], "0", dep.blocks, index});
        }
        refs = std::move(next);
    }
    return found;
}

} // namespace

TKeptDependents KeepDependents(structure::TCustomSQLExec& exec, access::Connection& target) {
    TKeptDependents result;
    const std::vector<const TStatement*> statements = RunnableStatements(exec);
    std::vector<std::size_t> changing;
    std::vector<std::string> kinds, schemas, names, columns;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const auto changed = changedBy(*statements[i]);
        if (!changed) continue;
        changing.push_back(i);
        kinds.push_back(changed->kind);
        schemas.push_back(changed->schema);
        names.push_back(changed->name);
        columns.push_back(changed->column);
    }
    if (changing.empty()) return result;

    std::vector<Dependent> found;
    target.startTransaction();
    try {
        // Every name printed with its schema, whatever the session's search path.
        target.execute("SET LOCAL search_path = ''");
        std::vector<Ref> refs;
        const access::PgResultPtr r =
            target.executeParams(kChangedSql, {arrayLiteral(kinds), arrayLiteral(schemas),
                                               arrayLiteral(names), arrayLiteral(columns)});
        for (int row = 0; row < PQntuples(r.get()); ++row)
            refs.push_back({cell(r, row, 1),
                            cell(r, row, 2),
                            cell(r, row, 3),
                            {changing.at(std::stoul(cell(r, row, 0)) - 1)}});
        found = findDependents(target, std::move(refs));
        target.rollback();
    } catch (...) {
        try {
            target.rollback();
        } catch (const std::exception&) {
            // The session is gone; the error thrown says why.
        }
        throw;
    }

    // What the plan drops, makes or changes itself is its own business.
    std::vector<std::size_t> keep;
    std::map<std::size_t, std::size_t> position; // found -> keep
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!found[i].blocks.empty() && !handledByPlan(statements, found[i])) {
            position[i] = keep.size();
            keep.push_back(i);
        }
    if (keep.empty()) return result;
    std::vector<TDependencyNode> nodes;
    for (const std::size_t i : keep) {
        TDependencyNode node{found[i].label, {}};
        for (const std::size_t d : found[i].dependsOn)
            if (const auto it = position.find(d); it != position.end()) node.dependsOn.push_back(it->second);
        nodes.push_back(std::move(node));
    }
    const TDependencyOrder order = OrderByDependencies(nodes);
    result.notes = order.cycles;

    // Where each goes: in each unit holding statements it is in the way of, dropped before the
    // first of them and made again after the unit, so that it joins only those units.
    std::vector<std::size_t> unitEnd(statements.size());
    for (const TUnitRange& unit : GroupUnits(statements))
        for (std::size_t i = unit.begin; i < unit.end; ++i)
            unitEnd[i] = unit.end - 1;
    /// The first statement in the way of each unit (known by its last position).
    const auto firstByUnit = [&unitEnd](const Dependent& d) {
        std::map<std::size_t, std::size_t> first;
        for (const std::size_t b : d.blocks) // in ascending order
            first.emplace(unitEnd[b], b);
        return first;
    };
    struct Block {
        std::vector<std::size_t> creates; ///< keep indexes, in the order they are made
        std::vector<std::size_t> drops;   ///< keep indexes, in the order they are dropped
    };
    std::map<int, Block> blocks; // exec index to insert at -> what goes there
    bool routines = false;
    for (const std::size_t k : order.order) {
        const Dependent& d = found[keep[k]];
        for (const auto& unit : firstByUnit(d))
            blocks[exec.IndexOf(statements[unit.first]) + 1].creates.push_back(k);
        routines = routines || d.kind == "function" || d.kind == "procedure";
    }
    for (auto it = order.order.rbegin(); it != order.order.rend(); ++it) {
        const Dependent& d = found[keep[*it]];
        for (const auto& unit : firstByUnit(d)) {
            const int at = exec.IndexOf(statements[unit.second]);
            blocks[at].drops.push_back(*it);
            result.kept.push_back({d.kind, d.label});
        }
    }

    const auto add = [&exec](int& at, const std::string& text, const Dependent& d, TDbOperation op) {
        if (TStatement* st =
                exec.Add(text, TStatType::stStatement, d.name, objectKind(d.kind), op, d.table)) {
            st->Shema = d.schema;
            moveLastTo(exec, at++);
        }
    };
    const auto comment = [&exec](int& at, const std::string& text) {
        exec.AddComment(text);
        moveLastTo(exec, at++);
    };
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        int at = it->first;
        if (!it->second.creates.empty())
            comment(at, "/* Create again the dependents of the change above... */");
        for (const std::size_t k : it->second.creates) {
            const Dependent& d = found[keep[k]];
            add(at, d.createSql, d, TDbOperation::odbCreate);
            for (const std::string& extra : d.extras)
                add(at, extra, d, TDbOperation::odbAlter);
        }
        if (!it->second.drops.empty()) {
            comment(at, "/* Drop the dependents of the change below (made again after it)... */");
            if (routines && std::next(it) == blocks.rend()) {
                // Their bodies are checked when they are made again; what they read may still
                // be on its way.
                if (exec.Add("SET check_function_bodies = false", TStatType::stStatement, {},
                             TDbObject::dboUnknown, TDbOperation::odbUnknown))
                    moveLastTo(exec, at++);
            }
        }
        for (const std::size_t k : it->second.drops)
            add(at, found[keep[k]].dropSql, found[keep[k]], TDbOperation::odbDrop);
    }
    return result;
}

} // namespace qav::upgrade
