/*
 * Builds the catalog query that lists NOT VALID checks and foreign keys, each with its own
 * counting query, and runs it for one named constraint. countNotValidRows takes two round trips:
 * the first reads the generated counting text from the catalog, and the second executes that text
 * and reads the count.
 */
#include "upgrade/not_valid_rows.h"

#include <libpq-fe.h>

#include "access/connection.h"

namespace qav::upgrade {

// A foreign key row with a null key column finds no referenced row: MATCH SIMPLE does not
// check it, MATCH FULL checks every row whose key is not null throughout.
std::string notValidConstraintsSql(const std::string& condition) {
    // A check counts rows where "not (expr)" is true, so rows whose condition is null are not
    // counted. A foreign key counts child rows that pass the null test of its match type but have
    // no parent row. The key columns are paired by ordinality, so conkey[i] meets confkey[i]. The
    // caller's condition is wrapped in parentheses, so an OR inside it cannot widen the filter.
    return R"sql(
select c.conrelid::regclass::text, c.conname,
       case c.contype
       when 'c' then format('select count(*) from %s%s where not (%s)', own.word, c.conrelid::regclass,
                            pg_get_expr(c.conbin, c.conrelid))
       else (select format('select count(*) from %s%s c where %s and not exists (select 1 from %s%s p where %s)',
                           own.word, c.conrelid::regclass,
                           case c.confmatchtype
                           when 'f' then '(' || string_agg(format('c.%I is not null', a.attname), ' or ') || ')'
                           else string_agg(format('c.%I is not null', a.attname), ' and ' order by k.i) end,
                           ref.word, c.confrelid::regclass,
                           string_agg(format('p.%I = c.%I', r.attname, a.attname), ' and ' order by k.i))
             from unnest(c.conkey, c.confkey) with ordinality as k(n, rn, i)
             join pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.n
             join pg_attribute r on r.attrelid = c.confrelid and r.attnum = k.rn)
       end
from pg_constraint c
cross join lateral (select case when t.relkind = 'p' then '' else 'only ' end as word
                    from pg_class t where t.oid = c.conrelid) own
left join lateral (select case when t.relkind = 'p' then '' else 'only ' end as word
                   from pg_class t where t.oid = c.confrelid) ref on true
where not c.convalidated and c.contype in ('c', 'f') and ()sql" +
           condition + R"sql()
order by c.oid
)sql";
}

std::optional<TNotValidRows> countNotValidRows(access::Connection& session, const std::string& table,
                                               const std::string& constraint) {
    // The text is built once, since its condition never varies; $1 is the table and $2 the
    // constraint's name.
    static const std::string kNamed =
        notValidConstraintsSql("c.conrelid = $1::pg_catalog.regclass and c.conname = $2");
    const access::PgResultPtr found = session.executeParams(kNamed, {table, constraint});
    // No row: the table has no NOT VALID check or foreign key of that name.
    if (PQntuples(found.get()) < 1) return std::nullopt;
    // Column 2 holds the generated counting statement, which takes no parameters.
    const access::PgResultPtr count = session.executeParams(PQgetvalue(found.get(), 0, 2), {});
    if (PQntuples(count.get()) < 1 || PQgetisnull(count.get(), 0, 0)) return std::nullopt;
    // The table comes from column 0, as the catalog spells it, which may differ from the caller's
    // spelling.
    return TNotValidRows{PQgetvalue(found.get(), 0, 0), std::stoll(PQgetvalue(count.get(), 0, 0))};
}

} // namespace qav::upgrade
