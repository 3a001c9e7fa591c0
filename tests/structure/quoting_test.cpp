/*
 * Checks how names and string values are written into SQL text. pgQuoteIdent decides from an
 * identifier's text whether it must be quoted, and the two sorted word tables behind it are
 * checked for order and size. TSchData::QuoteIdent picks a style from its container's database
 * type. sqlStringLiteral writes literals per database family, and pgObjectName and
 * pgUniqueObjectName build length-limited generated names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "structure/quoting.h"
#include "tests/structure/structure_fixtures.h"

namespace qav::structure {
namespace {

// Going by the cases, a name stays bare only if it is lower-case ASCII letters, digits,
// underscores and dollars, does not start with a digit or dollar, and is not a listed keyword.
// Keyword matching is exact, so withx and window_ stay bare. Any other name is wrapped in double
// quotes with inner quotes doubled, and an empty name comes back empty.
TEST(PgQuoteIdent, QuotesWhatPostgresWouldFoldOrReject) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Control characters switch to the U& form. There each one becomes a backslash and four
    // upper-case hex digits, so the newline in a\nb gives \000A, and a literal backslash is
    // doubled.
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
        // Keywords of every category that cannot stand as every kind of bare name.
        {"current_catalog", "\"current_catalog\""},
        {"fetch", "\"fetch\""},
        {"lateral", "\"lateral\""},
        {"returning", "\"returning\""},
        {"system_user", "\"system_user\""},
        {"variadic", "\"variadic\""},
        {"window", "\"window\""},
        {"with", "\"with\""},
        {"collation", "\"collation\""},
        {"concurrently", "\"concurrently\""},
        {"current_schema", "\"current_schema\""},
        {"tablesample", "\"tablesample\""},
        {"char", "\"char\""},
        {"position", "\"position\""},
        {"xmltable", "\"xmltable\""},
        {"new", "\"new\""}, // kept from the parser's word list
        {"withx", "withx"},
        {"window_", "window_"},
        // Control characters: Unicode escapes, the escape character itself doubled.
        {"a\nb", "U&\"a\\000Ab\""},
        {"a\r\nb", "U&\"a\\000D\\000Ab\""},
        {"tab\there", "U&\"tab\\0009here\""},
        {"a\\b\n\"c", "U&\"a\\\\b\\000A\"\"c\""},
        {"x\x7f", "U&\"x\\007F\""},
    };
    // Streaming the input names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(pgQuoteIdent(c.in), c.out) << c.in;
}

TEST(PgQuoteIdent, ReservedWordTableIsSortedAndComplete) {
    std::size_t n = 0;
    const std::string_view* words = pgReservedWords(n);
    // Strict ascending order also rules out duplicates.
    ASSERT_EQ(n, 93u);
    for (std::size_t i = 1; i < n; ++i)
        EXPECT_LT(words[i - 1], words[i]);
    EXPECT_TRUE(isPgReservedWord("VERBOSE"));
    EXPECT_FALSE(isPgReservedWord("verbose")); // the test takes upper-cased words

    // The quoting list is apart, lower case, sorted for its binary search.
    const std::string_view* keywords = pgQuotedKeywords(n);
    ASSERT_EQ(n, 164u);
    for (std::size_t i = 1; i < n; ++i)
        EXPECT_LT(keywords[i - 1], keywords[i]);
}

// QuoteIdent asks its container on every call. With no container or an abstract database it does
// not quote, and PostgreSQL goes through pgQuoteIdent. Other types follow the container's quote
// setting: brackets with a closing bracket doubled, or no quoting even around a space.
TEST(QuoteIdent, FollowsTheContainerFamily) {
    TSchData loose(nullptr);
    EXPECT_EQ(loose.QuoteIdent("Account"), "Account");

    TObjs objs;
    TSchData sch(&objs);
    EXPECT_EQ(sch.QuoteIdent("Account"), "Account"); // dbAbstract
    // The type is set after sch was built and the result still changes, so nothing is cached.
    objs.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    EXPECT_EQ(sch.QuoteIdent("Account"), "\"Account\"");
    objs.SetDatabaseType(TDatabaseType::dbCustomOLEDB);
    objs.SetIdentQuote(TIdentQuoteType::iqBrackQuote);
    EXPECT_EQ(sch.QuoteIdent("a]b"), "[a]]b]");
    objs.SetIdentQuote(TIdentQuoteType::iqNoneQuote);
    EXPECT_EQ(sch.QuoteIdent("a b"), "a b");
}

// Text with no backslash or control character keeps the plain form, with quotes doubled. Either
// one switches to the E form, where backslashes are doubled and CR, LF, tab, form feed and
// backspace get letter escapes. Other control bytes get \x with two upper-case hex digits,
// non-ASCII bytes pass through and a NUL byte is dropped.
TEST(SqlStringLiteral, PostgresFormsReadBackUnderAnyStringSetting) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"it's", "'it''s'"},
        {"", "''"},
        {"line1\r\nline2", "E'line1\\r\\nline2'"},
        {"a\tb", "E'a\\tb'"},
        {"lf\nonly", "E'lf\\nonly'"},
        {"ff\f\x01"
         "A\x1fz\x7f",
         "E'ff\\f\\x01A\\x1Fz\\x7F'"},
        {"it's\nC:\\", "E'it''s\\nC:\\\\'"},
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
    // MySQL escapes with backslashes: quote, double quote and backslash take a backslash, CR, LF,
    // backspace and tab get letter escapes, byte 0x1A becomes \z and NUL becomes \0.
    EXPECT_EQ(sqlStringLiteral(std::string("'\"\\\r\n\b\x1a\t\0", 9), TDatabaseType::dbMySQL),
              "'\\'\\\"\\\\\\r\\n\\b\\z\\t\\0'");
}

TEST(PgObjectName, CutsBetweenCharactersWithinTheLimitAndStaysUnique) {
    const std::string enumName = "loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tài_chính"; // 63 bytes
    struct Case {
        std::string name1, name2, label, expected;
    };
    // The pieces are joined with underscores, and an empty second name adds nothing. Over the
    // limit the names are cut, never the label. Seventy a's with _check keep 57, since 57 + 6 = 63
    // bytes, and two 40-byte names with _fkey share the 57 bytes left as 29 and 28.
    const std::vector<Case> cases = {
        {"t", "id", "seq", "t_id_seq"},
        {"t", "", "pkey", "t_pkey"},
        {std::string(70, 'a'), "", "check", std::string(57, 'a') + "_check"},
        {std::string(40, 'a'), std::string(40, 'b'), "fkey",
         std::string(29, 'a') + "_" + std::string(28, 'b') + "_fkey"},
        // Byte 55 falls inside "à": the whole letter goes.
        {enumName, "", "qav_old", "loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tà_qav_old"},
    };
    for (const auto& c : cases) {
        const std::string name = pgObjectName(c.name1, c.name2, c.label);
        EXPECT_EQ(name, c.expected) << c.name1;
        EXPECT_LE(name.size(), kPgMaxNameBytes);
    }
    // Names in use are passed over with a number in the label, shortened again to fit.
    const std::set<std::string> inUse = {"loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_tà_qav_old",
                                         "loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_t_qav_old1"};
    const auto taken = [&inUse](const std::string& name) { return inUse.count(name) > 0; };
    // The bare candidate and the one numbered 1 are both taken, so 2 is used. The numbered label
    // is one byte longer, which cuts one more letter from the name.
    EXPECT_EQ(pgUniqueObjectName(enumName, "", "qav_old", taken),
              "loại_hóa_đơn_điện_tử_theo_thông_tư_bộ_t_qav_old2");
    // A free name gets no number.
    EXPECT_EQ(pgUniqueObjectName("t", "", "qav_old", taken), "t_qav_old");
}

} // namespace
} // namespace qav::structure
