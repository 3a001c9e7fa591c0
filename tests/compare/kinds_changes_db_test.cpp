// Changes that text comparison alone missed or never settled, upgraded on a live server through
// the upgrade plan: domains and composite types that change, expressions the server prints
// another way once re-created, constraints left NOT VALID over violating rows, and sequences
// that must follow the rows of a column. Each case proves three things: the script runs
// without a failed statement and a second comparison finds nothing to do, the rows read before
// are still there, and the catalog holds the change itself.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "script/sql_exec.h"
#include "structure/messages.h"
#include "tests/compare/upgrade_harness.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

// Flattens one test::UpgradeRun into plain values for the expectations. All failed statements are
// joined into one string, so a single EXPECT_EQ against "" prints every failure together.
struct Outcome {
    // When false, every test stops at once and prints errorText, since nothing read from the
    // databases can be compared.
    bool extracted = false;
    std::string errorText;
    // The comparison's own messages. A converging case expects none; each refusal expects exactly
    // one, naming the object that blocks the change.
    std::vector<std::string> compareMessages;
    std::vector<std::string> warnings; ///< warnings of the script holder
    // Statements the comparison wrote. A second comparison that finds 0 shows the first upgrade
    // left nothing to do.
    int statements = 0;
    // The generated script, streamed into failure messages so a failing case shows what was
    // planned.
    std::string script;
    std::string failures; ///< each failed statement with the server's message
    // Checked above zero after a run, so a case cannot pass by applying nothing.
    int executed = 0;
};

/// Reads and compares both databases; with @p run, runs the script on the target as
/// qav-schema upgrade does.
Outcome upgrade(const test::TestDatabase& master, const test::TestDatabase& target, bool run) {
    // The harness reads both databases through their connection strings and compares them. Only
    // when @p run is set does it also execute the script on the target.
    const test::UpgradeRun r = test::runUpgrade(master.conninfo(), target.conninfo(), run);
    // Aggregate initialisation follows Outcome's field order: failures is left empty ({}) and is
    // built below. Reordering Outcome's fields means this list must be reordered too.
    Outcome out{r.extracted, r.errorText, r.compareMessages, r.warnings, r.statements,
                r.script,    {},          r.executed};
    // Each failed unit adds its error, its statement and a blank line. When no unit fails,
    // failures stays empty.
    for (const upgrade::TFailedUnit& unit : r.failedUnits)
        out.failures += unit.error + "\n" + unit.statement + "\n\n";
    return out;
}

// One change scenario: from builds the target, with its rows, and to builds the master. Rows,
// catalog and expected are compared as the text that TestDatabase::scalar returns.
struct Case {
    const char* name;
    std::string from;     ///< the target before the upgrade, with its rows
    std::string to;       ///< the master
    std::string rows;     ///< a query over the rows that the upgrade must keep
    std::string catalog;  ///< a query on the upgraded target that shows the change
    std::string expected; ///< what it returns
};

