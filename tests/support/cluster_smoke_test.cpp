// The throwaway cluster answers, runs PostgreSQL 17 and checks passwords.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "tests/support/test_database.h"

namespace qav::test {

TEST(TestCluster, ServesAFreshDatabasePerTest) {
    TestDatabase db;
    EXPECT_EQ(db.scalar("SELECT current_database()"), db.name());
    EXPECT_EQ(db.scalar("SELECT current_setting('server_version_num')::int / 10000"), "17");
    // A database created from template0 has no relations in public, so any count above 0 means the
    // test database is not fresh.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace"), "0");
}

TEST(TestCluster, RefusesAWrongPassword) {
    ClusterInfo wrong = testCluster();
    wrong.password = "not-the-password";
    PGconn* c = PQconnectdb(wrong.conninfo("postgres").c_str());
    // The cluster was initialised with scram-sha-256, so the altered password must be refused.
    EXPECT_NE(PQstatus(c), CONNECTION_OK);
    PQfinish(c);
}

} // namespace qav::test
