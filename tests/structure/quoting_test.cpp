#include <gtest/gtest.h>

#include <string>

#include "structure/quoting.h"
#include "tests/structure/structure_fixtures.h"

namespace qav::structure {
namespace {

TEST(PgQuoteIdent, QuotesWhatPostgresWouldFoldOrReject) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"account_2", "account_2"},
        {"_tmp$x", "_tmp$x"},
        {"x9$", "x9$"},
        {"Account", "\"Account\""},
        {"2fa", "\"2fa\""},
        {"$x", "\"$x\""},
        {"a b", "\"a b\""},
        {"order", "\"order\""},
        {"user", "\"user\""},
        {"user_id", "user_id"},
        {"analyse", "\"analyse\""},
        {"current_timestamp", "\"current_timestamp\""},
        {"where", "\"where\""},
        {"name", "name"},
        {"value", "value"},
        {"Đơn_hàng", "\"Đơn_hàng\""},
        {"đơn", "\"đơn\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pgQuoteIdent(c.in), c.out) << c.in;
}

TEST(PgQuoteIdent, ReservedWordTableIsSortedAndComplete) {
    std::size_t n = 0;
    const std::string_view* words = pgReservedWords(n);
    ASSERT_EQ(n, 93u);
    for (std::size_t i = 1; i < n; ++i)
        EXPECT_LT(words[i - 1], words[i]);
    EXPECT_TRUE(isPgReservedWord("VERBOSE"));
    EXPECT_FALSE(isPgReservedWord("verbose")); // the test takes upper-cased words
}

TEST(QuoteIdent, FollowsTheContainerFamily) {
    TSchData loose(nullptr);
    EXPECT_EQ(loose.QuoteIdent("Account"), "Account");

    TObjs objs;
    TSchData sch(&objs);
    EXPECT_EQ(sch.QuoteIdent("Account"), "Account"); // dbAbstract
    objs.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    EXPECT_EQ(sch.QuoteIdent("Account"), "\"Account\"");
    objs.SetDatabaseType(TDatabaseType::dbCustomOLEDB);
    objs.SetIdentQuote(TIdentQuoteType::iqBrackQuote);
    EXPECT_EQ(sch.QuoteIdent("a]b"), "[a]]b]");
    objs.SetIdentQuote(TIdentQuoteType::iqNoneQuote);
    EXPECT_EQ(sch.QuoteIdent("a b"), "a b");
}

TEST(SqlStringLiteral, PostgresFormsReadBackUnderAnyStringSetting) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"it's", "'it''s'"},
        {"", "''"},
        {"line1\r\nline2", "'line1\r\nline2'"},
        {"a\tb", "'a\tb'"},
        {"Sổ cái", "'Sổ cái'"},
        {"C:\\dir", "E'C:\\\\dir'"},
        {"a\\'b", "E'a\\\\''b'"},
        {"x\by\tz", "E'x\\by\\tz'"},
        {std::string("a\0b", 3), "'ab'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sqlStringLiteral(c.in, TDatabaseType::dbPostgreSQL), c.out) << c.in;
}

TEST(SqlStringLiteral, OtherFamilies) {
    EXPECT_EQ(sqlStringLiteral("it's", TDatabaseType::dbInterBase), "'it''s'");
    EXPECT_EQ(sqlStringLiteral("a\\b", TDatabaseType::dbMSSQL), "'a\\b'");
    EXPECT_EQ(sqlStringLiteral(std::string("'\"\\\r\n\b\x1a\t\0", 9), TDatabaseType::dbMySQL),
              "'\\'\\\"\\\\\\r\\n\\b\\z\\t\\0'");
}

} // namespace
} // namespace qav::structure
