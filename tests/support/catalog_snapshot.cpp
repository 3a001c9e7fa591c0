/*
 * Snapshots the user-visible schema of a PostgreSQL test database as text, so that two databases
 * can be compared kind by kind. catalogKinds holds one catalog query per kind of object, each
 * returning the object's quoted name first and a normalised description after it. catalogSnapshot
 * runs these through TestDatabase::rows, turns each row into one line, sorts the lines and stores
 * the text under the kind's name. Asked for installerOnly, it takes only the flagged kinds and
 * leaves out rules, routines, triggers, row security, policies, privileges and comments.
 */
#include "tests/support/catalog_snapshot.h"

#include "tests/support/test_database.h"

#include <algorithm>

namespace qav::test {

// Every query lists the objects of user schemas that no extension owns, first column the
// object's quoted name; the rows are sorted bytewise here.
const std::vector<CatalogKind>& catalogKinds() {
    // Built once, on the first call, as a function-local static. Each entry is a name, the
    // installer flag read by catalogSnapshot, and the query. Nearly every query repeats the same
    // filter. It drops pg_catalog, information_schema and the pg_toast and pg_temp schemas, and
    // any object with an extension dependency in pg_depend (deptype 'e'), so objects an extension
    // brings show up only as that extension's row.
    static const std::vector<CatalogKind> kinds = {
        {"schemas", true, R"sql(
select quote_ident(n.nspname)
from pg_namespace n
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_namespace'::regclass and e.objid = n.oid and e.deptype = 'e')
)sql"},
        {"tables", true, R"sql(
select format('%I.%I', n.nspname, c.relname), c.relkind::text || c.relpersistence::text,
       coalesce(array_to_string(c.reloptions, ','), '')
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
where c.relkind in ('r', 'p')
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        // Partitioned tables with their key, partitions and inheritance children with their
        // parents (by name; the order of several parents is not compared) and bound.
        {"table parents", true, R"sql(
select format('%I.%I', n.nspname, c.relname),
       concat_ws(' ', 'partition by ' || pg_get_partkeydef(c.oid),
                 'of ' || (select string_agg(format('%I.%I', pn.nspname, p.relname), ', '
                                             order by pn.nspname collate "C", p.relname collate "C")
                           from pg_inherits i
                           join pg_class p on p.oid = i.inhparent
                           join pg_namespace pn on pn.oid = p.relnamespace
                           where i.inhrelid = c.oid),
                 pg_get_expr(c.relpartbound, c.oid))
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
where c.relkind in ('r', 'p') and (c.relkind = 'p' or exists (select from pg_inherits i where i.inhrelid = c.oid))
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        // now() and CURRENT_TIMESTAMP, ('now'::text)::date and CURRENT_DATE: one value under two
        // spellings; the upgrade writes the standard one.
        {"columns", true, R"sql(
select format('%I.%I.%I', n.nspname, c.relname, a.attname),
       format_type(a.atttypid, a.atttypmod)
       || case when a.attnotnull then ' not null' else '' end
       || case when a.attcollation <> t.typcollation then ' collate ' || quote_ident(co.collname) else '' end
       || coalesce(' default ' || regexp_replace(regexp_replace(pg_get_expr(d.adbin, d.adrelid),
                                                                '^now\(\)$', 'CURRENT_TIMESTAMP'),
                                                 '^\(''now''::text\)::date$', 'CURRENT_DATE'), '')
       || case a.attidentity when 'a' then ' identity always' when 'd' then ' identity by default' else '' end
       || case a.attgenerated when 's' then ' stored' else '' end
from pg_attribute a
join pg_class c on c.oid = a.attrelid and c.relkind in ('r', 'p')
join pg_namespace n on n.oid = c.relnamespace
join pg_type t on t.oid = a.atttypid
left join pg_collation co on co.oid = a.attcollation
left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
where a.attnum > 0 and not a.attisdropped
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        {"constraints", true, R"sql(
select format('%I.%I.%I', n.nspname, c.relname, k.conname),
       k.contype::text || ' ' || pg_get_constraintdef(k.oid)
from pg_constraint k
join pg_class c on c.oid = k.conrelid
join pg_namespace n on n.oid = c.relnamespace
where k.contype in ('p', 'u', 'f', 'c', 'x')
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        {"indexes", true, R"sql(
select format('%I.%I', n.nspname, ci.relname), pg_get_indexdef(i.indexrelid)
from pg_index i
join pg_class ci on ci.oid = i.indexrelid
join pg_class c on c.oid = i.indrelid and c.relkind in ('r', 'p', 'm')
join pg_namespace n on n.oid = ci.relnamespace
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        // Identity sequences belong to their column.
        {"sequences", true, R"sql(
select format('%I.%I', n.nspname, c.relname),
       format('%s start %s min %s max %s increment %s cache %s%s owned by %s',
              format_type(s.seqtypid, null), s.seqstart, s.seqmin, s.seqmax, s.seqincrement, s.seqcache,
              case when s.seqcycle then ' cycle' else '' end,
              coalesce((select format('%I.%I.%I', tn.nspname, t.relname, a.attname)
                        from pg_depend d
                        join pg_class t on t.oid = d.refobjid
                        join pg_namespace tn on tn.oid = t.relnamespace
                        join pg_attribute a on a.attrelid = t.oid and a.attnum = d.refobjsubid
                        where d.classid = 'pg_class'::regclass and d.objid = c.oid
                          and d.refclassid = 'pg_class'::regclass and d.refobjsubid > 0 and d.deptype = 'a'),
                       'none'))
from pg_sequence s
join pg_class c on c.oid = s.seqrelid
join pg_namespace n on n.oid = c.relnamespace
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype in ('e', 'i'))
)sql"},
        {"views", true, R"sql(
select format('%I.%I', n.nspname, c.relname),
       coalesce(array_to_string(c.reloptions, ','), '') || E'\n' || pg_get_viewdef(c.oid)
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
where c.relkind = 'v'
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        {"materialized views", true, R"sql(
select format('%I.%I', n.nspname, c.relname),
       case when c.relispopulated then 'populated' else 'not populated' end || E'\n' || pg_get_viewdef(c.oid)
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
where c.relkind = 'm'
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        {"domains", true, R"sql(
select format('%I.%I', n.nspname, t.typname),
       format_type(t.typbasetype, t.typtypmod)
       || case when t.typnotnull then ' not null' else '' end
       || coalesce(' default ' || t.typdefault, '')
       || coalesce((select ' ' || string_agg(format('%I %s', k.conname, pg_get_constraintdef(k.oid)), ' '
                                             order by k.conname collate "C")
                    from pg_constraint k where k.contypid = t.oid), '')
from pg_type t
join pg_namespace n on n.oid = t.typnamespace
where t.typtype = 'd'
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_type'::regclass and e.objid = t.oid and e.deptype = 'e')
)sql"},
        // Enumerations with their labels in order, composite types with their attributes in order.
        {"types", true, R"sql(
select format('%I.%I', n.nspname, t.typname),
       case t.typtype
           when 'e' then 'enum ' || coalesce((select string_agg(quote_literal(e.enumlabel), ', '
                                                                order by e.enumsortorder)
                                              from pg_enum e where e.enumtypid = t.oid), '')
           else 'composite ' || coalesce((select string_agg(format('%I %s', a.attname,
                                                                   format_type(a.atttypid, a.atttypmod)), ', '
                                                            order by a.attnum)
                                          from pg_attribute a
                                          where a.attrelid = t.typrelid and a.attnum > 0
                                            and not a.attisdropped), '')
       end
from pg_type t
join pg_namespace n on n.oid = t.typnamespace
left join pg_class c on c.oid = t.typrelid
where (t.typtype = 'e' or (t.typtype = 'c' and c.relkind = 'c'))
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_type'::regclass and e.objid = t.oid and e.deptype = 'e')
)sql"},
        {"operators", true, R"sql(
select format('%I.%s(%s, %s)', n.nspname, o.oprname, coalesce(format_type(nullif(o.oprleft, 0), null), 'none'),
              format_type(o.oprright, null)),
       format('%s commutator %s negator %s restrict %s join %s%s%s', o.oprcode::regprocedure,
              nullif(o.oprcom, 0)::regoperator, nullif(o.oprnegate, 0)::regoperator,
              nullif(o.oprrest, 0)::regproc, nullif(o.oprjoin, 0)::regproc,
              case when o.oprcanhash then ' hashes' else '' end,
              case when o.oprcanmerge then ' merges' else '' end)
from pg_operator o
join pg_namespace n on n.oid = o.oprnamespace
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_operator'::regclass and e.objid = o.oid and e.deptype = 'e')
)sql"},
        {"operator classes", true, R"sql(
select format('%I.%I using %s', n.nspname, c.opcname, am.amname),
       format('for %s%s family %I', format_type(c.opcintype, null),
              case when c.opcdefault then ' default' else '' end, f.opfname)
       || coalesce((select ' ' || string_agg(format('op %s %s', o.amopstrategy, o.amopopr::regoperator), ' '
                                             order by o.amopstrategy)
                    from pg_amop o
                    where o.amopfamily = c.opcfamily and o.amoplefttype = c.opcintype
                      and o.amoprighttype = c.opcintype), '')
       || coalesce((select ' ' || string_agg(format('fn %s %s', p.amprocnum, p.amproc::regprocedure), ' '
                                             order by p.amprocnum)
                    from pg_amproc p
                    where p.amprocfamily = c.opcfamily and p.amproclefttype = c.opcintype
                      and p.amprocrighttype = c.opcintype), '')
from pg_opclass c
join pg_namespace n on n.oid = c.opcnamespace
join pg_am am on am.oid = c.opcmethod
join pg_opfamily f on f.oid = c.opcfamily
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_opclass'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        {"conversions", true, R"sql(
select format('%I.%I', n.nspname, c.conname),
       format('%s to %s from %s%s', pg_encoding_to_char(c.conforencoding), pg_encoding_to_char(c.contoencoding),
              c.conproc::regproc, case when c.condefault then ' default' else '' end)
from pg_conversion c
join pg_namespace n on n.oid = c.connamespace
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_conversion'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        // plpgsql comes with every database.
        {"extensions", true, R"sql(
select quote_ident(e.extname), format('schema %I version %s', n.nspname, e.extversion)
from pg_extension e
join pg_namespace n on n.oid = e.extnamespace
where e.extname <> 'plpgsql'
)sql"},
        {"rules", false, R"sql(
select format('%I.%I.%I', n.nspname, c.relname, r.rulename), pg_get_ruledef(r.oid)
from pg_rewrite r
join pg_class c on c.oid = r.ev_class
join pg_namespace n on n.oid = c.relnamespace
where r.rulename <> '_RETURN'
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        // Aggregates have no CREATE FUNCTION form and are not compared.
        {"routines", false, R"sql(
select format('%I.%I(%s)', n.nspname, p.proname, oidvectortypes(p.proargtypes)), pg_get_functiondef(p.oid)
from pg_proc p
join pg_namespace n on n.oid = p.pronamespace
where p.prokind <> 'a'
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_proc'::regclass and e.objid = p.oid and e.deptype = 'e')
)sql"},
        // Internal triggers belong to foreign keys, those with a parent to a partition.
        {"triggers", false, R"sql(
select format('%I.%I.%I', n.nspname, c.relname, t.tgname), t.tgenabled::text || ' ' || pg_get_triggerdef(t.oid)
from pg_trigger t
join pg_class c on c.oid = t.tgrelid
join pg_namespace n on n.oid = c.relnamespace
where not t.tgisinternal and t.tgparentid = 0
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        {"row security", false, R"sql(
select format('%I.%I', n.nspname, c.relname), c.relrowsecurity::text || ' ' || c.relforcerowsecurity::text
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
where c.relkind in ('r', 'p') and (c.relrowsecurity or c.relforcerowsecurity)
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        {"policies", false, R"sql(
select format('%I.%I.%I', n.nspname, c.relname, p.polname),
       format('%s %s to %s using %s check %s', case when p.polpermissive then 'permissive' else 'restrictive' end,
              p.polcmd::text, (select string_agg(x.name, ',' order by x.name)
                         from (select case when r = 0 then 'public' else quote_ident(pg_get_userbyid(r)) end as name
                               from unnest(p.polroles) r) x),
              coalesce(pg_get_expr(p.polqual, p.polrelid), '-'), coalesce(pg_get_expr(p.polwithcheck, p.polrelid), '-'))
from pg_policy p
join pg_class c on c.oid = p.polrelid
join pg_namespace n on n.oid = c.relnamespace
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
)sql"},
        // The owner's own privileges come with ownership and are left out.
        {"privileges", false, R"sql(
select format('%I.%I to %s', n.nspname, c.relname,
              case when a.grantee = 0 then 'public' else quote_ident(pg_get_userbyid(a.grantee)) end),
       string_agg(a.privilege_type || case when a.is_grantable then '*' else '' end, ','
                  order by a.privilege_type)
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
cross join lateral aclexplode(c.relacl) a
where a.grantee <> c.relowner
  and n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
group by n.nspname, c.relname, a.grantee
)sql"},
        // Comments of schemas, relations, columns, types and constraints.
        {"comments", false, R"sql(
select format('schema %I', n.nspname), d.description
from pg_description d
join pg_namespace n on d.classoid = 'pg_namespace'::regclass and d.objoid = n.oid
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
union all
select format('%s %I.%I%s', c.relkind, n.nspname, c.relname,
              case when d.objsubid > 0 then '.' || quote_ident(a.attname) else '' end), d.description
from pg_description d
join pg_class c on d.classoid = 'pg_class'::regclass and d.objoid = c.oid
join pg_namespace n on n.oid = c.relnamespace
left join pg_attribute a on a.attrelid = c.oid and a.attnum = d.objsubid and d.objsubid > 0
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_class'::regclass and e.objid = c.oid and e.deptype = 'e')
union all
select format('type %I.%I', n.nspname, t.typname), d.description
from pg_description d
join pg_type t on d.classoid = 'pg_type'::regclass and d.objoid = t.oid
join pg_namespace n on n.oid = t.typnamespace
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
  and not exists (select from pg_depend e
                  where e.classid = 'pg_type'::regclass and e.objid = t.oid and e.deptype = 'e')
union all
select format('constraint %I.%I', n.nspname, k.conname), d.description
from pg_description d
join pg_constraint k on d.classoid = 'pg_constraint'::regclass and d.objoid = k.oid
join pg_namespace n on n.oid = k.connamespace
where n.nspname <> all (array['pg_catalog', 'information_schema']) and n.nspname !~ '^pg_(toast|temp)'
)sql"},
    };
    // Where order or settings could leak into the text, the queries pin it down. Every aggregated
    // list has its own ORDER BY, some with collate "C". Column defaults now() and
    // ('now'::text)::date become CURRENT_TIMESTAMP and CURRENT_DATE. Sequences also skip internal
    // dependencies (deptype 'i'), leaving identity sequences to the column's identity text.
    // Triggers skip internal ones and those with a parent. Privileges skip the owner's grants and
    // fold each grantee's rights into one comma list, with '*' marking grant option. Callers get a
    // reference to the static table.
    return kinds;
}

// installerOnly keeps only the fifteen kinds flagged true, and false runs all twenty-two. The
// queries run one after another, each as a separate call to db.rows.
std::map<std::string, std::string> catalogSnapshot(const TestDatabase& db, bool installerOnly) {
    // Keyed by kind name. A kind whose query returns no rows still gets an entry with empty text,
    // so two snapshots taken with the same flag hold the same keys.
    std::map<std::string, std::string> snapshot;
    for (const CatalogKind& kind : catalogKinds()) {
        // Unflagged kinds are skipped before their query runs, so an installer-only snapshot never
        // reads pg_rewrite, pg_proc, pg_trigger, pg_policy or pg_description.
        if (installerOnly && !kind.installer) continue;
        std::vector<std::string> lines;
        // Each value of the row is taken as a string in select-list order, so the quoted name
        // leads each line.
        for (const auto& row : db.rows(kind.sql)) {
            std::string line;
            // The separator goes before every value but the first, decided by whether the line is
            // still empty. A row of "s.t", "rp" and "" becomes "s.t | rp | ".
            for (const auto& value : row)
                line += (line.empty() ? "" : " | ") + value;
            lines.push_back(std::move(line));
        }
        // No query has an outer ORDER BY, so the server's row order is not fixed, and sorting here
        // lets equal catalogs give equal text. std::string compares characters as unsigned bytes,
        // so "B" sorts before "a".
        std::sort(lines.begin(), lines.end());
        std::string text;
        // Each line, the last one included, ends in a newline, and a kind with no rows yields an
        // empty string.
        for (const auto& line : lines)
            text += line + "\n";
        // Kind names in the table are distinct, so no entry overwrites another.
        snapshot[kind.name] = text;
    }
    // The map iterates in kind-name order, not in the order of the table.
    return snapshot;
}

} // namespace qav::test
