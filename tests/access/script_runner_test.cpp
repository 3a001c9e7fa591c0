// Running scripts statement by statement, with the error event's answers and per-statement commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "access/script_runner.h"
#include "tests/support/test_database.h"

namespace qav::access {
namespace {

using qav::test::TestDatabase;

// The middle statement targets a table that no test creates, so it fails with the undefined-table
// state 42P01 while the other two succeed.
const char* const kScript = "INSERT INTO t VALUES (1);\n"
                            "INSERT INTO missing VALUES (1);\n"
                            "INSERT INTO t VALUES (2);\n";

TEST(ScriptRunner, ContinueSkipsTheFailureAndCountsIt) {
    TestDatabase db;
    db.exec("CREATE TABLE t (a int)");
    Connection conn(db.conninfo());
    ScriptRunner runner(conn);
    std::vector<std::string> seen;
    // The handler receives the error and the statement text without its terminating semicolon, and
    // its return value decides what the runner does next.
    runner.setOnError([&](const DbError& e, const std::string& statement) {
        seen.push_back(e.sqlState() + " " + statement);
        return TErrorAction::eaContinue;
    });
    const ScriptResult r = runner.execute(kScript);
    // executed counts only statements that succeeded: 2 of the 3, with the one failure counted in
    // failed.
    EXPECT_EQ(r.executed, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(seen, std::vector<std::string>{"42P01 INSERT INTO missing VALUES (1)"});
    EXPECT_EQ(db.scalar("SELECT string_agg(a::text, ',' ORDER BY a) FROM t"), "1,2");
}

TEST(ScriptRunner, OtherAnswersStopOrReport) {
    struct Case {
        const char* name;
        TErrorAction action;
        bool withReport;
        bool throws;
        bool aborted;
        const char* rows; // rows of t afterwards
        int reported;
    };
    // For eaAbort and eaFail only row 1 remains, so the runner stops before the third statement.
    // eaException goes on like continue when a report callback is set, and throws like fail when
    // none is set.
    const std::vector<Case> cases = {
        {"abort stops quietly", TErrorAction::eaAbort, true, false, true, "1", 0},
        {"fail throws", TErrorAction::eaFail, true, true, false, "1", 0},
        {"exception reports and goes on", TErrorAction::eaException, true, false, false, "1,2", 1},
        {"exception without a display throws", TErrorAction::eaException, false, true, false, "1", 0},
    };
    for (const auto& c : cases) {
        TestDatabase db;
        db.exec("CREATE TABLE t (a int)");
        Connection conn(db.conninfo());
        ScriptRunner runner(conn);
        runner.setOnError([&](const DbError&, const std::string&) { return c.action; });
        int reported = 0;
        if (c.withReport) runner.setOnReport([&](const DbError&) { ++reported; });
        // r stays default-constructed when execute throws, so aborted is expected to be false in
        // the throwing cases.
        ScriptResult r;
        bool threw = false;
        try {
            r = runner.execute(kScript);
        } catch (const DbError& e) {
            threw = true;
            // The thrown error carries the text of the statement that failed.
            EXPECT_EQ(e.statement(), "INSERT INTO missing VALUES (1)") << c.name;
        }
        EXPECT_EQ(threw, c.throws) << c.name;
        EXPECT_EQ(r.aborted, c.aborted) << c.name;
        EXPECT_EQ(reported, c.reported) << c.name;
        EXPECT_EQ(db.scalar("SELECT string_agg(a::text, ',' ORDER BY a) FROM t"), c.rows) << c.name;
    }
}

TEST(ScriptRunner, AutoCommitKeepsWorkAroundAFailure) {
    TestDatabase db;
    db.exec("CREATE TABLE t (a int)");
    Connection conn(db.conninfo());
    ScriptRunner runner(conn);
    runner.setOnError([](const DbError&, const std::string&) { return TErrorAction::eaContinue; });

    // Without it, inside the caller's transaction, the failure poisons what follows.
    conn.startTransaction();
    // Inside the caller's transaction the failed insert also makes the third insert fail, giving 1
    // executed and 2 failed; the rollback then leaves t empty.
    ScriptResult r = runner.execute(kScript);
    EXPECT_EQ(r.executed, 1);
    EXPECT_EQ(r.failed, 2);
    conn.rollback();
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t"), "0");

    conn.startTransaction();
    // With auto-commit each statement's work is committed on its own. The script's own BEGIN
    // counts among the 4 executed, only the missing-table insert fails, rows 0, 1 and 2 survive,
    // and afterwards the connection reports no open transaction.
    runner.setAutoCommit(true);
    r = runner.execute(std::string("BEGIN; INSERT INTO t VALUES (0);\n") + kScript);
    EXPECT_EQ(r.executed, 4);
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(db.scalar("SELECT string_agg(a::text, ',' ORDER BY a) FROM t"), "0,1,2");
}

TEST(ScriptRunner, RunsADumpStyleScript) {
    TestDatabase db;
    Connection conn(db.conninfo());
    ScriptRunner runner(conn);
    runner.setAutoCommit(true);
    // The two backslash lines are client commands that are skipped (skipped 2) and not sent. The
    // five executed are SET, CREATE TABLE, CREATE FUNCTION, COPY and CREATE VIEW. Semicolons
    // inside the dollar-quoted body, the comment, the copy row and the quoted literal split
    // nothing, and "\N" in the copy data loads as NULL.
    const ScriptResult r = runner.execute("\\restrict k1\n"
                                          "SET client_min_messages = warning;\n"
                                          "CREATE TABLE dm (ma text, ten text);\n"
                                          "CREATE FUNCTION dem() RETURNS bigint LANGUAGE plpgsql AS $$\n"
                                          "BEGIN\n  RETURN (SELECT count(*) FROM dm); -- ;\nEND;\n$$;\n"
                                          "COPY public.dm (ma, ten) FROM stdin;\n"
                                          "111\tTiền mặt; quỹ\n"
                                          "112\t\\N\n"
                                          "\\.\n"
                                          "/* Create view... */\n"
                                          "CREATE VIEW v_dm AS\n"
                                          "SELECT ma, ten FROM dm WHERE ten <> 'a;b'\n"
                                          ";\n"
                                          "\n"
                                          "\\unrestrict k1\n");
    EXPECT_EQ(r.executed, 5);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.skipped, 2);
    // dem() counts the two rows that COPY loaded.
    EXPECT_EQ(db.scalar("SELECT dem()"), "2");
    EXPECT_EQ(db.scalar("SELECT ten FROM v_dm"), "Tiền mặt; quỹ");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dm WHERE ten IS NULL"), "1");
}

} // namespace
} // namespace qav::access
