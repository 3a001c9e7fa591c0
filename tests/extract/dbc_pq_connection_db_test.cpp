// The libpq adapter of the connection layer against a live server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

// Counts each connection hook call and keeps every log and error line, so a test can tell how many
// times connecting and disconnecting really ran and what the adapter reported.
struct Events {
    int beforeConnect = 0;
    int afterConnect = 0;
    int beforeDisconnect = 0;
    int afterDisconnect = 0;
    std::vector<std::string> log;
    std::vector<std::string> errors;

    // Overwrites any handlers already set on @p c; each lambda captures this, so the Events object
    // must outlive every call the connection makes through them.
    void attach(extract::TDBCConnectionPq& c) {
        c.OnBeforeConnect = [this](const void*) { ++beforeConnect; };
        c.OnAfterConnect = [this](const void*) { ++afterConnect; };
        c.OnBeforeDisconnect = [this](const void*) { ++beforeDisconnect; };
        c.OnAfterDisconnect = [this](const void*) { ++afterDisconnect; };
        c.OnLogNextLine = [this](const void*, const std::string& t) { log.push_back(t); };
        c.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
    }
};

// Reads column "v" of the first row, or returns an empty string when the result has no rows; the
// query is closed before returning, so each call leaves no open cursor behind.
std::string scalarOn(structure::TDBCCustomConnection& c, const std::string& sql) {
    auto q = c.CreateQuery();
    q->SQL().Add(sql);
    q->Open();
    std::string v = q->Eof() ? std::string() : q->FieldByName("v").AsString();
    q->Close();
    return v;
}

} // namespace

// The backend pid read after the first and after the second SetConnected(true) must match, which
// shows the second call reuses the open session instead of reconnecting; the hook counts of 1 say
// the same.
TEST(PqAdapter, ConnectingTwiceConnectsOnceAndDisconnectCommits) {
    test::TestDatabase db;
    db.exec("create table t (id integer)");
    access::Connection session(db.conninfo());
    extract::TDBCConnectionPq pq;
    pq.SetDatabase(&session);
    pq.SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
    Events ev;
    ev.attach(pq);

    pq.SetConnected(true);
    const std::string pid = scalarOn(pq, "select pg_backend_pid()::text as v");
    pq.SetConnected(true);
    EXPECT_EQ(scalarOn(pq, "select pg_backend_pid()::text as v"), pid);
    EXPECT_EQ(ev.beforeConnect, 1);
    EXPECT_EQ(ev.afterConnect, 1);
    ASSERT_EQ(ev.log.size(), 1U); // no "Connect to:" line: the connection options are empty
    EXPECT_EQ(ev.log[0].rfind("Server version: PostgreSQL 17", 0), 0U) << ev.log[0];

    pq.StartTransaction();
    EXPECT_TRUE(pq.InTransaction());
    auto ins = pq.CreateQuery();
    ins->SQL().Add("insert into t values (:ID)");
    ins->ParamByName("ID").SetAsInteger(7);
    ins->ExecSQL();
    // The count is read through db, a separate session, so it stays 0 while the insert waits in
    // the adapter's open transaction; the row only shows up after the disconnect below, which is
    // how the test proves that disconnecting commits.
    EXPECT_EQ(db.scalar("select count(*) from t"), "0");
    pq.SetConnected(false);
    // The second call finds the connection already closed: the disconnect hooks still count 1
    // afterwards.
    pq.SetConnected(false);
    EXPECT_FALSE(pq.Connected());
    EXPECT_EQ(ev.beforeDisconnect, 1);
    EXPECT_EQ(ev.afterDisconnect, 1);
    EXPECT_EQ(db.scalar("select id from t"), "7");
    EXPECT_TRUE(ev.errors.empty());
}

