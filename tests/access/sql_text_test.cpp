// Statement splitting and ":NAME" rewriting: both must read quotes and comments as the server does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/named_params.h"
#include "access/script_splitter.h"

namespace qav::access {
namespace {

// Keeps only the statement texts, so each case can be compared against a plain vector of strings.
std::vector<std::string> texts(const std::vector<ScriptStatement>& statements) {
    std::vector<std::string> out;
    for (const auto& st : statements)
        out.push_back(st.text);
    return out;
}

TEST(SplitStatements, CutsOnlyAtTerminatorsInCode) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> expected;
    };
    // Each statement comes back without its terminator, surrounding whitespace or leading and
    // trailing comments, and inner CR LF is kept. In E'...' a backslash escapes the quote only
    // when E or e stands alone as the prefix, so in some'x\' the string is a plain one. $1 and the
    // $ in x$y open no dollar quote. Block comments nest. Empty or comment-only statements yield
    // nothing. An unterminated string swallows the rest of the script as one statement, while an
    // unterminated comment drops it.
    const std::vector<Case> cases = {
        {"plain", "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"last without terminator", "SELECT 1;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"string", "SELECT 'a;b'; SELECT 'it''s;'", {"SELECT 'a;b'", "SELECT 'it''s;'"}},
        {"escape string", "SELECT E'a\\';b', e'\\\\'; SELECT 2", {"SELECT E'a\\';b', e'\\\\'", "SELECT 2"}},
        {"backslash ends nothing in a plain string", "SELECT 'a\\'; SELECT 2", {"SELECT 'a\\'", "SELECT 2"}},
        {"word ending in e is no escape prefix",
         "SELECT some'x\\'; SELECT 2",
         {"SELECT some'x\\'", "SELECT 2"}},
        {"quoted identifier", "SELECT 1 AS \"x;\"\"y\"; SELECT 2", {"SELECT 1 AS \"x;\"\"y\"", "SELECT 2"}},
        {"dollar quote",
         "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql; SELECT 2",
         {"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql", "SELECT 2"}},
        {"tagged dollar quote holding $$",
         "DO $fn$ BEGIN PERFORM $$;$$; END $fn$; SELECT 2",
         {"DO $fn$ BEGIN PERFORM $$;$$; END $fn$", "SELECT 2"}},
        {"positional parameter is no quote",
         "PREPARE p AS SELECT $1; SELECT 2",
         {"PREPARE p AS SELECT $1", "SELECT 2"}},
        {"dollar inside a name is no quote", "SELECT x$y; SELECT $y$;$y$", {"SELECT x$y", "SELECT $y$;$y$"}},
        {"comments",
         "-- a;b it's\nSELECT 1; /* c; /* nested; */ still; it's */ SELECT 2;",
         {"SELECT 1", "SELECT 2"}},
        {"comment inside a statement stays", "SELECT 1 /* ; */ + 2;", {"SELECT 1 /* ; */ + 2"}},
        {"trailing comment is dropped", "SELECT 1 -- note;\n;", {"SELECT 1"}},
        {"generated view layout",
         "/* Create view... */\r\nSET SEARCH_PATH=public;\r\n\r\nCREATE VIEW v AS\r\nSELECT 1 AS "
         "a\r\n;\r\n\r\n"
         "ALTER TABLE t ADD c int;\r\n\r\n",
         {"SET SEARCH_PATH=public", "CREATE VIEW v AS\r\nSELECT 1 AS a", "ALTER TABLE t ADD c int"}},
        {"only comments and empty statements", "/* x */\n-- y\n;;\n  ;", {}},
        {"unterminated string runs to the end",
         "SELECT 1; SELECT 'abc; SELECT 2",
         {"SELECT 1", "SELECT 'abc; SELECT 2"}},
        {"unterminated comment", "SELECT 1; /* open; SELECT 2", {"SELECT 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(splitStatements(c.script)), c.expected) << c.name;
}

TEST(SplitStatements, TellsWhereEachStatementStarts) {
    const auto sts = splitStatements("-- head\n\nSELECT 1;\n/* x\n */ SELECT\n 2;");
    ASSERT_EQ(sts.size(), 2u);
    EXPECT_EQ(sts[0].line, 3);
    EXPECT_EQ(sts[1].line, 5);
}

TEST(SplitStatements, KeepsCopyDataAndPsqlCommandsApart) {
    // Backslash lines become ClientCommand statements. A COPY ... FROM stdin takes the following
    // lines, up to the "\." line, as its copyData, with CR LF turned into LF and no splitting at ;
    // or quotes. COPY TO stdout carries no data and stays Sql.
    const auto sts = splitStatements("\\restrict abc\n"
                                     "SET x = 1;\n"
                                     "COPY public.t (a, b) FROM stdin;\n"
                                     "1\tx;y\r\n"
                                     "2\t'z\n"
                                     "\\.\n"
                                     "SELECT 2;\n"
                                     "COPY t TO stdout;\n"
                                     "\\unrestrict abc\n");
    ASSERT_EQ(sts.size(), 6u);
    EXPECT_EQ(sts[0].kind, StatementKind::ClientCommand);
    EXPECT_EQ(sts[0].text, "\\restrict abc");
    EXPECT_EQ(sts[1].text, "SET x = 1");
    EXPECT_EQ(sts[2].kind, StatementKind::CopyFromStdin);
    EXPECT_EQ(sts[2].text, "COPY public.t (a, b) FROM stdin");
    EXPECT_EQ(sts[2].copyData, "1\tx;y\n2\t'z\n");
    EXPECT_EQ(sts[3].text, "SELECT 2");
    EXPECT_EQ(sts[3].line, 7);
    EXPECT_EQ(sts[4].kind, StatementKind::Sql);
    EXPECT_EQ(sts[5].kind, StatementKind::ClientCommand);
}

// Each :name becomes $n, numbered by first appearance. Names match ignoring case, and the names
// list keeps the spelling of the first appearance. Text in strings, quoted identifiers, dollar
// quotes and nested comments is left alone, and "::" casts, ":=", a colon followed by a digit as
// in [1:2], and a lone ":" are not names.
TEST(BindNamedParams, RewritesNamesOutsideQuotesCommentsAndCasts) {
    struct Case {
        const char* name;
        std::string sql;
        std::string expected;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"two names",
         "SELECT * FROM t WHERE a = :A AND b = :b_2",
         "SELECT * FROM t WHERE a = $1 AND b = $2",
         {"A", "b_2"}},
        {"reuse ignores case", "SELECT :x + :X + :y", "SELECT $1 + $1 + $2", {"x", "y"}},
        {"casts", "SELECT :v::int, a::text, :w ::int", "SELECT $1::int, a::text, $2 ::int", {"v", "w"}},
        {"quotes",
         "SELECT ':x', \":y\", $$:z$$, $q$:w$q$, E'\\':u', :real",
         "SELECT ':x', \":y\", $$:z$$, $q$:w$q$, E'\\':u', $1",
         {"real"}},
        {"comments", "-- :c\n/* :d /* :e */ */ :f", "-- :c\n/* :d /* :e */ */ $1", {"f"}},
        {"not names", "x := 1; a[1:2]; :", "x := 1; a[1:2]; :", {}},
        {"no parameters", "SELECT 1", "SELECT 1", {}},
    };
    for (const auto& c : cases) {
        // Both the rewritten text and the order of the collected names are checked.
        const auto bound = bindNamedParams(c.sql);
        EXPECT_EQ(bound.text, c.expected) << c.name;
        EXPECT_EQ(bound.names, c.names) << c.name;
    }
}

} // namespace
} // namespace qav::access