// gtest finds this overload by argument-dependent lookup and prints only the case name for a
// parameter, keeping the long SQL out of failure output.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Every rows query folds the table into one string with string_agg ordered by id, so the before
// and after values compare as plain text. Every catalog query concatenates its fields with single
// spaces to match expected.
std::vector<Case> cases() {
    // Worked values: in the new-base-type case, 4 counts t.ma, u.ma, v.ma and the index t_ma; 1 is
    // the array column cu; and the last 0 checks that no type named like qav_new remains. In the
    // integer-to-bigint case, the row 2147483647 is the largest integer and must survive. In the
    // reorder case, num_nulls(dc) = 1 tells a null dc apart from row(null, null, null), since both
    // would print "-,-". In the generated-column case, "1=true,2=false 1 1 2" means status 'a'
    // gives true and 'c' gives false, one predicate index, one view row, and two pg_attrdef
    // entries (ok's default and g's expression).
    return {
        // Domains.
        {"domain gains not null and a default",
         R"sql(create domain public.d as integer;
               create table public.t(id integer, v public.d);
               insert into public.t values (1, 5), (2, 6);)sql",
         R"sql(create domain public.d as integer not null default 7;
               create table public.t(id integer, v public.d);)sql",
         "select string_agg(id || ':' || v, ',' order by id) from public.t",
         "select typnotnull || ' ' || typdefault from pg_type where oid = 'public.d'::regtype", "true 7"},
        {"domain loses not null and its default",
         R"sql(create domain public.d as integer not null default 7;
               create table public.t(id integer, v public.d);
               insert into public.t values (1, 5);)sql",
         R"sql(create domain public.d as integer;
               create table public.t(id integer, v public.d);)sql",
         "select string_agg(id || ':' || v, ',' order by id) from public.t",
         "select typnotnull || ' ' || coalesce(typdefault, '-') from pg_type where oid = 'public.d'::regtype",
         "false -"},
        {"domain with a new base type keeps its columns, index, view and defaults",
         R"sql(create domain public.ma as varchar(10) not null check (value <> '');
               create table public.t(id integer primary key, ma public.ma default 'x', cu public.ma[]);
               create index t_ma on public.t(ma);
               create view public.v as select id, ma from public.t;
               create table public.u(ma public.ma);
               insert into public.t values (1, 'a', '{p,q}'), (2, 'bb', null);
               insert into public.u values ('z');)sql",
         R"sql(create domain public.ma as varchar(40) not null check (value <> '');
               create table public.t(id integer primary key, ma public.ma default 'x', cu public.ma[]);
               create index t_ma on public.t(ma);
               create view public.v as select id, ma from public.t;
               create table public.u(ma public.ma);)sql",
         "select string_agg(id || ':' || ma || ':' || coalesce(cu::text, '-'), ',' order by id) from "
         "public.t",
         R"sql(select format_type(typbasetype, typtypmod)
                      || ' ' || (select count(*) from pg_attribute where atttypid = 'public.ma'::regtype) -- t, u, v, t_ma
                      || ' ' || (select count(*) from pg_attribute where atttypid = 'public.ma[]'::regtype)
                      || ' ' || (select string_agg(conname, ',' order by conname) from pg_constraint where contypid = 'public.ma'::regtype)
                      || ' ' || (select count(*) from pg_type where typname like '%qav_new%')
               from pg_type where oid = 'public.ma'::regtype)sql",
         "character varying(40) 4 1 ma_check,ma_not_null 0"},
        {"domain from integer to bigint with a named check and a new default",
         R"sql(create domain public.so as integer constraint so_duong check (value >= 0);
               create table public.t(id integer, so public.so);
               insert into public.t values (1, 0), (2, 2147483647);)sql",
         R"sql(create domain public.so as bigint default 0 constraint so_duong check (value >= 0);
               create table public.t(id integer, so public.so);)sql",
         "select string_agg(id || ':' || so, ',' order by id) from public.t",
         R"sql(select format_type(typbasetype, typtypmod) || ' ' || typdefault || ' '
                      || (select string_agg(conname, ',') from pg_constraint where contypid = 'public.so'::regtype)
               from pg_type where oid = 'public.so'::regtype)sql",
         "bigint 0 so_duong"},
        // Composite types.
        {"composite type gains, loses and retypes attributes",
         "create type public.dc as (a integer, b text, gone date);",
         "create type public.dc as (a bigint, b text, c varchar(10));", "select 1",
         R"sql(select string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' order by attnum)
               from pg_attribute where attrelid = (select typrelid from pg_type where oid = 'public.dc'::regtype)
               and attnum > 0 and not attisdropped)sql",
         "a bigint, b text, c character varying(10)"},
        {"composite type held by a column gains and loses attributes",
         R"sql(create type public.dc as (a integer, gone text);
               create table public.kh(id integer, dc public.dc);
               insert into public.kh values (1, row(10, 'x')), (2, null);)sql",
         R"sql(create type public.dc as (a integer, b text);
               create table public.kh(id integer, dc public.dc);)sql",
         "select string_agg(id || ':' || coalesce(((dc).a)::text, '-'), ',' order by id) from public.kh",
         R"sql(select string_agg(attname, ', ' order by attnum)
               from pg_attribute where attrelid = (select typrelid from pg_type where oid = 'public.dc'::regtype)
               and attnum > 0 and not attisdropped)sql",
         "a, b"},
        {"composite type held by a column reorders and retypes attributes",
         R"sql(create type public.dc as (a integer, gone text, b varchar(5));
               create table public.kh(id integer, dc public.dc default row(0, null, 'x'));
               create view public.v as select id, (dc).a from public.kh;
               insert into public.kh values (1, row(10, 'x', 'Huế')), (2, null), (3, row(null, null, null));)sql",
         R"sql(create type public.dc as (b varchar(20), a bigint, c date);
               create table public.kh(id integer, dc public.dc default row('x', 0, null));
               create view public.v as select id, (dc).a from public.kh;)sql",
         R"sql(select string_agg(id || ':' || case when num_nulls(dc) = 1 then 'null'
                                                  else coalesce(((dc).a)::text, '-') || ',' || coalesce((dc).b, '-') end,
                                 ' ' order by id) from public.kh)sql",
         R"sql(select string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' order by attnum)
               from pg_attribute where attrelid = (select typrelid from pg_type where oid = 'public.dc'::regtype)
               and attnum > 0 and not attisdropped)sql",
         "b character varying(20), a bigint, c date"},
        // Expressions the server prints another way once re-created from its own text.
        {"check over a varchar IN list",
         R"sql(create table public.t(id integer, status varchar(10));
               insert into public.t values (1, 'a'), (2, 'b');)sql",
         R"sql(create table public.t(id integer, status varchar(10),
                                     constraint t_status_check check (status in ('a', 'b')));)sql",
         "select string_agg(id || ':' || status, ',' order by id) from public.t",
         "select count(*) from pg_constraint where conname = 't_status_check' and convalidated", "1"},
        {"default, index predicate, view and generated column over varchar lists",
         R"sql(create table public.t(id integer, status varchar(10), ok boolean,
                                     g boolean generated always as (false) stored);
               create index t_open on public.t(id);
               insert into public.t values (1, 'a', null), (2, 'c', true);)sql",
         R"sql(create table public.t(id integer, status varchar(10),
                                     ok boolean default ('a'::varchar in ('a', 'b')),
                                     g boolean generated always as (status in ('a', 'b')) stored);
               create index t_open on public.t(id) where status in ('a', 'b');
               create index t_lower on public.t((status in ('a', 'b')), lower(status));
               create view public.v as select id from public.t where status in ('a', 'b');)sql",
         "select string_agg(id || ':' || status || ':' || coalesce(ok::text, '-'), ',' order by id) from "
         "public.t",
         R"sql(select (select string_agg(id || '=' || g, ',' order by id) from public.t)
                      || ' ' || (select count(*) from pg_index where indpred is not null)
                      || ' ' || (select count(*) from public.v)
                      || ' ' || (select count(*) from pg_attrdef where adrelid = 'public.t'::regclass))sql",
         "1=true,2=false 1 1 2"},
        // Sequences that follow the rows.
        {"columns that become serial, identity, or draw from a new sequence",
         R"sql(create table public.a(id integer not null, v text);
               create table public.b(id integer not null, v text);
               create table public.c(id bigint, v text);
               insert into public.a values (1, 'x'), (2, 'y'), (3, 'z');
               insert into public.b values (1, 'x'), (2, 'y'), (3, 'z');
               insert into public.c values (1, 'x'), (2, 'y'), (3, 'z');)sql",
         R"sql(create table public.a(id serial not null, v text);
               create table public.b(id integer generated by default as identity not null, v text);
               create sequence public.s_c;
               create table public.c(id bigint default nextval('public.s_c'), v text);)sql",
         R"sql(select (select string_agg(id || v, ',' order by id) from public.a) || ' '
                      || (select string_agg(id || v, ',' order by id) from public.b) || ' '
                      || (select string_agg(id || v, ',' order by id) from public.c))sql",
         R"sql(with a as (insert into public.a(v) values ('n') returning id),
                    b as (insert into public.b(v) values ('n') returning id),
                    c as (insert into public.c(v) values ('n') returning id)
               select a.id || ',' || b.id || ',' || c.id from a, b, c)sql",
         "4,4,4"},
    };
}