// Even with the database type left at its default, the connect goes through and the after-connect
// hook fires, yet no server-version line is logged.
TEST(PqAdapter, AsTheInstallerLeavesItNothingButTheConnectIsSent) {
    test::TestDatabase db;
    access::Connection session(db.conninfo());
    extract::TDBCConnectionPq pq; // DatabaseType stays dbInterBase
    pq.SetDatabase(&session);
    Events ev;
    ev.attach(pq);
    pq.SetConnected(true);
    EXPECT_TRUE(pq.Connected());
    EXPECT_TRUE(ev.log.empty());
    EXPECT_EQ(ev.afterConnect, 1);
}

TEST(PqAdapter, FieldsByNameIgnoreCaseAndParametersTravelApart) {
    test::TestDatabase db;
    access::Connection session(db.conninfo());
    extract::TDBCConnectionPq pq;
    pq.SetDatabase(&session);
    pq.SetConnected(true);

    auto q = pq.CreateQuery();
    q->SQL().Add("select t.typname, cast(t.oid as integer) as oid, t.typbyval, 9000000000::bigint as big,");
    q->SQL().Add("null::text as nothing");
    q->SQL().Add("from pg_catalog.pg_type t where t.oid = :OID");
    q->ParamByName("OID").SetAsInteger(23);
    q->Open();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("typname").AsString(), "int4");
    EXPECT_EQ(q->FieldByName("TYPNAME").AsString(), "int4");
    EXPECT_EQ(q->FieldByName("OID").AsInteger(), 23);
    EXPECT_TRUE(q->FieldByName("TypByVal").AsBoolean());
    EXPECT_EQ(q->FieldByName("BIG").AsLargeInt(), 9000000000LL);
    // 9000000000 lies above the 32-bit maximum of 2147483647, so AsInteger must throw while
    // AsLargeInt returns the full value.
    EXPECT_THROW(q->FieldByName("BIG").AsInteger(), std::exception);
    // A SQL null reads as an empty string through AsString and as 0 through AsInteger, while
    // IsNull still tells it apart.
    EXPECT_TRUE(q->FieldByName("NOTHING").IsNull());
    EXPECT_EQ(q->FieldByName("NOTHING").AsString(), "");
    EXPECT_EQ(q->FieldByName("NOTHING").AsInteger(), 0);
    EXPECT_THROW(q->FieldByName("no_such_column"), std::exception);
    q->Next();
    EXPECT_TRUE(q->Eof());
    q->Close();
    EXPECT_FALSE(q->Active());

    // A quote in a value cannot change the statement.
    q->SQL().Clear();
    q->SQL().Add("select count(*) as n from pg_catalog.pg_namespace where nspname = :NAME");
    // Sent as a bound parameter, the value is compared whole with nspname, and no schema has that
    // name; spliced into the text it would turn the condition into one that matches every row.
    q->ParamByName("NAME").SetAsString("x' or '1'='1");
    q->Open();
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 0);
}

TEST(PqAdapter, AFailedConnectIsReportedAndSwallowed) {
    test::TestDatabase db;
    const auto& cluster = test::testCluster();
    access::ConnectSettings settings;
    settings.host = cluster.host;
    settings.port = cluster.port;
    settings.user = cluster.user;
    settings.password = "wrong-Secret-42";
    settings.database = db.name();
    access::Connection session(settings);
    extract::TDBCConnectionPq pq;
    pq.SetDatabase(&session);
    Events ev;
    ev.attach(pq);

    // The connect failure is not thrown: it goes once to OnErrorMessage, Connected() stays false,
    // and only the before-connect hook fires.
    EXPECT_NO_THROW(pq.SetConnected(true));
    EXPECT_FALSE(pq.Connected());
    EXPECT_EQ(ev.beforeConnect, 1);
    EXPECT_EQ(ev.afterConnect, 0);
    ASSERT_EQ(ev.errors.size(), 1U);
    EXPECT_NE(ev.errors[0].find("password authentication failed"), std::string::npos) << ev.errors[0];
    // The reported message carries the server's reason but never the password that was tried.
    EXPECT_EQ(ev.errors[0].find("wrong-Secret-42"), std::string::npos);
    // ReConnect captures nothing: the error reaches the caller.
    EXPECT_THROW(pq.ReConnect("UTF8"), std::exception);
}
