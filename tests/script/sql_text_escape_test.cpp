// Literals and quoted names of statement text lose their raw control characters; everything
// else stays byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "script/sql_exec.h"
#include "script/sql_text_escape.h"

namespace qav::script {
namespace {

struct Case {
    std::string in;
    std::string out;
};

TEST(EscapeControlCharsInQuotes, RewritesOnlyLiteralsAndQuotedNames) {
    const Case cases[] = {
        // Nothing to do.
        {"SELECT 'a b', \"X\" FROM t", "SELECT 'a b', \"X\" FROM t"},
        {"CREATE VIEW v\r\n AS \r\nSELECT 1\nFROM t", "CREATE VIEW v\r\n AS \r\nSELECT 1\nFROM t"},
        {"SELECT 1 -- it's\nFROM t /* \"a\nb\" */", "SELECT 1 -- it's\nFROM t /* \"a\nb\" */"},
        // Plain strings become escape strings; a backslash in them is doubled, '' stays.
        {"DEFAULT 'a\nb'", "DEFAULT E'a\\nb'"},
        {"DEFAULT 'a\r\nb'::text", "DEFAULT E'a\\r\\nb'::text"},
        {"'it''s\t\\x'", "E'it''s\\t\\\\x'"},
        {"'\x01"
         "F\x7f'",
         "E'\\x01F\\x7F'"},
        {"('\f' || 'x\by')", "(E'\\f' || E'x\\by')"},
        // Escape strings keep their escapes; "\<LF>" reads as LF.
        {"E'a\\\\b\nc'", "E'a\\\\b\\nc'"},
        {"e'q\\'\n'", "e'q\\'\\n'"},
        {"E'x\\\ny'", "E'x\\ny'"},
        // Quoted names become Unicode-escaped names; the escape character is doubled.
        {"\"a\nb\"", "U&\"a\\000Ab\""},
        {"t.\"x\"\"\ty\\z\"", "t.U&\"x\"\"\\0009y\\\\z\""},
        {"U&\"d\\0061\nb\"", "U&\"d\\0061\\000Ab\""},
        {"U&'d\\0061\rb'", "U&'d\\0061\\000Db'"},
        // Dollar quotes with control characters become escape strings.
        {"AS $$select 'a'\n$$", "AS E'select ''a''\\n'"},
        {"AS $f$x\\y\n$f$", "AS E'x\\\\y\\n'"},
        {"AS $$one line$$", "AS $$one line$$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControlCharsInQuotes(c.in), c.out) << c.in;
        EXPECT_FALSE(HasControlCharsInQuotes(c.out)) << c.out;
    }
    EXPECT_TRUE(HasControlCharsInQuotes("x = 'a\nb'"));
    EXPECT_TRUE(HasControlCharsInQuotes("\"a\tb\""));
    EXPECT_FALSE(HasControlCharsInQuotes("a\n'b'\r\n\"c\""));
}

TEST(EscapeControlCharsInQuotes, EveryStatementOfThePostgresHolderIsEscaped) {
    TPGSQLExec exec;
    exec.SetCurrentSchema("s\nx");
    exec.Add("ALTER TABLE \"t\r\n\" ADD \"c\nd\" text DEFAULT 'v\nw'", structure::TStatType::stStatement, "t",
             structure::TDbObject::dboField, structure::TDbOperation::odbAlter);
    exec.AddComment("/* note */\r\n");
    ASSERT_EQ(exec.StatementsCount(), 3);
    EXPECT_EQ(exec.Statements(0)->Text, std::vector<std::string>{"SET SEARCH_PATH=U&\"s\\000Ax\""});
    EXPECT_EQ(
        exec.Statements(1)->Text,
        std::vector<std::string>{"ALTER TABLE U&\"t\\000D\\000A\" ADD U&\"c\\000Ad\" text DEFAULT E'v\\nw'"});
    EXPECT_EQ(exec.Statements(2)->Text, std::vector<std::string>{"/* note */"});
}

} // namespace
} // namespace qav::script