// Parameterised over cases(): each Case becomes its own test, named by the generator passed to
// INSTANTIATE_TEST_SUITE_P.
class KindsChanges : public ::testing::TestWithParam<Case> {};

TEST_P(KindsChanges, ConvergeKeepTheRowsAndReachTheCatalog) {
    const Case& c = GetParam();
    // Each case gets its own pair of TestDatabase objects, so no case sees another's objects.
    test::TestDatabase master;
    test::TestDatabase target;
    // The master gets only the wanted structure. The target gets the old structure plus the rows
    // that the upgrade must keep.
    master.exec(c.to);
    target.exec(c.from);
    // Read before any upgrade, so the later read can prove the rows survived the statements that
    // re-create or retype objects.
    const std::string rowsBefore = target.scalar(c.rows);

    // The first pass runs the script on the target.
    const Outcome first = upgrade(master, target, true);
    ASSERT_TRUE(first.extracted) << first.errorText;
    EXPECT_TRUE(first.compareMessages.empty()) << ::testing::PrintToString(first.compareMessages);
    EXPECT_GT(first.executed, 0) << first.script;
    EXPECT_EQ(first.failures, "") << "script:\n" << first.script;

    // The second pass only compares. Zero statements shows the target now matches the master,
    // including expressions the server prints differently after re-creating them.
    const Outcome second = upgrade(master, target, false);
    EXPECT_EQ(second.statements, 0) << "left to do:\n"
                                    << second.script << "\nfirst script:\n"
                                    << first.script;
    // Compared to the text read before the upgrade. For example, the sequence case must still give
    // "1x,2y,3z" for each of a, b and c.
    EXPECT_EQ(target.scalar(c.rows), rowsBefore) << first.script;
    // Compared as text. In the sequence case, each table held ids 1 to 3, so "4,4,4" shows each
    // new default draws past the existing rows rather than starting at 1.
    EXPECT_EQ(target.scalar(c.catalog), c.expected) << first.script;
}

