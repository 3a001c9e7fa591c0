// Cutting the upgrade's statements into units, the text each statement runs with, and a
// target that accepts a connection but never answers.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "script/sql_exec.h"
#include "upgrade/upgrade_runner.h"

namespace qav::upgrade {
namespace {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatType;

/// One generated statement's labels, as the generators set them.
struct Labels {
    TDbObject kind;
    TDbOperation operation;
    std::string name;
    // Written into the statement's Shema after Add. When left empty, a drop still groups with a
    // create of the same name that has a schema, as the "x" rows show.
    std::string schema = {};
    // Passed to Add as the owner argument. For fields it names the table, so a field "c" on t1 and
    // a field "c" on t2 stay separate objects.
    std::string owner = {};
};

constexpr auto kDrop = TDbOperation::odbDrop;
constexpr auto kCreate = TDbOperation::odbCreate;
constexpr auto kAlter = TDbOperation::odbAlter;

// Units are half-open ranges [begin,end) over the runnable positions. A drop and a later create of
// the same object span every statement between them. In the view case, the drop of v is at 0 and
// its create is at 3, giving [0,4); w then stands alone as [4,5).
TEST(UpgradeUnits, DropAndReCreateWithWhatLiesBetweenFormOneUnit) {
    struct Case {
        const char* what;
        std::vector<Labels> statements;
        std::vector<TUnitRange> units;
    };
    // In the overlap case, the drop of v2 at 0 and its create at 7 give [0,8). The v1 pair (1 and
    // 5) and the index pair (2 and 4) fall inside that range, and so does the unlabeled statement
    // at 6.
    const std::vector<Case> cases = {
        {"unrelated statements run one by one",
         {{TDbObject::dboField, kAlter, "a", {}, "t"},
          {TDbObject::dboTable, kCreate, "public.n"},
          {TDbObject::dboView, kDrop, "gone", "public"}},
         {{0, 1}, {1, 2}, {2, 3}}},
        {"a changed check: the drop and the add under another constraint label",
         {{TDbObject::dboField, kAlter, "a", {}, "t"},
          {TDbObject::dboCheck, kDrop, "t_so_check", "public"},
          {TDbObject::dboCheck, kCreate, "public.t_so_check", "public"},
          {TDbObject::dboTable, kCreate, "public.n"}},
         {{0, 1}, {1, 3}, {3, 4}}},
        {"a view dropped for a column change, the change, other work, the view again",
         {{TDbObject::dboView, kDrop, "v", "public"},
          {TDbObject::dboField, kAlter, "so", {}, "t"},
          {TDbObject::dboGenerator, kCreate, "public.s", "public"},
          {TDbObject::dboView, kCreate, "v", "public"},
          {TDbObject::dboView, kCreate, "w", "public"}},
         {{0, 4}, {4, 5}}},
        {"overlapping ranges merge, a range inside another adds nothing",
         {{TDbObject::dboView, kDrop, "v2", "public"},
          {TDbObject::dboView, kDrop, "v1", "public"},
          {TDbObject::dboIndex, kDrop, "t_idx", "public"},
          {TDbObject::dboField, kAlter, "so", {}, "t"},
          {TDbObject::dboExprIndex, kCreate, "\"public\".\"t_idx\"", "public"},
          {TDbObject::dboView, kCreate, "v1", "public"},
          {TDbObject::dboUnknown, TDbOperation::odbUnknown, ""},
          {TDbObject::dboView, kCreate, "v2", "public"},
          {TDbObject::dboTable, kDrop, "old", "public"}},
         {{0, 8}, {8, 9}}},
        {"the same name in another schema, of another kind or another table is another object",
         {{TDbObject::dboView, kDrop, "v", "a"},
          {TDbObject::dboView, kCreate, "b.v", "b"},
          {TDbObject::dboTable, kCreate, "a.v", "a"},
          {TDbObject::dboField, kDrop, "c", {}, "t1"},
          {TDbObject::dboField, kCreate, "c", {}, "t2"}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
        {"a quoted qualified create matches the plain drop; a schema left unset matches any",
         {{TDbObject::dboTable, kDrop, "Sổ Cái", "Kế toán"},
          {TDbObject::dboTable, kCreate, "\"Kế toán\".\"Sổ Cái\""},
          {TDbObject::dboDomain, kDrop, "a.b", "public"},
          {TDbObject::dboDomain, kCreate, "public.\"a.b\"", "public"},
          {TDbObject::dboTable, kDrop, "x"},
          {TDbObject::dboTable, kCreate, "x", "public"}},
         {{0, 2}, {2, 4}, {4, 6}}},
        {"a drop never joins an earlier create",
         {{TDbObject::dboView, kCreate, "v", "public"}, {TDbObject::dboView, kDrop, "v", "public"}},
         {{0, 1}, {1, 2}}},
    };
    for (const auto& c : cases) {
        // A fresh exec for each case makes positions start again at 0.
        script::TPGSQLExec exec;
        for (const auto& l : c.statements) {
            // The text is the same for every statement; only the labels decide the grouping.
            auto* st = exec.Add("SELECT 1", TStatType::stStatement, l.name, l.kind, l.operation, l.owner);
            ASSERT_NE(st, nullptr);
            // This Add call takes no schema, so it is set on the statement it returns.
            st->Shema = l.schema;
        }
        const auto statements = RunnableStatements(exec);
        // None of these statements is disabled or a comment, so every one must be runnable.
        ASSERT_EQ(statements.size(), c.statements.size()) << c.what;
        const std::vector<TUnitRange> units = GroupUnits(statements);
        // Both lists are compared as text such as "[0,1)[1,2)", so a failure prints each list
        // whole next to the case name.
        std::string got;
        for (const auto& u : units)
            got += "[" + std::to_string(u.begin) + "," + std::to_string(u.end) + ")";
        std::string expected;
        for (const auto& u : c.units)
            expected += "[" + std::to_string(u.begin) + "," + std::to_string(u.end) + ")";
        EXPECT_EQ(got, expected) << c.what;
    }
}

// Comments, a statement whose text is only a comment, and a disabled statement are all left out.
// The runnable list holds the remaining statements in their original order.
TEST(UpgradeUnits, StatementsRunWithTheGeneratorsTextAndNothingElseRuns) {
    script::TPGSQLExec exec;
    exec.AddComment("/* Create table... */");
    // Line breaks sit inside a quoted name and inside a literal, and the text ends with CRLF. The
    // text comes back with the CRLF trimmed, the name as U& escapes, the literal as an E'' string,
    // and ";\r\n" appended.
    auto* table = exec.Add("CREATE TABLE public.t(\"x\ny\" text DEFAULT 'a\r\nb\nc')\r\n",
                           TStatType::stStatement, "public.t", TDbObject::dboTable, kCreate);
    auto* view = exec.Add("CREATE VIEW public.v AS\nSELECT 1 -- one", TStatType::stStatement, "public.v",
                          TDbObject::dboView, kCreate);
    // Although labelled as a statement, its text holds nothing but a comment, and it is not
    // counted as runnable.
    exec.Add("/* drop constraint: ALTER TABLE t ADD CHECK (a > 0) */\r\n", TStatType::stStatement, "t_check",
             TDbObject::dboCheck, kDrop);
    auto* disabled =
        exec.Add("DROP TABLE public.var", TStatType::stStatement, "var", TDbObject::dboTable, kDrop);
    // Disabled is set after Add; this alone keeps the statement out of the runnable list.
    disabled->Disabled = true;
    exec.AddComment("\r\n");

    const auto statements = RunnableStatements(exec);
    ASSERT_EQ(statements.size(), 2U);
    EXPECT_EQ(statements[0], table);
    EXPECT_EQ(statements[1], view);
    // Control characters inside literals and names were escaped when the statement was added,
    // so no line break of a value is left for the line handling to change. Lines come back
    // joined with LF; the terminator is the statement's own, a view's on a line of its own so
    // that a trailing comment cannot swallow it.
    EXPECT_EQ(StatementText(*table),
              "CREATE TABLE public.t(U&\"x\\000Ay\" text DEFAULT E'a\\r\\nb\\nc');\r\n");
    // The body is the text without any terminator. The view's trailing "-- one" comment is the
    // reason its terminator goes on a line of its own.
    EXPECT_EQ(StatementBody(*view), "CREATE VIEW public.v AS\nSELECT 1 -- one");
    EXPECT_EQ(StatementText(*view), "CREATE VIEW public.v AS\nSELECT 1 -- one\n;\r\n");
}

TEST(UpgradeConnect, ATargetThatAcceptsAndNeverAnswersFailsWithATimeout) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX sockets";
#else
    // A listening socket: the system completes the handshake, nobody ever reads or answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 8, the kernel completes the client's connect even though accept() is never
    // called.
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    // Port 0 lets the system pick a free port, and getsockname reads the chosen port back.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(ntohs(address.sin_port)) +
                                 " user=nobody dbname=qav sslmode=disable gssencmode=disable";

    access::Connection session(conninfo);
    // Bounds the connect to about 2 seconds. The error text must contain "timeout" instead of some
    // other failure.
    session.setConnectTimeout(2);
    try {
        session.connect();
        // Reached only if connect returns instead of throwing.
        ADD_FAILURE() << "connected";
    } catch (const access::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("timeout"), std::string::npos) << e.what();
    }

    // The upgrade takes the timeout from its configuration.
    access::Connection target(conninfo);
    TUpgradeConfig config;
    config.connectTimeoutSeconds = 2;
    script::TPGSQLExec exec;
    exec.Add("CREATE TABLE public.t(id integer)", TStatType::stStatement, "public.t", TDbObject::dboTable,
             kCreate);
    const TUpgradeRunResult run = RunUpgrade(target, exec, config);
    EXPECT_FALSE(run.started);
    EXPECT_NE(run.error.find("timeout"), std::string::npos) << run.error;
    // Nothing has run and nothing has started, because the run fails at the connect.
    EXPECT_EQ(run.executed, 0);
    ::close(listener);
#endif
}

} // namespace
} // namespace qav::upgrade
