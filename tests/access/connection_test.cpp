// Connecting, failing to connect, statements and transactions on the throwaway cluster.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "tests/support/test_database.h"

namespace qav::access {
namespace {

using qav::test::testCluster;
using qav::test::TestDatabase;

// Settings built from the test cluster's host, port, user and password for the given database,
// with the first member left empty.
ConnectSettings fieldsFor(const std::string& database) {
    const auto& cl = testCluster();
    return {"", cl.host, cl.port, cl.user, cl.password, database};
}

// Each failure must throw DbError carrying the server's own text, contain neither the wrong secret
// nor the cluster's real password, and leave the connection closed.
TEST(Connection, FailuresGiveTheServerMessageWithoutThePassword) {
    const std::string secret = "Wr0ng-Secret-4711";
    struct Case {
        const char* name;
        ConnectSettings settings;
        const char* expectedText;
    };
    ConnectSettings wrongPassword = fieldsFor("postgres");
    wrongPassword.password = secret;
    ConnectSettings unreachable = fieldsFor("postgres");
    // A port with no listener, so the attempt ends in "Connection refused".
    unreachable.port = qav::test::freeTcpPort();
    unreachable.password = secret;
    const ConnectSettings missingDb = fieldsFor("no_such_database_h5");
    ConnectSettings wrongInConninfo;
    wrongInConninfo.conninfo = "host=" + testCluster().host + " port=" + std::to_string(testCluster().port) +
                               " user=" + testCluster().user + " password=" + secret + " dbname=postgres";
    ConnectSettings malformed;
    // The secret appears as a stray word that the error text would echo, so the check at 835
    // proves it is removed from the message.
    malformed.conninfo = "host=127.0.0.1 " + secret; // libpq quotes the stray word back

    const std::vector<Case> cases = {
        {"wrong password", wrongPassword, "password authentication failed"},
        {"wrong password in conninfo", wrongInConninfo, "password authentication failed"},
        {"nobody listening", unreachable, "Connection refused"},
        {"missing database", missingDb, "\"no_such_database_h5\" does not exist"},
        {"malformed conninfo", malformed, "invalid connection string"},
    };
    for (const auto& c : cases) {
        Connection conn(c.settings);
        try {
            conn.connect();
            // connect() returning normally is itself a failure for every case here.
            ADD_FAILURE() << c.name << ": connected";
        } catch (const DbError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.expectedText), std::string::npos) << c.name << ": " << msg;
            EXPECT_EQ(msg.find(secret), std::string::npos) << c.name << ": " << msg;
            EXPECT_EQ(msg.find(testCluster().password), std::string::npos) << c.name << ": " << msg;
        }
        EXPECT_FALSE(conn.connected()) << c.name;
    }
}

// serverAccepting answers true for a reachable server even with a wrong password, and false only
// when nothing listens.
TEST(Connection, TellsWhetherTheServerTakesConnectionsWithoutLoggingIn) {
    // A running server takes connections whatever the password; nobody listening does not.
    ConnectSettings wrongPassword = fieldsFor("postgres");
    wrongPassword.password = "not-the-password";
    ConnectSettings unreachable = fieldsFor("postgres");
    unreachable.port = qav::test::freeTcpPort();
    EXPECT_TRUE(Connection(fieldsFor("postgres")).serverAccepting());
    EXPECT_TRUE(Connection(wrongPassword).serverAccepting());
    EXPECT_FALSE(Connection(unreachable).serverAccepting());
}

TEST(Connection, FieldsOverrideTheConninfoAndTheSessionSpeaksUtf8) {
    TestDatabase db;
    ConnectSettings s = fieldsFor(db.name());
    // The conninfo names postgres and LATIN1 while the fields name the test database; the session
    // must end up in the test database and still speak UTF8.
    s.conninfo = testCluster().conninfo("postgres") + " client_encoding=LATIN1";
    s.host.clear();
    Connection conn(s);
    conn.connect();
    EXPECT_EQ(conn.databaseName(), db.name());
    EXPECT_STREQ(PQparameterStatus(conn.native(), "client_encoding"), "UTF8");
    // PostgreSQL's numeric version, e.g. 170000 for 17.0; rfind with position 0 is a starts-with
    // check on the version text.
    EXPECT_GE(conn.serverVersion(), 170000);
    EXPECT_EQ(conn.serverVersionText().rfind("PostgreSQL 17", 0), 0u) << conn.serverVersionText();
}