// gtest test names may hold only letters, digits and underscores, so each other character of the
// case name becomes '_'. For example, "check over a varchar IN list" becomes
// "check_over_a_varchar_IN_list". The cast to unsigned char keeps std::isalnum defined for bytes
// above 127. Case names must stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Cases, KindsChanges, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Changes the server cannot make in place: the comparison says which object stands in the way,
// writes nothing for it, and leaves the target as it was.
TEST(KindsChangesRefused, NamesWhatBlocksTheChange) {
    // One refused change: from builds the target, to builds the master, and message is the only
    // comparison message expected.
    struct Refusal {
        const char* from;
        const char* to;
        const char* message;
    };
    // The first three change an object that another object uses (domain public.b and type
    // public.p, an array column, domain public.d). The last swaps a composite type for an enum of
    // the same name.
    const std::vector<Refusal> refusals = {
        {R"sql(create domain public.a as integer; create domain public.b as public.a;
               create type public.p as (x public.a);)sql",
         R"sql(create domain public.a as bigint; create domain public.b as public.a;
               create type public.p as (x public.a);)sql",
         "Domain public.a: its base type cannot change from integer to bigint while domain public.b, type "
         "public.p "
         "use it"},
        {R"sql(create type public.dc as (a integer); create table public.kh(id integer, dcs public.dc[]);
               insert into public.kh values (1, array[row(1)::public.dc]);)sql",
         R"sql(create type public.dc as (a bigint); create table public.kh(id integer, dcs public.dc[]);)sql",
         "Type public.dc: attributes reordered or retyped cannot be applied while array column public.kh.dcs "
         "use it"},
        {R"sql(create type public.tt as enum ('moi', 'cu'); create domain public.d as public.tt;)sql",
         R"sql(create type public.tt as enum ('cu', 'moi'); create domain public.d as public.tt;)sql",
         "Type public.tt: labels removed or reordered cannot be applied while domain public.d use it"},
        {"create type public.k as (a integer);", "create type public.k as enum ('a');",
         "Type public.k: the target's object of that name is of another kind"},
    };
    // No script is run here, since nothing should be written. The expectations check the message
    // and that the statement count is zero.
    for (const Refusal& r : refusals) {
        test::TestDatabase master;
        test::TestDatabase target;
        master.exec(r.to);
        target.exec(r.from);
        const Outcome out = upgrade(master, target, false);
        ASSERT_TRUE(out.extracted) << out.errorText;
        // Exactly one message, word for word, including the list of using objects in the order the
        // comparison writes them.
        EXPECT_EQ(out.compareMessages, std::vector<std::string>{r.message}) << out.script;
        EXPECT_EQ(out.statements, 0) << out.script;
    }
}

