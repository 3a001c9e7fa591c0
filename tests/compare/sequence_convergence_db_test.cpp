// Sequence settings through the upgrade: type, bounds and owning column reach the target, the
// second comparison is empty, both catalogs agree, and no sequence loses its current value.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/compare/upgrade_harness.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

/// Each sequence as the catalog holds it: type, bounds, increment, cycling and owning column.
const char* const kSequencesSql = R"sql(
select coalesce(string_agg(format('%s %s %s %s %s %s %s', c.relname, format_type(s.seqtypid, null),
       s.seqmin, s.seqmax, s.seqincrement, s.seqcycle,
       coalesce((select t.relname || '.' || a.attname from pg_depend d
                 join pg_class t on t.oid = d.refobjid
                 join pg_attribute a on a.attrelid = t.oid and a.attnum = d.refobjsubid
                 where d.classid = 'pg_class'::regclass and d.objid = c.oid
                   and d.refclassid = 'pg_class'::regclass and d.refobjsubid > 0 and d.deptype = 'a'),
                'none')), E'\n' order by c.relname), '')
from pg_sequence s join pg_class c on c.oid = s.seqrelid
)sql";

// from and to are SQL for the target and the master. kept names the sequence whose last_value must
// survive, or stays empty when no value is checked.
struct SequenceCase {
    const char* name;
    std::string from; ///< the target before the upgrade
    std::string to;   ///< the master
    /// A sequence whose value the target holds before the upgrade and must keep.
    std::string kept = {};
};

// In the cases that set kept, the target moves its sequence with setval before the upgrade. In
// "owner table dropped", public.old goes away while the value 42 must still read afterwards.
std::vector<SequenceCase> cases() {
    return {
        {"integer to bigint", "create sequence public.s as integer; select setval('public.s', 70);",
         "create sequence public.s as bigint;", "public.s"},
        {"bigint to smallint with bounds", "create sequence public.s; select setval('public.s', 50);",
         "create sequence public.s as smallint minvalue 10 maxvalue 1000;", "public.s"},
        {"bounds back to the defaults",
         "create sequence public.s minvalue 5 maxvalue 500 start 5; select setval('public.s', 9);",
         "create sequence public.s;", "public.s"},
        {"bounds set", "create sequence public.s;",
         "create sequence public.s minvalue -5 maxvalue 90000000000;"},
        {"owned by a column", "create table public.t(id integer); create sequence public.s;",
         "create table public.t(id integer); create sequence public.s owned by public.t.id;"},
        {"owned by none",
         "create table public.t(id integer); create sequence public.s owned by public.t.id;"
         "select setval('public.s', 12);",
         "create table public.t(id integer); create sequence public.s;", "public.s"},
        {"owner table dropped",
         "create table public.old(id integer); create table public.t(id integer);"
         "create sequence public.s owned by public.old.id; select setval('public.s', 42);",
         "create table public.t(id integer); create sequence public.s owned by public.t.id;", "public.s"},
        {"owner column dropped",
         "create table public.t(id integer, old integer); create sequence public.s owned by public.t.old;"
         "select setval('public.s', 43);",
         "create table public.t(id integer); create sequence public.s;", "public.s"},
        {"bigint sequence of an integer column is made as bigint", "create table public.other(id integer);",
         "create table public.other(id integer); create sequence public.t_id_seq;"
         "create table public.t(id integer not null default nextval('public.t_id_seq'));"
         "alter sequence public.t_id_seq owned by public.t.id;"},
        {"sequence of another name owned by its column", "create table public.other(id integer);",
         "create table public.other(id integer); create sequence public.so_ct as integer;"
         "create table public.t(id integer not null default nextval('public.so_ct'));"
         "alter sequence public.so_ct owned by public.t.id;"},
    };
}

// GoogleTest prints a failing parameter through this, so a failure shows the case name instead of
// raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class SequenceConvergence : public ::testing::TestWithParam<SequenceCase> {};

} // namespace

TEST_P(SequenceConvergence, SettingsReachTheTargetAndValuesAreKept) {
    const SequenceCase& c = GetParam();
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec(c.to);
    target.exec(c.from);
    // Read before the upgrade; it stays empty when the case keeps no value.
    const std::string before = c.kept.empty() ? "" : target.scalar("select last_value from " + c.kept);

    const test::UpgradeRun run = test::runUpgrade(master.conninfo(), target.conninfo());
    ASSERT_TRUE(run.extracted) << run.errorText;
    // Each failed statement is reported, but the convergence and catalog checks below still run.
    for (const auto& unit : run.failedUnits) {
        ADD_FAILURE() << unit.error << "\n" << unit.statement;
    }

    const auto [left, script] = test::leftToDo(master.conninfo(), target.conninfo());
    EXPECT_EQ(left, 0) << script << "\nupgrade script:\n" << run.script;
    // Type, bounds, increment, cycling and owning column must read the same from both catalogs.
    EXPECT_EQ(target.scalar(kSequencesSql), master.scalar(kSequencesSql)) << run.script;
    if (!c.kept.empty()) {
        EXPECT_EQ(target.scalar("select last_value from " + c.kept), before) << run.script;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SequenceConvergence, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<SequenceCase>& p) {
                             std::string n;
                             for (const char* c = p.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });
