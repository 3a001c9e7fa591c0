// The upgrade filter leaves out whole statements about temporary and debugger objects.
#include <gtest/gtest.h>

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
        {"DROP TYPE ketoan.var", "var", "", "ketoan", false},
        {"ALTER TABLE public.t ADD frame_no int", "frame_no", "t", "", true},
        {"ALTER TABLE public.t ADD variant int", "variant", "t", "public", false},
        {"CREATE VIEW varx AS SELECT 1", "varx", "", "public", true},
        // A column named frame_no inside a table's text no longer cuts the statement apart.
        {"CREATE TABLE public.phieu (\r\n  frame_no int,\r\n  b int\r\n)", "public.phieu", "", "public",
         false},
        {"CREATE FUNCTION public.pldbg_attach()", "public.pldbg_attach", "", "public", true},
        {"SET SEARCH_PATH=pg_temp_5", "", "", "", true},
        {"SET SEARCH_PATH=ketoan", "", "", "", false},
    };
    for (const auto& c : cases) {
        TPGSQLExec x;
        x.AddComment("/* Section */");
        auto* st = x.Add(c.text, TStatType::stStatement, c.objName, TDbObject::dboTable,
                         TDbOperation::odbCreate, c.ownName);
        st->Shema = c.schema;
        EXPECT_EQ(DisableFilteredStatements(x), c.filtered ? 1 : 0) << c.text;
        std::vector<std::string> lines;
        x.GetScript(lines, true);
        // Either the statement is there with all its lines, or none of it is.
        const auto lineCount = static_cast<std::size_t>(st->Len) + 1;
        EXPECT_EQ(lines.size(), 1 + (c.filtered ? 0 : lineCount)) << c.text;
    }
}

} // namespace
} // namespace qav::script