// A check or foreign key that the rows of the target violate can only stand NOT VALID: it is
// taken as present (no statement, so it is not dropped and re-added on every run) and a
// warning names it.
TEST(KindsChangesNotValid, ConstraintsLeftNotValidStayAndAreWarnedAbout) {
    // Both databases get the same tables, so the only difference is whether the three constraints
    // are validated.
    test::TestDatabase master;
    test::TestDatabase target;
    const char* const tables = R"sql(
        create table public.p(id integer primary key);
        create table public.t(id integer primary key, pid integer, v integer, status varchar(10));
    )sql";
    master.exec(std::string(tables) + R"sql(
        alter table public.t add constraint t_v_check check (v > 0);
        alter table public.t add constraint t_status_check check (status in ('a', 'b'));
        alter table public.t add constraint t_pid_fkey foreign key (pid) references public.p(id);
    )sql");
    // Row (1, 1, 5, 'a') satisfies every constraint. Row (2, 9, -1, 'c') breaks all three: pid 9
    // has no parent in public.p, -1 is not > 0, and 'c' is outside the list. So the target can
    // hold these constraints only as NOT VALID.
    target.exec(std::string(tables) + R"sql(
        insert into public.p values (1);
        insert into public.t values (1, 1, 5, 'a'), (2, 9, -1, 'c');
        alter table public.t add constraint t_v_check check (v > 0) not valid;
        alter table public.t add constraint t_status_check check (status in ('a', 'b')) not valid;
        alter table public.t add constraint t_pid_fkey foreign key (pid) references public.p(id) not valid;
    )sql");

    // Run with execution on, yet zero statements are expected. Treating NOT VALID as present keeps
    // the constraints from being dropped and re-added.
    const Outcome out = upgrade(master, target, true);
    ASSERT_TRUE(out.extracted) << out.errorText;
    EXPECT_EQ(out.statements, 0) << out.script;
    // One warning per constraint, in this fixed order.
    EXPECT_EQ(out.warnings,
              (std::vector<std::string>{
                  "Constraint public.t.t_v_check is NOT VALID: rows of the table violate it",
                  "Constraint public.t.t_status_check is NOT VALID: rows of the table violate it",
                  "Constraint public.t.t_pid_fkey is NOT VALID: rows of the table violate it"}))
        << out.script;
    // All three remain unvalidated, listed in name order by the query.
    EXPECT_EQ(target.scalar("select string_agg(conname, ',' order by conname) from pg_constraint "
                            "where conrelid = 'public.t'::regclass and not convalidated"),
              "t_pid_fkey,t_status_check,t_v_check");
    // The violating row (2, -1) is still there.
    EXPECT_EQ(target.scalar("select string_agg(id || ':' || v, ',' order by id) from public.t"), "1:5,2:-1");
}

} // namespace