TEST(Connection, TheSessionsOwnTimeoutsWinOverTheDatabasesAndTheCallersOptionsStay) {
    // A database set up for the application's sessions: short limits that would cancel a long
    // index build, end a unit that waits between statements, and give up on every lock.
    TestDatabase db;
    // Database-level 1 ms limits that any statement, pause or lock wait would exceed unless the
    // session overrides them.
    db.exec("alter database " + db.name() + " set statement_timeout = '1ms'");
    db.exec("alter database " + db.name() + " set idle_in_transaction_session_timeout = '1ms'");
    db.exec("alter database " + db.name() + " set lock_timeout = '1ms'");
    db.exec("create schema rieng");
    struct Case {
        const char* name;
        std::string conninfo;
        int lockTimeoutMs;
        const char* lockTimeout;
        const char* searchPath;
    };
    // lockTimeoutMs 5000 shows as "5s"; 0 leaves the database's 1ms. In the third case the
    // caller's search_path survives while its statement_timeout=1 is still overridden to 0.
    const std::vector<Case> cases = {
        {"own lock timeout", db.conninfo(), 5000, "5s", "\"$user\", public"},
        {"no lock timeout of its own: the database's", db.conninfo(), 0, "1ms", "\"$user\", public"},
        {"the caller's options kept",
         db.conninfo() + " options='-c search_path=rieng -c statement_timeout=1'", 5000, "5s", "rieng"},
    };
    for (const auto& c : cases) {
        ConnectSettings s;
        s.conninfo = c.conninfo;
        s.lockTimeoutMs = c.lockTimeoutMs;
        Connection conn(s);
        auto show = [&conn](const char* setting) {
            auto r = conn.execute(std::string("show ") + setting);
            return std::string(PQgetvalue(r.get(), 0, 0));
        };
        ASSERT_NO_THROW(conn.connect()) << c.name;
        // Both timeouts read 0 in every case, whatever the database or the caller's options set.
        EXPECT_EQ(show("statement_timeout"), "0") << c.name;
        EXPECT_EQ(show("idle_in_transaction_session_timeout"), "0") << c.name;
        EXPECT_EQ(show("lock_timeout"), c.lockTimeout) << c.name;
        EXPECT_EQ(show("search_path"), c.searchPath) << c.name;
        // A slow statement and a pause inside a transaction both survive.
        conn.startTransaction();
        // A 50 ms sleep and a 50 ms idle pause inside the transaction would both be cancelled
        // under the 1 ms limits, so passing proves the session's own values won.
        EXPECT_NO_THROW(conn.execute("select pg_sleep(0.05)")) << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_NO_THROW(conn.commit()) << c.name;
    }
}

#ifndef _WIN32
TEST(Connection, EveryConnectionProbesASilentServer) {
    // The socket as the kernel holds it: keepalive probes and the limit on unacknowledged data
    // are on, with the tool's values unless the conninfo gives its own.
    struct Case {
        const char* name;
        std::string extra;
        int idle;
        int userTimeout;
    };
    const std::vector<Case> cases = {
        {"the tool's own", "", kKeepalivesIdleSeconds, kTcpUserTimeoutMs},
        {"the conninfo's own", " keepalives_idle=7 tcp_user_timeout=9000", 7, 9000},
    };
    for (const auto& c : cases) {
        // The tool's defaults apply unless the conninfo's keepalives_idle and tcp_user_timeout
        // replace them; interval and count always stay the tool's.
        Connection conn(testCluster().conninfo("postgres") + c.extra);
        ASSERT_NO_THROW(conn.connect()) << c.name;
        const int fd = PQsocket(conn.native());
        auto option = [fd](int level, int name) {
            // A failed getsockopt gives -1, which no expected value equals.
            int value = -1;
            socklen_t size = sizeof value;
            return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
        };
        EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1) << c.name;
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), c.idle) << c.name;
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), kKeepalivesIntervalSeconds) << c.name;
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), kKeepalivesLost) << c.name;
        EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), c.userTimeout) << c.name;
    }
}
#endif

