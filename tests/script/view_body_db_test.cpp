// The view-body parser over the text PostgreSQL 17 really prints for views (pg_get_viewdef under
// an empty search path, as the catalog reader reads it): no message, and the links expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "script/pg_sql_parser.h"
#include "structure/depend_obj.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"
#include "tests/support/test_database.h"

namespace qav::script {
namespace {

using Strings = std::vector<std::string>;

// Builds a live PostgreSQL database with tables in three schemas (quoted mixed-case and non-ASCII
// names, a composite type, a set-returning function), creates one view per case, reads each view
// back as the server prints it under an empty search path, and parses those bodies with
// TPGSQLParser over a TObjs holding the tables and the views. The order matters: schema and
// sequence first, views in dependency order, and every object registered before any parsing, so a
// view that reads another view finds it. Each view's sorted use-links must equal its expected
// keys, its stored body must equal the normalized server text, and neither the message manager nor
// the OnErrorMessage callback may receive anything.
constexpr const char* kSchema = R"sql(
create schema sales;
create schema ketoan;
create table public.customers (id int primary key, name text, note varchar(40), "Status" text, tags text[],
                               doc jsonb, created timestamptz, "tên khách" text);
create table public.orders (id int primary key, customer_id int, total numeric(18,2), code varchar(20),
                            kind text, created timestamp, a int, b int);
create table sales.orders (id int primary key, customer_id int, amount numeric);
create table ketoan."DmTk" (ma_tk varchar(20) primary key, ten_tk text, cap int, tk_me varchar(20));
create table public."MyTable" (id int);
create type public.pair as (x int, y int);
create table public.points (id int, p public.pair);
create function public.fn_rows(n int) returns setof int language sql as 'select generate_series(1, n)';
)sql";

// Holds one view to create and its expected links as unquoted "schema.name" keys, e.g.
// ketoan."DmTk" is expected as "ketoan.DmTk". The actual keys are sorted before comparing, so
// links must be written in sorted order with each object once. For example, v_nested reads orders
// twice but expects "public.orders" only once.
struct ViewCase {
    const char* name; ///< in schema public unless qualified
    const char* query;
    Strings links;
};

// A function-local static is built once. Its order is load-bearing: the views vector is filled in
// this same order and matched against it by index, so reordering or inserting a case shifts both
// sides together.
const std::vector<ViewCase>& viewCases() {
    static const std::vector<ViewCase> cases = {
        {"v_joins",
         "select o.id, c.name, s.amount from orders o join customers c on c.id = o.customer_id "
         "left join sales.orders s on s.id = o.id right join \"MyTable\" m on m.id = o.id "
         "full join points p on p.id = o.id cross join ketoan.\"DmTk\" d",
         {"ketoan.DmTk", "public.MyTable", "public.customers", "public.orders", "public.points",
          "sales.orders"}},
        {"v_nested",
         "select c.id, (select count(*) from orders o where o.customer_id = c.id) as n from customers c "
         "where exists (select 1 from sales.orders s where s.customer_id = c.id) "
         "and c.id in (select o.customer_id from orders o where o.total > 10) "
         "and c.id not in (select m.id from \"MyTable\" m) and c.id = any (select p.id from points p)",
         {"public.MyTable", "public.customers", "public.orders", "public.points", "sales.orders"}},
        {"v_setops",
         "(select id from orders order by id limit 1) union select id from sales.orders intersect "
         "select id from customers except all select id from \"MyTable\"",
         {"public.MyTable", "public.customers", "public.orders", "sales.orders"}},
        {"v_with",
         "with recursive tree(ma_tk, cap) as (select ma_tk, cap from ketoan.\"DmTk\" where tk_me is null "
         "union all select d.ma_tk, t.cap + 1 from ketoan.\"DmTk\" d join tree t on d.tk_me = t.ma_tk), "
         "big as materialized (select * from orders where total > 100) "
         "select tree.ma_tk, big.id from tree cross join big",
         {"ketoan.DmTk", "public.orders"}},
        {"v_window",
         "select o.id, row_number() over (partition by o.customer_id order by o.created desc nulls last) rn, "
         "sum(o.total) over (order by o.id rows between 2 preceding and current row exclude ties) s, "
         "avg(o.total) over (order by o.created range between interval '1 day' preceding and unbounded "
         "following), "
         "count(*) filter (where o.total > 0) over w as c, lag(o.total, 1) over w "
         "from orders o window w as (partition by o.kind order by o.id) ",
         {"public.orders"}},
        {"v_aggregates",
         "select o.customer_id, string_agg(distinct o.code, ',' order by o.code), array_agg(o.id order by "
         "o.id desc), "
         "percentile_cont(0.5) within group (order by o.total), count(*) filter (where o.kind = 'x'), "
         "grouping(o.kind) from orders o group by rollup (o.customer_id, o.kind), cube (o.a), "
         "grouping sets ((o.b), ()) having count(*) > 1 order by 1 nulls first offset 2 fetch first 3 rows "
         "only",
         {"public.orders"}},
        {"v_natural_using",
         "select m.id, s.amount from customers natural join \"MyTable\" m join sales.orders s using (id) "
         "join orders o using (customer_id) as j",
         {"public.MyTable", "public.customers", "public.orders", "sales.orders"}},
        {"v_distinct_on",
         "select distinct on (o.customer_id) o.customer_id, o.total from orders o order by o.customer_id, "
         "o.total desc "
         "fetch next 5 rows with ties",
         {"public.orders"}},
        {"v_predicates",
         "select c.id from customers c where c.name like 'a%' and c.name ilike 'b%' and c.name not like 'c%' "
         "escape '!' "
         "and c.name not ilike 'd%' and c.name similar to '(e|f)%' and c.name ~ '^g' and c.name ~* 'h' "
         "and c.name !~ 'i' and c.id between 1 and 10 and c.id not between symmetric 20 and 11 "
         "and c.note is distinct from 'x' and c.note is not distinct from c.name and c.name is not null "
         "and (c.id > 0) is true and c.tags && array['a'] and c.tags @> array['b']::text[] and 'c' = any "
         "(c.tags) "
         "and c.id <> all (array[1, 2]) and c.doc ? 'k' and c.doc ->> 'k' = 'v' and c.doc #>> '{a,b}' is "
         "null "
         "and c.doc @? '$.a' and c.created at time zone 'UTC' > now() - interval '1 year 2 months' "
         "and (c.created, c.created) overlaps (now(), now())",
         {"public.customers"}},
        {"v_functions",
         "select c.id, "
         "case when c.id > 0 then 'pos' when c.id < 0 then 'neg' else 'zero' end as f0, "
         "case c.name when 'a' then 1 else 2 end as f1, "
         "cast(c.id as numeric(10, 2)) as f2, "
         "c.id::bigint as f3, "
         "c.note::text as f4, "
         "c.created::date as f5, "
         "c.created::time with time zone as f6, "
         "c.created::timestamp(3) without time zone as f7, "
         "1.5::double precision as f8, "
         "'1'::bit varying(3) as f9, "
         "'x'::character varying(5) as f10, "
         "'{1}'::int[] as f11, "
         "extract(year from c.created) as f12, "
         "date_part('month', c.created) as f13, "
         "substring(c.name from 2 for 3) as f14, "
         "substring(c.name, 2) as f15, "
         "trim(both ' ' from c.name) as f16, "
         "trim(leading from c.name) as f17, "
         "ltrim(c.name) as f18, "
         "position('a' in c.name) as f19, "
         "overlay(c.name placing 'xx' from 2 for 1) as f20, "
         "coalesce(c.note, '') as f21, "
         "nullif(c.name, '') as f22, "
         "greatest(1, c.id) as f23, "
         "least(2, c.id) as f24, "
         "left(c.name, 2) as f25, "
         "right(c.name, 2) as f26, "
         "length(c.name) % 2 as f27, "
         "2 ^ 3 as f28, "
         "abs(-c.id) as f29, "
         "|/ 16.0 as f30, "
         "@ -5 as f31, "
         "c.tags[1] as f32, "
         "c.tags[1:2] as f33, "
         "array[[1, 2], [3, 4]] as f34, "
         "row(c.id, c.name)::text as f35, "
         "current_date as f36, "
         "current_timestamp as f37, "
         "current_timestamp(2) as f38, "
         "localtime as f39, "
         "localtimestamp as f40, "
         "current_user as f41, "
         "session_user as f42, "
         "current_role as f43, "
         "current_schema as f44, "
         "current_catalog as f45, "
         "user as f46, "
         "'it''s' || E'\\n' || $$dollar$$ || U&'\\0041' as f47, "
         "B'101' as f48, "
         "X'1F' as f49, "
         "c.name collate \"C\" as f50, "
         "c.name is normalized as f51, "
         "normalize(c.name, nfc) as f52, "
         "json_build_object('id', c.id) as f53, "
         "json_object('a' : c.id absent on null) as f54, "
         "c.doc is json object as f55, "
         "c.\"Status\" as f56, "
         "c.\"tên khách\" as f57, "
         "(p.p).x as f58, "
         "num_nonnulls(variadic array[1, null]) as f59, "
         "make_interval(days => 3) as f60, "
         "nextval('public.customers_seq'::regclass) is null as f61, "
         "(select max(o.total) from orders o where o.customer_id = c.id) > 0 as f62 "
         "from customers c, points p",
         {"public.customers", "public.orders", "public.points"}},
        {"v_from_forms",
         "select g.i, u.x, u.n, f.r, v.a, l.cnt, j.* from generate_series(1, 3) g(i), "
         "unnest(array[1, 2]) with ordinality u(x, n), public.fn_rows(2) f(r), "
         "(values (1, 'a'), (2, 'b')) v(a, b), lateral (select count(*) cnt from orders o where o.id = g.i) "
         "l, "
         "rows from (generate_series(1, 2), unnest(array['a'])) as j(p, q), only sales.orders "
         "tablesample bernoulli (50) repeatable (1)",
         {"public.orders", "sales.orders"}},
        {"v_over_view",
         "select v.id, v.n from v_nested v join ketoan.v_vn k on k.ma_tk = v.id::text",
         {"ketoan.v_vn", "public.v_nested"}},
        {"ketoan.v_vn",
         "select d.ma_tk, d.ten_tk as \"Tên tài khoản\" from ketoan.\"DmTk\" d where d.cap = 1",
         {"ketoan.DmTk"}},
    };
    return cases;
}

// Prefixes unqualified names with the public schema and leaves qualified ones alone: "v_joins"
// becomes "public.v_joins", while "ketoan.v_vn" is returned unchanged.
std::string qualified(const std::string& name) {
    return name.find('.') == std::string::npos ? "public." + name : name;
}

TEST(ViewBodyFromServer, ParsesWithoutMessagesAndLinksWhatTheQueryReads) {
    test::TestDatabase db;
    db.exec(kSchema);
    // The sequence must exist before the views are created, because v_functions casts
    // 'public.customers_seq' to regclass and the server resolves that cast when the view is
    // created.
    db.exec("create sequence public.customers_seq;");
    // ketoan.v_vn is used by v_over_view: create the views in dependency order.
    std::vector<const ViewCase*> order;
    // Two passes put ketoan.v_vn first and then the rest in list order. v_over_view needs both
    // ketoan.v_vn and v_nested to exist when it is created, and v_nested already comes before it
    // in the list.
    for (const auto& c : viewCases())
        if (std::string(c.name) == "ketoan.v_vn") order.push_back(&c);
    for (const auto& c : viewCases())
        if (std::string(c.name) != "ketoan.v_vn") order.push_back(&c);
    for (const auto* c : order)
        db.exec(std::string("create view ") + c->name + " as " + c->query);

    // Only the six tables are registered as table objects. The function fn_rows and the sequence
    // are not registered, and none of the expected links name them.
    structure::TObjs objs;
    for (const char* key : {"public.customers", "public.orders", "sales.orders", "ketoan.DmTk",
                            "public.MyTable", "public.points"}) {
        auto t = std::make_unique<structure::TTblData>(&objs);
        const std::string k = key;
        // Each key is split at its first dot, so "ketoan.DmTk" gives schema "ketoan" and the bare
        // name "DmTk", with no quotes.
        t->SetSchema(k.substr(0, k.find('.')));
        t->SetObjName(k.substr(k.find('.') + 1));
        objs.AddObj(std::move(t));
    }
    std::vector<structure::TViwData*> views;
    // Views are registered in viewCases order, which is what lets views[i] be paired with
    // viewCases()[i] in the checks below.
    for (const auto& c : viewCases()) {
        const std::string key = qualified(c.name);
        auto v = std::make_unique<structure::TViwData>(&objs);
        v->SetSchema(key.substr(0, key.find('.')));
        v->SetObjName(key.substr(key.find('.') + 1));
        // An empty search_path makes pg_get_viewdef schema-qualify every relation it prints, so
        // the parser sees public.orders rather than orders. The assertion stops the test if a view
        // could not be read.
        const std::string def =
            db.scalar("set search_path = ''; select pg_catalog.pg_get_viewdef('" + key + "'::regclass)");
        ASSERT_FALSE(def.empty()) << key;
        v->SetBody(def);
        // The pointer is kept so the parser and the checks can reach the view after ownership has
        // moved into objs.
        views.push_back(static_cast<structure::TViwData*>(objs.AddObj(std::move(v))));
    }

    TPGSQLParser parser(&objs);
    std::vector<std::string> shown;
    // Any text the parser shows through this callback is collected here, and the collection must
    // be empty at the end.
    parser.OnErrorMessage = [&](const void*, const std::string& t) { shown.push_back(t); };
    // All views are parsed before any is checked. Every view is already registered in objs at this
    // point, so a reference from one view to another can resolve.
    for (auto* v : views)
        parser.ParseObjText(v);

    for (std::size_t i = 0; i < views.size(); ++i) {
        const auto& c = viewCases()[i];
        SCOPED_TRACE(c.name);
        Strings keys;
        // Each use-link is reduced to the key of the object it points at. The keys are then
        // sorted, so only the set of links is compared, not the order UseOf yields them in.
        for (const auto& e : views[i]->UseOf())
            keys.push_back(e->Obj->ObjKeyDef());
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.links) << views[i]->Body();
        // The stored body is the server's text without its final ";", line breaks inside its
        // literals kept as the server wrote them.
        const std::string def = db.scalar("set search_path = ''; select pg_catalog.pg_get_viewdef('" +
                                          qualified(c.name) + "'::regclass)");
        // Trailing ";", spaces and newlines are stripped repeatedly from the server text. For
        // example, a definition ending in "(d.cap = 1);" is compared as ending in "(d.cap = 1)".
        // The result then goes through normalizeSqlText, the same as the stored body is expected
        // to have done.
        std::string expected = def;
        while (!expected.empty() &&
               (expected.back() == ';' || expected.back() == ' ' || expected.back() == '\n'))
            expected.pop_back();
        EXPECT_EQ(views[i]->Body(), structure::normalizeSqlText(expected));
    }
    // Each message left in the parser's message manager is reported as its own failure carrying
    // its text, so the message itself shows in the output.
    for (const auto& m : parser.MsgMngr().Messages())
        ADD_FAILURE() << m.Msg;
    EXPECT_TRUE(shown.empty());
}

} // namespace
} // namespace qav::script
