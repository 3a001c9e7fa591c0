// Named parameters, typed reads and NULLs through a real server.
#include <gtest/gtest.h>

#include <string>

#include "access/connection.h"
#include "access/db_error.h"
#include "access/query.h"
#include "tests/support/test_database.h"

namespace qav::access {
namespace {

using qav::test::TestDatabase;

// Inserts three rows through one Query, changing only the parameter values between exec calls,
// then reads the rows back through Field handles that are taken once, before stepping.
TEST(Query, SendsParametersApartAndReadsTypedFieldsByName) {
    TestDatabase db;
    db.exec("CREATE TABLE tk (id int PRIMARY KEY, big bigint, flag boolean, ten text)");
    Connection conn(db.conninfo());
    const std::string vietnamese = "Tài khoản tiền mặt: Cài đặt cơ sở dữ liệu";
    // This text goes to the server as a parameter value and is not spliced into the SQL, so it
    // must come back verbatim and the table must survive; the count of 3 at the end checks both.
    const std::string hostile = "x'); DROP TABLE tk; --";

    // The placeholders are written upper-case but the first row sets them lower-case, so parameter
    // lookup by name must ignore case.
    Query ins(conn, "INSERT INTO tk VALUES (:ID, :BIG, :FLAG, :TEN)");
    ASSERT_EQ(ins.params().size(), 4u);
    ins.param("id").setInt32(1);
    ins.param("big").setInt64(9000000000LL);
    ins.param("flag").setBool(true);
    ins.param("ten").setString(vietnamese);
    ins.exec();
    EXPECT_EQ(ins.rowsAffected(), 1);
    ins.param("ID").setInt32(2);
    ins.param("BIG").setNull();
    ins.param("FLAG").setNull();
    ins.param("TEN").setNull();
    ins.exec();
    ins.param("ID").setInt32(3);
    ins.param("TEN").setString(hostile);
    ins.exec();

    Query q(conn);
    q.addSql("SELECT id, big, flag, ten AS \"Ten\"");
    // The ":NOT_A_PARAM" after "--" sits in a comment, so only FROM_ID counts as a parameter,
    // which the size check of 1 confirms.
    q.addSql("FROM tk WHERE id >= :FROM_ID -- :NOT_A_PARAM");
    q.addSql("ORDER BY id");
    ASSERT_EQ(q.params().size(), 1u);
    q.param("FROM_ID").setInt32(1);
    q.open();
    // Field lookup also ignores case: the alias "Ten" is found as "ten". Each handle then reads
    // whatever row is current as next() moves on.
    const Field id = q.field("ID"), big = q.field("BIG"), flag = q.field("Flag"), ten = q.field("ten");
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(id.asInt32(), 1);
    EXPECT_EQ(big.asInt64(), 9000000000LL);
    EXPECT_TRUE(flag.asBool());
    EXPECT_EQ(ten.asString(), vietnamese);
    q.next();
    EXPECT_EQ(id.asInt32(), 2);
    // Row 2 holds NULLs, and a typed read of a NULL gives that type's zero value (0, false, an
    // empty string) rather than throwing.
    EXPECT_TRUE(big.isNull());
    EXPECT_EQ(big.asInt64(), 0);
    EXPECT_EQ(big.asInt32(), 0);
    EXPECT_FALSE(flag.asBool());
    EXPECT_EQ(ten.asString(), "");
    q.next();
    EXPECT_EQ(ten.asString(), hostile);
    q.next();
    EXPECT_TRUE(q.eof());
    // Once eof() is true, a read through a Field that is still held throws DbError.
    EXPECT_THROW(id.asInt32(), DbError);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM tk"), "3");
}

TEST(Query, ReportsBadNamesAndValuesAsErrors) {
    TestDatabase db;
    Connection conn(db.conninfo());
    Query q(conn, "SELECT 3000000000::bigint AS big, 'abc' AS word, 'x' AS \"Mixed\"");
    EXPECT_THROW(q.param("nope"), DbError);
    EXPECT_THROW(q.field("big"), DbError); // not open yet
    q.open();
    EXPECT_THROW(q.field("missing"), DbError);
    // 3000000000 lies outside the int32 range, so asInt32 throws while asInt64 reads it.
    EXPECT_THROW(q.field("big").asInt32(), DbError);
    EXPECT_EQ(q.field("big").asInt64(), 3000000000LL);
    // 'abc' is neither a boolean nor a number, so both conversions throw.
    EXPECT_THROW(q.field("word").asBool(), DbError);
    EXPECT_THROW(q.field("word").asInt64(), DbError);
    EXPECT_EQ(q.field("MIXED").asString(), "x");
}

TEST(Query, StepsThroughRowsAndKeepsColonsWhenScanningIsOff) {
    TestDatabase db;
    Connection conn(db.conninfo());
    Query q(conn, "SELECT g AS n FROM generate_series(1, :LAST) g");
    q.param("LAST").setInt32(4);
    q.open();
    int sum = 0;
    // n is fetched once before the loop and follows the cursor; the values 1 to 4 sum to 10.
    for (const Field n = q.field("n"); !q.eof(); q.next())
        sum += n.asInt32();
    EXPECT_EQ(sum, 10);
    q.last();
    EXPECT_EQ(q.field("n").asInt32(), 4);
    q.first();
    EXPECT_EQ(q.field("n").asInt32(), 1);

    // setSql closes the open result, so active() stays false until open() is called again.
    q.setSql("SELECT 1 WHERE false");
    EXPECT_FALSE(q.active());
    q.open();
    EXPECT_TRUE(q.eof());

    // With scanning off, no parameters are collected and the text is sent as written. With
    // scanning back on, the ':LAST' inside quotes stays literal and only the bare :LAST is bound,
    // so the result is ":LAST" joined to "!".
    q.setParamCheck(false);
    q.setSql("SELECT ':LAST' || :LAST AS v");
    EXPECT_TRUE(q.params().empty());
    EXPECT_THROW(q.open(), DbError); // sent as written: ":LAST" is no valid SQL
    q.setParamCheck(true);
    ASSERT_EQ(q.params().size(), 1u);
    q.param("last").setString("!");
    q.open();
    EXPECT_EQ(q.field("v").asString(), ":LAST!");
}

} // namespace
} // namespace qav::access
