// Reading both databases of an upgrade: at once, each on the one session its caller opened,
// with the failing database named in the error (the master first).
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "access/connection.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/test_database.h"
#include "upgrade/upgrade_plan.h"

namespace qav::upgrade {
namespace {

// Runs the query on the caller's session and returns the first column of its first row as text, so
// the query must give at least one row. The value is copied into the returned string while the
// result is still held.
std::string ask(access::Connection& session, const char* sql) {
    const auto result = session.execute(sql);
    return PQgetvalue(result.get(), 0, 0);
}

// The reading reports its steps through onReadStep. Collecting the thread id of each report shows
// how many threads did the reading, and counting "Linking dependencies..." shows that each of the
// two databases finished its reading.
TEST(UpgradePlanRead, BothDatabasesAreReadAtOnceEachOnTheSessionItsCallerOpened) {
    test::TestDatabase masterDb;
    test::TestDatabase targetDb;
    masterDb.exec(
        "create table public.m (id integer primary key); create view public.mv as select id from public.m");
    targetDb.exec("create table public.t (id integer primary key)");
    access::Connection master(masterDb.conninfo());
    access::Connection target(targetDb.conninfo());
    master.connect();
    target.connect();
    // The backend pid and the search path are taken before the reading, so afterwards the test can
    // check that the same server sessions were used and that the target's setting was put back.
    const std::string masterPid = ask(master, "select pg_backend_pid()::text");
    const std::string targetPid = ask(target, "select pg_backend_pid()::text");
    const std::string searchPath = ask(target, "show search_path");

    TUpgradePlan plan;
    std::set<std::thread::id> readers;
    int linked = 0;
    // Each reading calls this for every step, so the set ends with one id per thread that reported
    // and the counter with one link step per database.
    plan.Events.onReadStep = [&](const std::string& line) {
        readers.insert(std::this_thread::get_id());
        if (line == "Linking dependencies...") ++linked;
    };
    ASSERT_TRUE(plan.Extract(master, target)) << plan.ErrorText();

    EXPECT_EQ(readers.size(), 2U);
    EXPECT_EQ(linked, 2);
    EXPECT_NE(plan.Master().Objs()->Tbl.Find("public.m"), nullptr);
    EXPECT_NE(plan.Master().Objs()->Viw.Find("public.mv"), nullptr);
    // public.t exists only in the target, so finding it in the master's structure would mean the
    // two readings were mixed.
    EXPECT_EQ(plan.Master().Objs()->Tbl.Find("public.t"), nullptr);
    EXPECT_NE(plan.Target().Objs()->Tbl.Find("public.t"), nullptr);
    // One session per database, kept open and left as it was found.
    ASSERT_TRUE(master.connected());
    ASSERT_TRUE(target.connected());
    EXPECT_EQ(ask(master, "select pg_backend_pid()::text"), masterPid);
    EXPECT_EQ(ask(target, "select pg_backend_pid()::text"), targetPid);
    EXPECT_FALSE(target.inTransaction());
    EXPECT_EQ(ask(target, "show search_path"), searchPath);

    // Compare works on the structures Extract read. The master's m and mv are missing from the
    // target, so at least one statement must come out.
    plan.Compare();
    EXPECT_GT(plan.StatementCount(), 0);
}

TEST(UpgradePlanRead, AFailedReadingIsNamedTheMasterFirst) {
    test::TestDatabase masterDb;
    test::TestDatabase targetDb;
    // A connection string to a database that does not exist, so connecting to that side fails.
    const std::string missing = test::testCluster().conninfo("qav_no_such_database");
    // Each case chooses which side gets the missing database. In the third case both sides fail
    // and the master's message is still expected, which is the master-first rule.
    const struct {
        bool masterFails;
        bool targetFails;
        const char* named;
    } cases[] = {
        {true, false, "cannot read the master database: "},
        {false, true, "cannot read the target database: "},
        {true, true, "cannot read the master database: "},
    };
    for (const auto& c : cases) {
        access::Connection master(c.masterFails ? missing : masterDb.conninfo());
        access::Connection target(c.targetFails ? missing : targetDb.conninfo());
        TUpgradePlan plan;
        EXPECT_FALSE(plan.Extract(master, target)) << c.named;
        // rfind with position 0 matches only at the start, so a result of 0 means the error text
        // begins with the expected prefix.
        EXPECT_EQ(plan.ErrorText().rfind(c.named, 0), 0U) << plan.ErrorText();
        EXPECT_FALSE(plan.ErrorMessages().empty()) << c.named;
        // Nothing is compared after a failed reading.
        plan.Compare();
        // The statement count must stay 0 after a failed Extract, even though Compare is still
        // called.
        EXPECT_EQ(plan.StatementCount(), 0) << c.named;
    }
}

} // namespace
} // namespace qav::upgrade