TEST(Connection, AStatementWithoutAnAnswerInTimeClosesTheSession) {
    TestDatabase db;
    Connection conn(db.conninfo());
    // 300 ms limit on waiting for an answer.
    conn.setAnswerTimeout(300);
    // Answers in time come as without the limit: several statements, parameters, errors.
    auto r = conn.execute("select 1; select pg_sleep(0.05), 'b'");
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 1)), "b");
    r = conn.executeParams("select $1::text", {std::string("c")});
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 0)), "c");
    // A server error within the limit throws but leaves the session open.
    EXPECT_THROW(conn.execute("select 1/0"), DbError);
    EXPECT_TRUE(conn.connected());

    const auto started = std::chrono::steady_clock::now();
    try {
        conn.execute("select pg_sleep(3)");
        ADD_FAILURE() << "no timeout";
    } catch (const DbError& e) {
        // The timeout reports 08006 and the limit in seconds, arrives well before the 3 s sleep
        // ends, and closes the session.
        EXPECT_EQ(e.sqlState(), "08006");
        EXPECT_NE(std::string(e.what()).find("no answer for 0.3 s"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(conn.connected());
    // With the limit off, a 0.4 s statement longer than the old 300 ms succeeds, and execute
    // reopens the closed session first.
    conn.setAnswerTimeout(0);
    EXPECT_NO_THROW(conn.execute("select pg_sleep(0.4)"));
}

TEST(Connection, ConnectsOnceAndOpensAgainWhenUsedAfterClosing) {
    TestDatabase db;
    Connection conn(db.conninfo());
    EXPECT_FALSE(conn.connected());
    // serverVersionText is empty before any connection.
    EXPECT_EQ(conn.serverVersionText(), "");
    conn.connect();
    PGconn* first = conn.native();
    conn.connect();
    // A second connect while connected keeps the same libpq connection.
    EXPECT_EQ(conn.native(), first);
    conn.disconnect();
    EXPECT_FALSE(conn.connected());
    // Executing after disconnect opens the session again on its own.
    auto r = conn.execute("SELECT current_database()");
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 0)), db.name());
}

TEST(Connection, StatementErrorsCarrySqlstateAndStatement) {
    TestDatabase db;
    Connection conn(db.conninfo());
    try {
        conn.execute("SELECT * FROM no_such_table");
        FAIL() << "no error";
    } catch (const DbError& e) {
        // 42P01 is the undefined-table SQLSTATE; the error also keeps the statement text, and the
        // session stays open.
        EXPECT_EQ(e.sqlState(), "42P01");
        EXPECT_EQ(e.statement(), "SELECT * FROM no_such_table");
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos);
    }
    EXPECT_TRUE(conn.connected());
}

TEST(Connection, CommitOfAFailedTransactionIsAnError) {
    TestDatabase db;
    db.exec("CREATE TABLE t (a int)");
    Connection conn(db.conninfo());
    conn.startTransaction();
    conn.execute("INSERT INTO t VALUES (1)");
    EXPECT_THROW(conn.execute("SELECT 1/0"), DbError);
    // After the failed statement the transaction is still open but aborted; commit then throws,
    // ends it, and the earlier insert is rolled back, leaving 0 rows.
    EXPECT_TRUE(conn.inTransaction());
    EXPECT_THROW(conn.commit(), DbError);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t"), "0");

    // A new transaction on the same connection commits normally afterwards.
    conn.startTransaction();
    conn.execute("INSERT INTO t VALUES (2)");
    conn.commit();
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t"), "1");
}

TEST(Connection, NoticesGoToTheHandler) {
    TestDatabase db;
    Connection conn(db.conninfo());
    std::vector<std::string> notices;
    conn.setOnNotice([&](const std::string& n) { notices.push_back(n); });
    conn.execute("DROP TABLE IF EXISTS not_there");
    // DROP IF EXISTS of a missing table raises exactly one notice, which must reach the handler
    // naming the table.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("not_there"), std::string::npos);
}

} // namespace
} // namespace qav::access
