// SQL lexer, view-body parser and the expression text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "script/pg_expr_text.h"
#include "script/pg_keywords.h"
#include "script/pg_sql_parser.h"
#include "structure/depend_obj.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"

namespace qav::script {
namespace {

using structure::TMsgType;
using structure::TObjs;
using structure::TTblData;
using structure::TViwData;
using Strings = std::vector<std::string>;

// ---- word table and lexer ----

TEST(PGResWords, SymbolsAndDisplayWordsFollowTheTable) {
    // FillPGResWords loads the symbol and keyword table that both lookups below read.
    TResWordList words;
    FillPGResWords(words);
    struct Case {
        int sy;
        const char* word;
    };
    // Symbol classes display in angle brackets, some operators in quotes or square brackets, and
    // keywords as the word itself.
    const Case cases[] = {
        {syEOF, "<EOF>"},         {syIdent, "<Ident>"}, {syTerm, "<Terminator>"},
        {syLess, "\"<\""},        {syNotEqual, "[<>]"}, {syBackslash, "\\"},
        {syAmpersand, "<&>"},     {kwALL, "ALL"},       {kwAS, "AS"},
        {kwDISTINCT, "DISTINCT"}, {kwFROM, "FROM"},     {kwILIKE, "ILIKE"},
        {kwJOIN, "JOIN"},         {kwON, "ON"},         {kwSELECT, "SELECT"},
        {kwUNION, "UNION"},       {kwWHERE, "WHERE"},   {kwTHEN, "THEN"},
        {syCast, "::"},           {syShiftRight, ">>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(words.SymbolWord(c.sy), c.word) << c.sy;
        // Only reserved words are looked up by text; display forms such as <EOF> are not words to
        // find.
        if (c.sy >= kFirstResWord && c.sy <= kLastResWord) {
            EXPECT_EQ(words.Find(c.word), c.sy) << c.word;
        }
    }
    EXPECT_EQ(words.Find("select"), kwSELECT); // case-insensitive
    EXPECT_EQ(words.Find("WITH"), -1);         // not reserved: an identifier
    EXPECT_EQ(words.SymbolWord(500), "<?\?\?>");
}

// One lexed symbol with the value text lex records for it; the defaulted == lets whole vectors be
// compared, and operator<< below prints a readable failure.
struct Token {
    int sy;
    std::string value;
    bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{" << t.sy << ", " << t.value << "}";
}

// Reads symbols until syEOF and stores for each the text of its value: identifiers get a leading
// double quote when they were quoted, so folded and quoted names differ in the expectations, and
// floats go through std::to_string and so show six decimals, 1.5 as 1.500000. Symbols with no
// value keep an empty string.
std::vector<Token> lex(TPGSQLParser& p, const std::string& text) {
    p.SetText(text);
    std::vector<Token> out;
    for (p.NextSymbol(); p.Sy != syEOF; p.NextSymbol()) {
        std::string v;
        switch (p.Sy) {
        case syIdent:
            v = (p.IdentQuoted ? "\"" : "") + p.Ident;
            break;
        case syString:
            v = p.StrVal;
            break;
        case syInteger:
            v = std::to_string(p.IntVal);
            break;
        case syFloat:
            v = std::to_string(p.FloatVal);
            break;
        case syOperator:
            v = p.OpText;
            break;
        default:
            break;
        }
        out.push_back({p.Sy, v});
    }
    return out;
}

TEST(SQLLexer, ReadsSymbolsAndValues) {
    struct Case {
        const char* text;
        std::vector<Token> expected;
    };
    // Unquoted names fold to lower case, quoted ones keep their case and a doubled quote inside
    // becomes one. Strings cover doubled quotes, E-string escapes and dollar quoting with and
    // without a tag, the tagged body keeping its inner $ and spaces. 1..2 gives integer 1,
    // syDotDot and integer 2. Line and block comments and a 0x1A byte are passed over, and a
    // backslash command is skipped to the end of its line.
    const std::vector<Case> cases = {
        {"MyTable \"MyTable\" \"a\"\"b\" Select",
         {{syIdent, "mytable"}, {syIdent, "\"MyTable"}, {syIdent, "\"a\"b"}, {kwSELECT, ""}}},
        {"'it''s' E'a\\'b\\n' $$x;y$$ $fn$ a $ b $fn$",
         {{syString, "it's"}, {syString, "a'b\n"}, {syString, "x;y"}, {syString, " a $ b "}}},
        {"12 1.5 1e3 1..2",
         {{syInteger, "12"},
          {syFloat, "1.500000"},
          {syFloat, "1000.000000"},
          {syInteger, "1"},
          {syDotDot, ""},
          {syInteger, "2"}}},
        {":= :: << >> || <> != <= >= == %",
         {{syAssign, ""},
          {syCast, ""},
          {syShiftLeft, ""},
          {syShiftRight, ""},
          {syConcat, ""},
          {syNotEqual, ""},
          {syNotEqual, ""},
          {syLessEq, ""},
          {syGreaterEq, ""},
          {syEqEq, ""},
          {syPercent, ""}}},
        // Operators outside the fixed list; a run ending in "-" gives it back (a*-1).
        {"a ~~* b ->> c @> d a*-1",
         {{syIdent, "a"},
          {syOperator, "~~*"},
          {syIdent, "b"},
          {syOperator, "->>"},
          {syIdent, "c"},
          {syOperator, "@>"},
          {syIdent, "d"},
          {syIdent, "a"},
          {syStar, ""},
          {syMinus, ""},
          {syInteger, "1"}}},
        {"a -- note\n/* block */ b\x1a;", {{syIdent, "a"}, {syIdent, "b"}, {syTerm, ""}}},
        {"\\connect x\nselect", {{kwSELECT, ""}}},
        {"x.y[1]",
         {{syIdent, "x"}, {syDot, ""}, {syIdent, "y"}, {syLBracket, ""}, {syInteger, "1"}, {syRBracket, ""}}},
    };
    for (const auto& c : cases) {
        // Lexing needs no object store, so the parser is built with nullptr.
        TPGSQLParser p(nullptr);
        EXPECT_EQ(lex(p, c.text), c.expected) << c.text;
        // None of these inputs is an error.
        EXPECT_EQ(p.MsgMngr().MsgCount(), 0) << c.text;
    }
}

TEST(SQLLexer, InvalidCharacterIsReportedWithPositionAndSkipped) {
    TPGSQLParser p(nullptr);
    Strings shown;
    p.OnErrorMessage = [&](const void*, const std::string& t) { shown.push_back(t); };
    p.SetScriptFileName("a.sql");
    EXPECT_EQ(lex(p, "a\n  { b"), (std::vector<Token>{{syIdent, "a"}, {syIdent, "b"}}));
    ASSERT_EQ(p.MsgMngr().ErrCount(), 1);
    EXPECT_EQ(p.MsgMngr().Messages()[0].Msg, "Invalid char in source text: \"{\".");
    EXPECT_EQ(p.MsgMngr().Messages()[0].PosY, 2);
    EXPECT_EQ(p.MsgMngr().Messages()[0].PosX, 3);
    // The shown text adds the script file name and position after a CRLF and ends with another.
    EXPECT_EQ(shown, Strings{"Invalid char in source text: \"{\".\r\nScript: a.sql Line:2 Pos:3\r\n"});
}

// ---- view bodies ----

class ViewParse : public ::testing::Test {
protected:
    // public.MyTable and public.mytable both exist so quoted and folded names can be told apart,
    // and base_view lets a view read from a view. Error texts passed to the handler collect in
    // shown.
    ViewParse() {
        for (const char* key : {"public.orders", "public.customers", "public.order_lines", "public.products",
                                "sales.orders", "ketoan.dm_tk", "public.MyTable", "public.mytable"})
            addTable(key);
        auto base = std::make_unique<TViwData>(&objs);
        base->SetSchema("public");
        base->SetObjName("base_view");
        objs.AddObj(std::move(base));
        parser.OnErrorMessage = [this](const void*, const std::string& t) { shown.push_back(t); };
    }

    void addTable(const std::string& key) {
        auto t = std::make_unique<TTblData>(&objs);
        const auto dot = key.find('.');
        t->SetSchema(key.substr(0, dot));
        t->SetObjName(key.substr(dot + 1));
        objs.AddObj(std::move(t));
    }

    /// A view public.<name> with the body and one column (so no columns are added).
    TViwData* addView(const std::string& name, const std::string& body, bool withColumn = true) {
        auto v = std::make_unique<TViwData>(&objs);
        v->SetSchema("public");
        v->SetObjName(name);
        v->SetBody(body);
        // Giving the view a column stops the parse from adding columns from its select list, as
        // the column test below shows.
        if (withColumn) {
            auto f = std::make_unique<structure::TFldData>(&objs, v.get());
            f->SetObjName("c");
            v->AddFld(std::move(f));
        }
        return static_cast<TViwData*>(objs.AddObj(std::move(v)));
    }

    // Sorted, so expectations do not depend on the order links are found in.
    static Strings usedKeys(TViwData* v) {
        Strings keys;
        for (const auto& e : v->UseOf())
            keys.push_back(e->Obj->ObjKeyDef());
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Only mt_Err messages; other message types are ignored.
    Strings errors() const {
        Strings out;
        for (const auto& m : parser.MsgMngr().Messages())
            if (m.MsgType == TMsgType::mt_Err) out.push_back(m.Msg);
        return out;
    }

    TObjs objs;
    TPGSQLParser parser{&objs};
    Strings shown;
};

TEST_F(ViewParse, LinksEveryRowSourceOfTheQuery) {
    struct Case {
        const char* name;
        const char* body;
        Strings links;
    };
    // Unqualified names resolve through public, a CTE name hides a table of the same name,
    // functions in FROM make no link, a table read twice links once, and a name equal to the
    // view's own or an unknown name links nothing, all without errors.
    const std::vector<Case> cases = {
        {"join_unqualified_through_public",
         " SELECT o.id,\n    c.name\n   FROM (orders o\n     JOIN customers c ON ((c.id = o.customer_id)));",
         {"public.customers", "public.orders"}},
        {"schema_qualified", " SELECT o.id\n   FROM sales.orders o;", {"sales.orders"}},
        {"view_over_view", " SELECT b.id\n   FROM base_view b\n  WHERE (b.id > 0);", {"public.base_view"}},
        {"nested_selects",
         " SELECT c.name,\n    ( SELECT count(*) AS count\n           FROM order_lines l\n"
         "          WHERE (l.order_id = c.id)) AS n\n   FROM customers c\n"
         "  WHERE ((EXISTS ( SELECT 1\n           FROM sales.orders o\n          WHERE (o.customer_id = "
         "c.id)))"
         " AND (c.id IN ( SELECT p.id\n           FROM products p)));",
         {"public.customers", "public.order_lines", "public.products", "sales.orders"}},
        {"subquery_joined_in_from",
         " SELECT x.id\n   FROM (( SELECT orders.id\n           FROM orders) x\n"
         "     LEFT JOIN products p ON ((p.id = x.id)));",
         {"public.orders", "public.products"}},
        {"union",
         " SELECT orders.id\n   FROM orders\nUNION ALL\n SELECT orders.id\n   FROM sales.orders;",
         {"public.orders", "sales.orders"}},
        {"intersect_except",
         " SELECT orders.id\n   FROM orders\nINTERSECT\n SELECT o.id\n   FROM sales.orders o\nEXCEPT\n"
         " SELECT products.id\n   FROM products;",
         {"public.orders", "public.products", "sales.orders"}},
        {"parenthesised_branches",
         "( SELECT orders.id FROM orders LIMIT 1)\nUNION\n( SELECT products.id FROM products ORDER BY 1);",
         {"public.orders", "public.products"}},
        {"leading_with",
         " WITH recent AS (\n         SELECT o.id\n           FROM orders o\n        )\n SELECT r.id\n"
         "   FROM (recent r\n     JOIN customers c ON (true));",
         {"public.customers", "public.orders"}},
        {"cte_name_hides_table",
         " WITH products AS (\n         SELECT 1 AS id\n        )\n"
         " SELECT products.id\n   FROM products;",
         {}},
        {"ilike_and_like_operators",
         " SELECT c.name\n   FROM customers c\n  WHERE (((c.name)::text ~~* 'a%'::text) OR (c.name ILIKE "
         "'b%')"
         " OR ((c.name)::text !~~ 'c%'::text) OR (c.name NOT LIKE 'd%' ESCAPE '!') OR (c.name SIMILAR TO "
         "'e%'));",
         {"public.customers"}},
        {"window_functions",
         " SELECT o.id,\n    row_number() OVER (PARTITION BY o.customer_id ORDER BY o.id DESC NULLS LAST"
         " ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS rn,\n"
         "    sum(o.total) FILTER (WHERE (o.total > (0)::numeric)) OVER w AS s,\n"
         "    percentile_cont((0.5)::double precision) WITHIN GROUP (ORDER BY ((o.total)::double precision)) "
         "AS med\n"
         "   FROM (orders o\n     JOIN customers c USING (id))\n  WINDOW w AS (PARTITION BY o.customer_id);",
         {"public.customers", "public.orders"}},
        {"quoted_and_case_folded_names",
         " SELECT t.id\n   FROM \"MyTable\" t, MYTABLE u, \"ketoan\".\"dm_tk\" d;",
         {"ketoan.dm_tk", "public.MyTable", "public.mytable"}},
        {"functions_make_no_link",
         " SELECT g.i\n   FROM generate_series(1, 3) g(i),\n"
         "    LATERAL unnest(ARRAY[1, 2]) WITH ORDINALITY u(x, n),\n    orders;",
         {"public.orders"}},
        {"same_table_twice_one_link", " SELECT a.id\n   FROM orders a,\n    orders b;", {"public.orders"}},
        {"self_reference", " SELECT x.c\n   FROM v_test x;", {}},
        {"recursive_view",
         " WITH RECURSIVE v_test(n) AS (\n         SELECT 1\n        UNION ALL\n         SELECT (v_test_1.n "
         "+ 1)\n"
         "           FROM v_test v_test_1\n          WHERE (v_test_1.n < 5)\n        )\n"
         " SELECT v_test.n\n   FROM v_test;",
         {}},
        {"server_printed_expressions",
         " SELECT DISTINCT ON (o.customer_id) o.customer_id,\n"
         "    CASE WHEN (o.total IS NOT NULL) THEN (o.total)::numeric(18,2) ELSE (0)::numeric END AS total,\n"
         "    CAST(o.created AS timestamp(6) with time zone) AS ts,\n"
         "    (o.created AT TIME ZONE 'UTC'::text) AS utc,\n"
         "    EXTRACT(year FROM o.created) AS y,\n"
         "    SUBSTRING(o.code FROM 1 FOR 2) AS pre,\n"
         "    TRIM(BOTH ' '::text FROM o.code) AS code,\n"
         "    POSITION(('a'::text) IN (o.code)) AS pos,\n"
         "    COALESCE(o.note, ''::character varying) AS note,\n"
         "    string_agg((o.code)::text, ','::text ORDER BY o.code) AS codes,\n"
         "    (o.created + '1 day'::interval) AS next_day,\n"
         "    (o.tags[1])::text AS tag, o.doc ->> 'k'::text AS k, (o.doc @> '{}'::jsonb) AS has,\n"
         "    (o.code ~ '^[A-Z]'::text) AS upper_code, E'\\n' AS nl, $$x$$ AS dq, (o.r).x AS rx,\n"
         "    ARRAY( SELECT p.id FROM products p) AS ids, NULLIF(o.total, (0)::numeric) AS nz\n"
         "   FROM orders o\n"
         "  WHERE ((o.total BETWEEN SYMMETRIC 1 AND 10) AND (o.kind = ANY (ARRAY['a'::text, 'b'::text]))"
         " AND (o.a IS DISTINCT FROM o.b) AND (o.id NOT IN (1, 2)) AND (o.created > (CURRENT_DATE - 30)))\n"
         "  GROUP BY ROLLUP(o.customer_id), o.total\n"
         " HAVING (count(*) > 1)\n"
         "  ORDER BY o.customer_id\n OFFSET 5\n LIMIT 10;",
         {"public.orders", "public.products"}},
        {"fetch_first",
         " SELECT orders.id\n   FROM orders\n FETCH FIRST 5 ROWS WITH TIES;",
         {"public.orders"}},
        {"values_and_table",
         " SELECT * FROM (VALUES (1,'a'::text), (2,'b'::text)) v(id, t), TABLE_X_NOT_THERE;",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: views are cleared and base_view added again, table links are
        // emptied in both directions and earlier messages dropped, so no link or error leaks from
        // one case into the next.
        objs.Viw.Clear();
        auto base = std::make_unique<TViwData>(&objs);
        base->SetSchema("public");
        base->SetObjName("base_view");
        objs.AddObj(std::move(base));
        for (const auto& e : objs.Tbl) {
            e.Obj->UseIn().clear();
            e.Obj->UseOf().clear();
        }
        parser.MsgMngr().Clear();
        // Always named v_test, which is why the self-reference and recursive bodies read from
        // v_test.
        TViwData* v = addView("v_test", c.body);
        parser.ParseObjText(v);
        EXPECT_EQ(usedKeys(v), c.links);
        EXPECT_EQ(errors(), Strings{});
        // The body stays whole; only the final ";" goes.
        std::string expected = c.body;
        // Only a final ';' is removed; the rest of the body, compared after normalizeText, must be
        // kept as written.
        if (expected.back() == ';') expected.pop_back();
        EXPECT_EQ(v->Body(), structure::normalizeText(expected));
    }
    // No case passed anything to the error handler.
    EXPECT_TRUE(shown.empty());
}

TEST_F(ViewParse, LinkIsRecordedOnBothEndsWithItsPosition) {
    TViwData* v = addView("v", "SELECT 1\nFROM  sales.orders;");
    parser.ParseObjText(v);
    ASSERT_EQ(v->UseOf().size(), 1u);
    EXPECT_EQ(v->UseOf()[0]->PosY, 2);
    EXPECT_EQ(v->UseOf()[0]->PosX, 7);
    TTblData* t = static_cast<TTblData*>(objs.Tbl.Find("sales.orders"));
    ASSERT_EQ(t->UseIn().size(), 1u);
    EXPECT_EQ(t->UseIn()[0]->Obj, v);
}

TEST_F(ViewParse, ErrorsAreRecordedFirstShownAndNeverStopTheParse) {
    struct Case {
        const char* body;
        Strings errors;
        Strings links;
    };
    // Each body yields the listed errors in order, prefixed with the view's name; the parser keeps
    // going after an error, so a second error can follow, and links to tables named after an error
    // still appear.
    const std::vector<Case> cases = {
        {"UPDATE orders", {"View v: Missing: SELECT (<Ident>: update)"}, {}},
        {"SELECT , FROM orders", {"View v: Invalid factor in expression (<,>)"}, {"public.orders"}},
        {"SELECT (1 FROM orders", {"View v: Missing: <)> (FROM)"}, {"public.orders"}},
        {"SELECT 1 { FROM orders", {"View v: Invalid char in source text: \"{\"."}, {"public.orders"}},
        {"SELECT a FROM orders ORDER BY a NULLS x",
         {"View v: Must be: NULLS FIRST / NULLS LAST (order by clause).",
          "View v: Missing: <TERM> (<Ident>: x)"},
         {"public.orders"}},
        {"SELECT a FROM orders o WHERE o.a IS 5",
         {"View v: Must be: NULL/DISTINCT FROM.", "View v: Missing: <TERM> (<Integer value>)"},
         {"public.orders"}},
        {"SELECT a FROM orders FETCH 5",
         {"View v: Must be (FETCH): FIRST / NEXT", "View v: Must be (FETCH): ROW / ROWS"},
         {"public.orders"}},
        {"SELECT a FROM orders WITH CASCADED x",
         {"View v: Must be: WITH LOCK / WITH CHECK OPTION", "View v: Missing: <TERM> (<Ident>: x)"},
         {"public.orders"}},
        // Whatever the grammar cannot read is reported, and the links found before stay.
        {"SELECT a FROM orders, customers c JSON_MAGIC x",
         {"View v: Missing: <TERM> (<Ident>: json_magic)"},
         {"public.customers", "public.orders"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        objs.Viw.Clear();
        for (const auto& e : objs.Tbl)
            e.Obj->UseIn().clear();
        parser.MsgMngr().Clear();
        // Cleared per case so its single entry belongs to this body.
        shown.clear();
        TViwData* v = addView("v", c.body);
        parser.ParseObjText(v);
        EXPECT_EQ(errors(), c.errors);
        EXPECT_EQ(usedKeys(v), c.links);
        ASSERT_EQ(shown.size(), 1u);
        // A starts-with check: rfind from position 0 can only match at 0. The empty script name
        // leaves two spaces before Line, and the column after Pos varies by case.
        EXPECT_EQ(shown[0].rfind(c.errors[0] + "\r\nScript:  Line:1 Pos:", 0), 0u) << shown[0];
        for (const auto& m : parser.MsgMngr().Messages())
            EXPECT_EQ(m.Obj, v);
        EXPECT_EQ(v->Body(), c.body); // never shortened
    }
}

// Both views go through the same parser without clearing its messages: three errors are recorded
// between them, but only one text reaches the handler, and b still links its table.
TEST_F(ViewParse, OnlyTheFirstErrorOfAnExtractionIsShown) {
    TViwData* a = addView("a", "SELECT ( FROM orders");
    TViwData* b = addView("b", "SELECT ] FROM customers");
    parser.ParseObjText(a);
    parser.ParseObjText(b);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(parser.MsgMngr().ErrCount(), 3);
    EXPECT_EQ(usedKeys(b), Strings{"public.customers"});
}

TEST_F(ViewParse, WithoutHandlerTheFirstErrorGoesToTheMessageBox) {
    Strings boxed;
    structure::SetMessageBoxHandler([&](const std::string& t) { boxed.push_back(t); });
    // With no handler set, the first error goes to the message box handler instead, prefixed with
    // Error:.
    parser.OnErrorMessage = nullptr;
    parser.ParseObjText(addView("v", "SELECT ,"));
    // Reset before the assertions, so a failing ASSERT cannot leave the handler set for later
    // tests.
    structure::SetMessageBoxHandler(nullptr);
    ASSERT_EQ(boxed.size(), 1u);
    EXPECT_EQ(boxed[0], "Error: View v: Invalid factor in expression (<,>)\r\nScript:  Line:1 Pos:8\r\n");
}

TEST_F(ViewParse, ViewWithoutColumnsGetsTheOutputNamesOfItsSelectList) {
    // No columns, so the parse adds one per item of the outer select list: a plain column
    // reference gives its column name and an alias gives the alias. Names inside the CTE and the
    // scalar subquery are not output names, so hidden and m do not appear.
    TViwData* v =
        addView("v",
                "WITH x AS (SELECT 1 AS hidden) SELECT o.id, o.total AS amount, count(*) AS n, "
                "(SELECT max(p.id) AS m FROM products p) AS top FROM orders o GROUP BY o.id, o.total",
                false);
    parser.ParseObjText(v);
    Strings names;
    for (const auto& f : v->Flds) {
        names.push_back(f.Name);
        EXPECT_EQ(f.Obj->OwnObj, v);
    }
    EXPECT_EQ(names, (Strings{"id", "amount", "n", "top"}));

    // A view that already has its column c keeps just that one; the alias other is not added.
    TViwData* w = addView("w", "SELECT o.id AS other FROM orders o");
    parser.ParseObjText(w);
    ASSERT_EQ(w->Flds.Count(), 1);
    EXPECT_EQ(w->Flds.Names(0), "c");
}

TEST_F(ViewParse, OtherKindsAndEmptyBodiesAreLeftAlone) {
    // An empty body links nothing, a table given a body is not parsed at all, and neither adds a
    // message.
    TViwData* v = addView("v", "");
    parser.ParseObjText(v);
    EXPECT_TRUE(v->UseOf().empty());
    structure::TTblData* t = static_cast<TTblData*>(objs.Tbl.Find("public.orders"));
    t->SetBody("SELECT 1 FROM customers");
    parser.ParseObjText(t);
    EXPECT_TRUE(t->UseOf().empty());
    EXPECT_EQ(parser.MsgMngr().MsgCount(), 0);
}

// ---- text helpers ----

TEST(ExprRemoveParents, RemovesOnlyAnOuterPairThatMatches) {
    struct Case {
        const char* in;
        const char* out;
    };
    // An outer pair is dropped only while the text is wrapped in two nested pairs that both close
    // at the very end, so one pair always stays: (((x))) loses two pairs, while (a > 0) loses
    // none, and so does ((a > 0) AND (b > 0)), because its second ( closes before AND. Parentheses
    // inside single-quoted, double-quoted and E-strings are not counted, and unbalanced or empty
    // input comes back unchanged.
    const Case cases[] = {
        {"((a > 0))", "(a > 0)"},
        {"(((x)))", "(x)"},
        {"(a > 0)", "(a > 0)"},
        {"((a > 0) AND (b > 0))", "((a > 0) AND (b > 0))"}, // stays one balanced condition
        {"((a) + (b))", "((a) + (b))"},
        {"((a)) + ((b))", "((a)) + ((b))"},
        {"((x = ')('::text))", "(x = ')('::text)"},
        {"((\"a)\" > 0))", "(\"a)\" > 0)"},
        {"((x = E'\\')'))", "(x = E'\\')')"},
        {"((a)", "((a)"},
        {"(())", "()"},
        {"((", "(("},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExprRemoveParents(c.in), c.out) << c.in;
}

TEST(NormalizeDefValue, ReplacesTheServersSpellingsOfTheSameDefault) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only whole, exact spellings are replaced: NOW() in upper case and now() with a trailing
    // space stay, as do other casts and nextval calls.
    const Case cases[] = {
        {"now()", "current_timestamp"},
        {"('now'::text)::date", "current_date"},
        {"''::character varying", "''"},
        {"''::text", "''"},
        {"('now'::text)::timestamp(6) with time zone", "current_timestamp"},
        {"CURRENT_TIMESTAMP", "current_timestamp"},
        {"CURRENT_DATE", "current_date"},
        {"NOW()", "NOW()"},
        {"now() ", "now() "},
        {"'x'::text", "'x'::text"},
        {"nextval('s'::regclass)", "nextval('s'::regclass)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeDefValue(c.in), c.out) << c.in;
}

} // namespace
} // namespace qav::script
