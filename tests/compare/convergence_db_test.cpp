// Upgrades on a live server that the data-file cases (cases_db_test.cpp) cannot describe:
// exact statement counts and names built to break out of their quotes.

#include <gtest/gtest.h>

#include <string>

#include "tests/compare/upgrade_harness.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

// A name built to break out of its quotes: the object is dropped and nothing else runs.
TEST(ConvergenceHostileNames, TargetOnlyObjectsAreDroppedAndNothingElseRuns) {
    test::TestDatabase master;
    test::TestDatabase target;
    const char* const common = R"sql(
        create table public.keep(id integer primary key, ten text);
        insert into public.keep values (1, 'một'), (2, 'hai');
    )sql";
    master.exec(common);
    target.exec(std::string(common) + R"sql(
        create table public."x""; drop table public.keep; --"(id integer);
        alter table public.keep add column "c"";delete from public.keep;--" integer;
        create view public."v"";drop table public.keep;--" as select id from public.keep;
        create sequence public."s"";drop table public.keep;--";
    )sql");

    const test::UpgradeRun run = test::runUpgrade(master.conninfo(), target.conninfo());
    ASSERT_TRUE(run.extracted) << run.errorText;
    for (const auto& unit : run.failedUnits)
        ADD_FAILURE() << unit.error << "\n" << unit.statement;
    EXPECT_EQ(run.executed, 4) << run.script; // table, column, view, sequence: one drop each
    EXPECT_EQ(target.scalar("select string_agg(id || ten, ',' order by id) from public.keep"), "1một,2hai");
    EXPECT_EQ(target.scalar("select count(*) from pg_class where relname like '%drop table%'"), "0");
    EXPECT_EQ(test::leftToDo(master.conninfo(), target.conninfo()).first, 0);
}

} // namespace
