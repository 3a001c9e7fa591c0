// The backup copy on a live server: a full copy of the source that only its owner and
// superusers can reach, tried again while another session holds the source, and a failure
// that names the session holding it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "access/connection.h"
#include "tests/support/test_database.h"
#include "upgrade/backup.h"

namespace qav::upgrade {
namespace {

using ::testing::HasSubstr;

std::string scalarOn(const std::string& db, const std::string& sql) {
    access::Connection c(test::testCluster().conninfo(db));
    const access::PgResultPtr r = c.execute(sql);
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
}

/// Drops the copy at the end of a test.
struct CopyGuard {
    std::string name;
    ~CopyGuard() {
        try {
            test::execOn("postgres", "DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
        } catch (...) {
        }
    }
};

TEST(Backup, CopiesEveryRowIntoADatabaseThatPublicCannotReach) {
    test::TestDatabase source;
    source.exec(
        "create schema \"Kế toán\"; create table \"Kế toán\".so_cai(id integer, so_tien numeric(12,2));"
        "insert into \"Kế toán\".so_cai select g, g * 1.5 from generate_series(1, 100) g");
    CopyGuard copy{source.name() + "_backup_x"};
    access::Connection admin(test::testCluster().conninfo("postgres"));
    const std::string owner = test::testCluster().user;

    const BackupResult r = copyDatabase(admin, source.name(), copy.name, {owner, 1, 0, {}});
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.name, copy.name);
    EXPECT_EQ(scalarOn(copy.name, "select count(*) || '/' || sum(so_tien) from \"Kế toán\".so_cai"),
              "100/7575.00");
    const std::string quoted = "'" + copy.name + "'";
    EXPECT_EQ(scalarOn("postgres",
                       "select pg_get_userbyid(datdba) from pg_database where datname = '" + copy.name + "'"),
              owner);
    EXPECT_EQ(scalarOn("postgres", "select has_database_privilege('public', " + quoted + ", 'CONNECT')"),
              "f");
    EXPECT_EQ(scalarOn("postgres", "select has_database_privilege('public', " + quoted + ", 'TEMPORARY')"),
              "f");
    // The source keeps its rights.
    EXPECT_EQ(
        scalarOn("postgres", "select has_database_privilege('public', '" + source.name() + "', 'CONNECT')"),
        "t");

    // A copy of that name exists already: the server's message, nothing else touched.
    const BackupResult again = copyDatabase(admin, source.name(), copy.name, {owner, 1, 0, {}});
    EXPECT_FALSE(again.ok);
    EXPECT_THAT(again.reason, HasSubstr("already exists"));
}

TEST(Backup, AnotherSessionOnTheSourceIsWaitedForThenNamed) {
    test::TestDatabase source;
    source.exec("create table t(id integer); insert into t values (1)");
    access::Connection admin(test::testCluster().conninfo("postgres"));
    const std::string owner = test::testCluster().user;

    // The holder goes away during the pause: the second try copies.
    {
        CopyGuard copy{source.name() + "_backup_a"};
        auto holder =
            std::make_unique<access::Connection>(source.conninfo() + " application_name=qav-holder");
        holder->connect();
        int pauses = 0;
        const BackupResult r = copyDatabase(admin, source.name(), copy.name, {owner, 3, 0, [&](int) {
                                                                                  ++pauses;
                                                                                  holder.reset();
                                                                              }});
        EXPECT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(pauses, 1);
        EXPECT_EQ(scalarOn(copy.name, "select count(*) from t"), "1");
    }

    // The holder stays: every try fails (the server itself waits a few seconds on each), and the
    // reason names it.
    {
        CopyGuard copy{source.name() + "_backup_b"};
        access::Connection holder(source.conninfo() + " application_name=qav-holder");
        holder.connect();
        int pauses = 0;
        const BackupResult r =
            copyDatabase(admin, source.name(), copy.name, {owner, 2, 0, [&](int) { ++pauses; }});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(pauses, 1);
        EXPECT_THAT(r.reason, HasSubstr("is in use by another session"));
        EXPECT_THAT(r.reason, HasSubstr("application qav-holder"));
        EXPECT_EQ(
            scalarOn("postgres", "select count(*) from pg_database where datname = '" + copy.name + "'"),
            "0");
    }
}

} // namespace
} // namespace qav::upgrade
