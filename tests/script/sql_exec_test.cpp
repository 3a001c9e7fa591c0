// Script holder: statement collection, schema switches and the rendered line layout.
#include <gtest/gtest.h>

#include "script/sql_exec.h"

namespace qav::script {
namespace {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatType;
using Lines = std::vector<std::string>;

// Adds a create statement named obj of the given kind with empty trailing arguments, and returns
// what Add returns, which is nullptr for empty text.
structure::TStatement* addStatement(TPGSQLExec& x, const std::string& text,
                                    TDbObject kind = TDbObject::dboTable) {
    return x.Add(text, TStatType::stStatement, "obj", kind, TDbOperation::odbCreate, {}, {});
}

// start is taken by value, so the rendered lines follow whatever it held and the caller's vector
// is left untouched.
Lines render(TPGSQLExec& x, Lines start = {}) {
    x.GetScript(start, true);
    return start;
}

TEST(SQLExec, RendersEachStatementKindWithItsLayout) {
    struct Case {
        const char* name;
        std::function<void(TPGSQLExec&)> add;
        Lines expected;
    };
    // Plain statements end with ';' and a blank line, after trailing spaces and line breaks are
    // trimmed. A multi-line table statement puts ';' on its last line, while a view puts it on a
    // line of its own. Comments get neither terminator nor blank line, and a comment of just a
    // line break, or of nothing, renders one empty line. A statement's own terminator replaces ';'
    // and no blank line follows it.
    const std::vector<Case> cases = {
        {"statement",
         [](TPGSQLExec& x) { addStatement(x, "CREATE TABLE t (a int)"); },
         {"CREATE TABLE t (a int);", ""}},
        {"trailing blanks trimmed",
         [](TPGSQLExec& x) { addStatement(x, "DROP TABLE t\r\n  \r\n "); },
         {"DROP TABLE t;", ""}},
        {"multi-line LF only",
         [](TPGSQLExec& x) { addStatement(x, "CREATE TABLE t (\n  a int\n)"); },
         {"CREATE TABLE t (", "  a int", ");", ""}},
        {"view",
         [](TPGSQLExec& x) { addStatement(x, "CREATE VIEW v AS\r\nSELECT 1", TDbObject::dboView); },
         {"CREATE VIEW v AS", "SELECT 1", ";", ""}},
        {"comment", [](TPGSQLExec& x) { x.AddComment("/* Create table... */"); }, {"/* Create table... */"}},
        {"bare line break comment", [](TPGSQLExec& x) { x.AddComment("\r\n"); }, {""}},
        {"empty comment", [](TPGSQLExec& x) { x.AddComment(""); }, {""}},
        {"description",
         [](TPGSQLExec& x) {
             x.Add("COMMENT ON TABLE t IS 'x'", TStatType::stDescription, "t", TDbObject::dboTable,
                   TDbOperation::odbDescription, {}, {});
         },
         {"COMMENT ON TABLE t IS 'x';", ""}},
        {"own terminator",
         [](TPGSQLExec& x) {
             x.Add("SELECT 1", TStatType::stStatement, "", TDbObject::dboUnknown, TDbOperation::odbUnknown,
                   {}, "!");
         },
         {"SELECT 1!"}},
    };
    for (const auto& c : cases) {
        // A fresh holder per case, so no schema switch or line count carries over.
        TPGSQLExec x;
        c.add(x);
        EXPECT_EQ(render(x), c.expected) << c.name;
    }
}

TEST(SQLExec, EmptyTextAddsNothingButAnEmptyCommentCounts) {
    TPGSQLExec x;
    // Empty text is dropped and counts for nothing; an empty comment is kept and counted, but only
    // a real statement makes this an update script.
    EXPECT_EQ(addStatement(x, ""), nullptr);
    EXPECT_EQ(x.StatementsCount(), 0);
    EXPECT_FALSE(x.IsUpdateScript());
    EXPECT_NE(x.AddComment(""), nullptr);
    EXPECT_EQ(x.StatementsCount(), 1);
    EXPECT_FALSE(x.IsUpdateScript());
    addStatement(x, "DROP TABLE t");
    EXPECT_TRUE(x.IsUpdateScript());
    // Line counts the lines written so far: one for the empty comment, then the statement's own
    // line and the blank after it.
    EXPECT_EQ(x.Line, 0 + 1 + 1 + 1);
}

TEST(SQLExec, SchemaSwitchPrecedesTheFirstObjectOfAnotherSchema) {
    TPGSQLExec x;
    // A switch is written only when the schema differs from the one last written: the second
    // public adds none, and the empty schema writes no switch at all. A name with a space or
    // non-ASCII letters is double-quoted.
    for (const char* schema : {"public", "public", "ketoan", "public", "", "Báo cáo"}) {
        x.SetCurrentSchema(schema);
        addStatement(x, std::string("CREATE TABLE x") + (*schema ? "" : "_noschema"));
    }
    const Lines expected = {"SET SEARCH_PATH=public;",
                            "",
                            "CREATE TABLE x;",
                            "",
                            "CREATE TABLE x;",
                            "",
                            "SET SEARCH_PATH=ketoan;",
                            "",
                            "CREATE TABLE x;",
                            "",
                            "SET SEARCH_PATH=public;",
                            "",
                            "CREATE TABLE x;",
                            "",
                            "CREATE TABLE x_noschema;",
                            "",
                            "SET SEARCH_PATH=\"Báo cáo\";",
                            "",
                            "CREATE TABLE x;",
                            ""};
    EXPECT_EQ(render(x), expected);
    EXPECT_EQ(x.CurrentSchema(), "Báo cáo");

    // The current schema survives Clear: the next run carries no switch for the same schema.
    x.Clear();
    x.SetCurrentSchema("Báo cáo");
    addStatement(x, "CREATE TABLE y");
    EXPECT_EQ(render(x), (Lines{"CREATE TABLE y;", ""}));
}

TEST(SQLExec, RenumberingRecordsFirstLinesAndAppendsToExistingLines) {
    TPGSQLExec x;
    auto* a = x.AddComment("/* Drop view... */");
    auto* b = addStatement(x, "DROP VIEW v", TDbObject::dboView);
    auto* c = x.AddComment("\r\n");
    auto* d = addStatement(x, "ALTER TABLE t\r\n  ADD c int");
    d->Disabled = true;
    auto* e = addStatement(x, "DROP TABLE u");
    // Line holds zero-based positions in the output, so after two header lines the first comment
    // is at 2. The view takes 3 to 5, its ';' on a line of its own followed by a blank. The
    // line-break comment is 6. The disabled statement writes nothing and gets 7, the same line as
    // the statement after it.
    const Lines out = render(x, {"-- header", "-- second"});
    EXPECT_EQ(a->Line, 2);
    EXPECT_EQ(b->Line, 3);
    EXPECT_EQ(c->Line, 6);
    EXPECT_EQ(d->Line, 7);
    EXPECT_EQ(e->Line, 7);
    EXPECT_EQ(out, (Lines{"-- header", "-- second", "/* Drop view... */", "DROP VIEW v", ";", "", "",
                          "DROP TABLE u;", ""}));
    // Rendering again appends the whole script once more.
    Lines twice = out;
    x.GetScript(twice, false);
    // The seven script lines are written again after the nine already there, 9 + 7 = 16, with no
    // second copy of the two header lines.
    EXPECT_EQ(twice.size(), out.size() + (out.size() - 2));
}

TEST(SQLExec, RefusedStatementLeavesNoTrace) {
    TPGSQLExec x;
    // Accepts every statement except one whose ObjName is secret.
    x.OnStatementAdd = [](structure::TStatement* st, bool& accept) { accept = st->ObjName != "secret"; };
    EXPECT_EQ(
        x.Add("DROP TABLE s", TStatType::stStatement, "secret", TDbObject::dboTable, TDbOperation::odbDrop),
        nullptr);
    EXPECT_EQ(x.StatementsCount(), 0);
    // A refused statement adds no lines and does not make this an update script.
    EXPECT_EQ(x.Line, 0);
    EXPECT_FALSE(x.IsUpdateScript());
    EXPECT_NE(addStatement(x, "DROP TABLE t"), nullptr);
    // The accepted statement that follows is first in the list and ends with ';' plus CRLF.
    EXPECT_EQ(x.Statements(0)->Len, 1);
    EXPECT_EQ(x.Statements(0)->Term, ";\r\n");
}

} // namespace
} // namespace qav::script
