// The upgrade filter leaves out whole statements about temporary and debugger objects.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script/sql_exec.h"
#include "script/statement_filter.h"

namespace qav::script {
namespace {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatType;

TEST(StatementFilter, JudgesWholeStatementsByTheirNames) {
    struct Case {
        const char* text;
        const char* objName;
        const char* ownName;
        const char* schema;
        bool filtered;
    };
    const std::vector<Case> cases = {
        {"CREATE TABLE pg_temp_3.t (\r\n  a int\r\n)", "pg_temp_3.t", "", "pg_temp_3", true},
        {"DROP TYPE public.var", "var", "", "public", true},
        {"DROP TYPE public.variant", "variant", "", "public", true},
        // The debugger's objects are judged by their own name, in any schema.
        {"DROP TYPE ketoan.var", "var", "", "ketoan", true},
        {"ALTER TYPE public.frame ADD ATTRIBUTE a int", "a", "frame", "public", true},
        // Names that merely contain a debugger word are kept, and a column is judged by its table.
        {"ALTER TABLE public.t ADD frame_no int", "frame_no", "t", "", false},
        {"ALTER TABLE public.invoice_frame ADD x int", "x", "invoice_frame", "public", false},
        {"CREATE VIEW public.breakpoints_report AS SELECT 1", "public.breakpoints_report", "", "public",
         false},
        {"ALTER TABLE public.t ADD breakpoint int", "breakpoint", "t", "public", false},
        {"ALTER TABLE public.t ADD variant int", "variant", "t", "public", false},
        {"CREATE VIEW varx AS SELECT 1", "varx", "", "public", true},
        // Judged as the statement spells the name: a keyword or a capital letter is quoted.
        {"CREATE TABLE public.\"variadic\" (\r\n  a int\r\n)", "variadic", "", "public", false},
        {"ALTER TABLE public.\"varchar\" ADD a int", "a", "varchar", "public", false},
        {"CREATE VIEW public.\"Varx\" AS SELECT 1", "public.Varx", "", "public", false},
        {"CREATE TABLE public.\"var x\" (\r\n  a int\r\n)", "var x", "", "public", false},
        // A column named frame_no inside a table's text no longer cuts the statement apart.
        {"CREATE TABLE public.phieu (\r\n  frame_no int,\r\n  b int\r\n)", "public.phieu", "", "public",
         false},
        {"CREATE FUNCTION public.pldbg_attach()", "public.pldbg_attach", "", "public", true},
        {"CREATE FUNCTION public.my_pldbg_attach()", "public.my_pldbg_attach", "", "public", false},
        {"SET SEARCH_PATH=pg_temp_5", "", "", "", true},
        {"SET SEARCH_PATH=ketoan", "", "", "", false},
    };
    for (const auto& c : cases) {
        TPGSQLExec x;
        x.AddComment("/* Section */");
        structure::TStatement* st = nullptr;
        if (std::string_view(c.text).starts_with("SET SEARCH_PATH=")) {
            x.SetCurrentSchema(std::string(c.text).substr(16));
            st = x.Statements(x.StatementsCount() - 1);
        } else {
            st = x.Add(c.text, TStatType::stStatement, c.objName, TDbObject::dboTable,
                       TDbOperation::odbCreate, c.ownName);
            st->Shema = c.schema;
        }
        std::vector<std::string> leftOut;
        EXPECT_EQ(
            DisableFilteredStatements(
                x, [&leftOut](const structure::TStatement& s) { leftOut.push_back(DescribeStatement(s)); }),
            c.filtered ? 1 : 0)
            << c.text;
        // Every statement left out is reported.
        EXPECT_EQ(leftOut.size(), c.filtered ? 1u : 0u) << c.text;
        std::vector<std::string> lines;
        x.GetScript(lines, true);
        // Either the statement is there with all its lines, or none of it is.
        const auto lineCount = static_cast<std::size_t>(st->Len) + 1;
        EXPECT_EQ(lines.size(), 1 + (c.filtered ? 0 : lineCount)) << c.text;
    }
}

} // namespace
} // namespace qav::script
