// Data hazards on a live server: the conditions of lossy type changes count exactly the rows
// that a conversion changes or fails on, and a plan's drops and narrowings are listed with their
// counts, placed before their statements, while empty drops are not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "script/sql_exec.h"
#include "tests/support/test_database.h"
#include "upgrade/hazards.h"
#include "upgrade/row_counts.h"
#include "upgrade/upgrade_plan.h"
#include "upgrade/upgrade_runner.h"

namespace qav::upgrade {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads the first column of the first row as a number, so the query must return a row whose value
// is not NULL: a NULL comes back from PQgetvalue as an empty string, and std::stoll throws on
// that.
long long countOf(access::Connection& session, const std::string& sql) {
    const access::PgResultPtr r = session.execute(sql);
    return std::stoll(PQgetvalue(r.get(), 0, 0));
}

// Each case is checked twice: against a hand-counted number, and against the server itself by
// converting each row on its own. This ties the condition from classifyTypeChange to what the
// conversion really does.
TEST(DataHazards, TheConditionCountsExactlyTheValuesThatAConversionChangesOrFailsOn) {
    struct Case {
        const char* from;
        const char* to;
        const char* values; ///< SQL literals, comma separated
        long long expected;
    };
    // Example, first case: 1.2345 rounds to 1.23 and 123456.7891 to 123456.79, while 1.2300 and 2
    // keep their value and the NULL is never counted, giving 2.
    const Case cases[] = {
        {"numeric(10,4)", "numeric(10,2)", "1.2345, 1.2300, 2, NULL, 123456.7891", 2},
        {"numeric(12,2)", "numeric(8,2)", "123456789.12, 999999.99, -5", 1},
        {"numeric", "numeric(10,2)", "1.005, 5, 'NaN', 12345678901", 2},
        {"double precision", "integer", "1.5, 2, -3.0, 1e10, 'NaN', NULL", 3},
        {"double precision", "real", "0.1, 0.5, 1e300, -2", 2},
        {"bigint", "integer", "1, 3000000000, -3000000000, NULL", 2},
        {"integer", "smallint", "40000, 5, -32768", 1},
        {"numeric(13,3)", "integer", "1.000, 2.5, 3000000000.000", 2},
        {"integer", "numeric(5,2)", "999, 1000, -1000", 2},
        {"integer", "real", "16777217, 16777216, 5", 1},
        {"double precision", "numeric(6,2)", "1.25, 1.255, 12345.6, 'NaN', 'Infinity'", 3},
        {"double precision", "numeric", "0.30000000000000004, 0.5", 1},
        {"timestamp without time zone", "date", "'2024-01-02 00:00', '2024-01-02 10:30', NULL", 1},
        {"timestamp with time zone", "date", "'2024-01-02 00:00+00', '2024-01-02 10:30+00'", 1},
        {"timestamp(6) without time zone", "timestamp(0) without time zone",
         "'2024-01-02 10:30:00', '2024-01-02 10:30:00.5'", 1},
        {"character varying(40)", "character varying(10)", "'short', 'exactly10!', 'much longer than ten'",
         1},
        {"character(10)", "character varying(5)", "'abc', 'abcdefg'", 1},
        {"text", "integer", "'12', 'abc', '99999999999', NULL", 2},
        {"text", "date", "'2024-01-02', 'not a date'", 1},
        {"numeric(12,2)", "character varying(5)", "12.50, 123456.00", 1},
    };
    test::TestDatabase db;
    access::Connection session(db.conninfo());
    // The date a timestamp with time zone falls on depends on the session time zone. With UTC,
    // '2024-01-02 00:00+00' has no time of day left to drop, so only the 10:30 row counts in that
    // case.
    session.execute("SET TimeZone = 'UTC'");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        session.execute("DROP TABLE IF EXISTS t");
        // The column name holds non-ASCII letters and a space, so the condition has to use the
        // quoted name it is given as it stands.
        session.execute(std::string("CREATE TABLE t(id serial, \"Giá trị\" ") + c.from + ")");
        std::string values = c.values;
        std::string insert = "INSERT INTO t(\"Giá trị\") VALUES ";
        // Builds one row per literal. Example: "1, 2" gives comma 1 and then "(1)"; start 3 finds
        // no ", " and takes size 4, giving ", (2)"; start 6 then ends the loop.
        for (std::size_t start = 0; start <= values.size();) {
            const std::size_t comma = std::min(values.find(", ", start), values.size());
            insert += (start ? ", (" : "(") + values.substr(start, comma - start) + ")";
            start = comma + 2;
        }
        session.execute(insert);

        const TypeChangeRisk risk = classifyTypeChange(c.from, c.to, "\"Giá trị\"");
        ASSERT_TRUE(risk.lossy);
        ASSERT_FALSE(risk.changedRows.empty());
        // The condition is wrapped in parentheses so that an OR inside it cannot escape the AND.
        // NULL rows are left out here, matching the round trip below, where NULL IS DISTINCT FROM
        // NULL is false.
        const long long counted =
            countOf(session, "SELECT count(*) FILTER (WHERE \"Giá trị\" IS NOT NULL AND (" +
                                 risk.changedRows + ")) FROM t");
        EXPECT_EQ(counted, c.expected);

        // Each row converted on its own: a changed value or an error.
        long long changed = 0;
        // The ids are contiguous from 1 because of one insert into a fresh serial table, so
        // max(id) is the row count.
        const long long rows = countOf(session, "SELECT max(id) FROM t");
        for (long long id = 1; id <= rows; ++id) {
            try {
                // A round trip to the new type and back finds a changed value. A conversion the
                // server rejects arrives as access::DbError and counts as a failing row.
                const access::PgResultPtr r =
                    session.execute(std::string("SELECT (\"Giá trị\"::") + c.to + ")::" + c.from +
                                    " IS DISTINCT FROM \"Giá trị\" FROM t WHERE id = " + std::to_string(id));
                changed += std::string(PQgetvalue(r.get(), 0, 0)) == "t";
            } catch (const access::DbError&) {
                ++changed;
            }
        }
        // The condition must agree with the row-by-row count, not only with the hand-written
        // number.
        EXPECT_EQ(counted, changed);
    }
}

// The target schema. Against kMaster, bo and the quoted table are dropped with rows, rong is
// dropped empty, and nhap loses a column of nulls only. cha.cot counts 3 values: cha's (1,1) plus
// con's two rows. con_rieng declares cot itself, so its rows are not counted. cha2.cot counts only
// cha2's own row, because con2 keeps the column in the master.
const char* const kTarget = R"sql(
    create table public.t(id integer primary key, gia numeric(10,4), ghi_chu text, cu_col integer);
    insert into public.t values (1, 1.2345, 'a', 5), (2, 2.5, null, null), (3, null, null, null);
    create table public.bo(id integer);
    insert into public.bo values (1), (2);
    create table public.rong(id integer, ten text);
    create table public.nhap(id integer, so integer);
    insert into public.nhap values (1, null);
    create schema "Kế toán";
    create table "Kế toán"."Sổ ""cái"" */"(id integer);
    insert into "Kế toán"."Sổ ""cái"" */" values (1);
    -- the parent's column goes from the child that only inherits it, not from the one that
    -- declares it too
    create table public.cha(id integer, cot integer);
    create table public.con() inherits (public.cha);
    create table public.con_rieng(cot integer) inherits (public.cha);
    insert into public.cha values (1, 1), (2, null);
    insert into public.con values (3, 3), (4, 4);
    insert into public.con_rieng values (5, 5), (6, 6), (7, 7);
    -- the master keeps the column in the child as its own: the parent's drop leaves it there
    create table public.cha2(id integer, cot integer);
    create table public.con2() inherits (public.cha2);
    insert into public.cha2 values (1, 1);
    insert into public.con2 values (2, 2), (3, 3);
)sql";
// The wanted schema: t narrows gia and loses cu_col, moi is new, and the "Kế toán" schema stays
// without its table.
const char* const kMaster = R"sql(
    create table public.t(id integer primary key, gia numeric(10,2), ghi_chu text);
    create table public.nhap(id integer);
    create table public.moi(id integer);
    create schema "Kế toán";
    create table public.cha(id integer);
    create table public.con() inherits (public.cha);
    create table public.con_rieng(cot integer) inherits (public.cha);
    create table public.cha2(id integer);
    create table public.con2(cot integer) inherits (public.cha2);
)sql";

// Joins the text lines of one plan statement with no separator. This is the form the annotated
// script's next line is compared with, plus ";".
std::string statementText(const TUpgradePlan& plan, int index) {
    std::string text;
    for (const auto& line : plan.SQLExec().Statements(index)->Text)
        text += line;
    return text;
}

TEST(DataHazards, APlanListsItsDropsAndNarrowingsThatHoldDataWithTheirCounts) {
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    access::Connection masterSession(master.conninfo());
    access::Connection targetSession(target.conninfo());
    TUpgradePlan plan;
    // Prepare must succeed before hazards are found, because findDataHazards reads the plan's
    // statements.
    ASSERT_TRUE(plan.Prepare(masterSession, targetSession)) << plan.ErrorText();

    // The counts come from the target session, so they reflect the data that the plan would
    // change.
    const std::vector<DataHazard> hazards = findDataHazards(plan, targetSession);
    std::vector<std::string> described;
    for (const auto& h : hazards) {
        described.push_back(h.description);
        // Each points at its own statement.
        const std::string text = statementText(plan, h.statement);
        // In this plan, the only type change is gia's narrowing, so any other kind must point at a
        // " TYPE numeric(10,2)" statement.
        const char* expected = h.kind == HazardKind::DropTable    ? "DROP TABLE "
                               : h.kind == HazardKind::DropColumn ? " DROP "
                                                                  : " TYPE numeric(10,2)";
        EXPECT_THAT(text, HasSubstr(expected)) << h.description;
    }
    // The empty table, the column of nulls and the new table lose nothing.
    EXPECT_THAT(
        described,
        ::testing::UnorderedElementsAre(
            "changes column \"public\".\"t\".\"gia\" from numeric(10,4) to numeric(10,2): rounds to 2 "
            "decimal places; 1 row would change or fail",
            "drops column \"public\".\"t\".\"cu_col\" holding 1 value",
            "drops column \"public\".\"cha\".\"cot\" holding 3 values",
            "drops column \"public\".\"cha2\".\"cot\" holding 1 value",
            "drops table \"public\".\"bo\" holding 2 rows",
            "drops table \"Kế toán\".\"Sổ \"\"cái\"\" */\" holding 1 row"));
    // Strictly increasing order means the hazards follow the plan's statement order and no two
    // share a statement.
    for (std::size_t i = 1; i < hazards.size(); ++i)
        EXPECT_LT(hazards[i - 1].statement, hazards[i].statement);

    // The script with each hazard as a comment line right before its statement.
    const std::vector<std::string> plain = plan.ScriptLines();
    // Annotation may only add one line per hazard; the size check rules out any other added or
    // lost line.
    const std::vector<std::string> annotated = annotatedScriptLines(plan, hazards);
    ASSERT_EQ(annotated.size(), plain.size() + hazards.size());
    for (const auto& h : hazards) {
        const auto note = std::find_if(annotated.begin(), annotated.end(), [&](const std::string& line) {
            return line.starts_with("/* hazard: ") &&
                   line.find(h.description.substr(0, 30)) != std::string::npos;
        });
        ASSERT_NE(note, annotated.end()) << h.description;
        ASSERT_NE(note + 1, annotated.end());
        // The note sits directly above the statement it describes.
        EXPECT_EQ(*(note + 1), statementText(plan, h.statement) + ";") << h.description;
        EXPECT_EQ(note->find("*/"), note->size() - 2) << *note; // a name cannot close the comment early
    }
    // Removing every note must give back the plain script line for line, in the same order.
    std::vector<std::string> stripped;
    for (const auto& line : annotated)
        if (!line.starts_with("/* hazard: ")) stripped.push_back(line);
    EXPECT_EQ(stripped, plain);
}

TEST(DataHazards, APartitionedTableCountsOnlyTheRowsItsDropLoses) {
    // A plain table with rows that becomes partitioned cannot change in place: it is dropped
    // and created again, and the upgrade stops. A partitioned table whose key changes keeps its
    // partition (detached first), so it loses nothing; a dropped one loses each partition's rows
    // once, in that partition's own drop.
    test::TestDatabase master;
    // Expected: nhat_ky becomes partitioned and is listed with its 1 row. so_cai changes key but
    // keeps so_cai_2024, so its 2 rows are not listed. cu is absent from the master: its rows are
    // listed once per partition (cu_1 1, cu_2 2) and not again for cu itself.
    test::TestDatabase target;
    master.exec(R"sql(
create table nhat_ky (id integer, ngay date not null) partition by range (ngay);
create table so_cai (id integer, nam integer, thang integer) partition by list (thang);
create table so_cai_2024 partition of so_cai default;
)sql");
    target.exec(R"sql(
create table nhat_ky (id integer, ngay date not null);
insert into nhat_ky values (1, date '2024-01-05');
create table so_cai (id integer, nam integer, thang integer) partition by list (nam);
create table so_cai_2024 partition of so_cai for values in (2024);
insert into so_cai values (1, 2024, 2), (2, 2024, 3);
create table cu (id integer) partition by list (id);
create table cu_1 partition of cu for values in (1);
create table cu_2 partition of cu for values in (2);
insert into cu values (1), (2), (2);
)sql");
    access::Connection masterSession(master.conninfo());
    access::Connection targetSession(target.conninfo());
    TUpgradePlan plan;
    ASSERT_TRUE(plan.Prepare(masterSession, targetSession)) << plan.ErrorText();
    std::vector<std::string> described;
    for (const auto& h : findDataHazards(plan, targetSession))
        described.push_back(h.description);
    EXPECT_THAT(described, ::testing::UnorderedElementsAre("drops table \"public\".\"nhat_ky\" holding 1 row",
                                                           "drops table \"public\".\"cu_1\" holding 1 row",
                                                           "drops table \"public\".\"cu_2\" holding 2 rows"));
}

// A type change the server has no conversion for fails whatever the rows hold: it is listed
// (an empty column too), and left out it neither runs nor takes the rest of the plan with it.
TEST(DataHazards, ATypeChangeWithoutAConversionIsListedAndLeftOut) {
    // In the master, n becomes timestamp in both tables. In e, k moves from one enumeration to
    // another of the same labels.
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec(R"sql(
create table public.t (id integer primary key, n timestamp);
create table public.trong (id integer, n timestamp);
create type public.muc as enum ('a', 'b');
create type public.muc_cu as enum ('a', 'b');
create table public.e (id integer, k public.muc);
)sql");
    target.exec(R"sql(
create table public.t (id integer primary key, n bigint);
insert into public.t values (1, 1700000000), (2, null);
create table public.trong (id integer, n bigint);
create type public.muc as enum ('a', 'b');
create type public.muc_cu as enum ('a', 'b');
create table public.e (id integer, k public.muc_cu);
insert into public.e values (1, 'a');
)sql");
    access::Connection masterSession(master.conninfo());
    access::Connection targetSession(target.conninfo());
    TUpgradePlan plan;
    ASSERT_TRUE(plan.Prepare(masterSession, targetSession)) << plan.ErrorText();

    const std::vector<DataHazard> hazards = findDataHazards(plan, targetSession);
    std::vector<std::string> described;
    for (const auto& h : hazards)
        described.push_back(h.description);
    // One enumeration becomes another through text, which the server can do (it has no cast
    // between the two): a lossy change, not a missing conversion.
    EXPECT_THAT(
        described,
        ::testing::UnorderedElementsAre(
            "changes column \"public\".\"t\".\"n\" from bigint to timestamp without time zone, which the "
            "server cannot convert (ERROR:  cannot cast type bigint to timestamp without time zone); 1 "
            "value in the column",
            "changes column \"public\".\"trong\".\"n\" from bigint to timestamp without time zone, which "
            "the server cannot convert (ERROR:  cannot cast type bigint to timestamp without time zone); "
            "0 values in the column",
            HasSubstr("changes column \"public\".\"e\".\"k\" from public.muc_cu to public.muc")))
        << plan.ScriptLines().size();

    // Only the two bigint-to-timestamp changes have no conversion. The enumeration change stays in
    // the plan and runs.
    EXPECT_EQ(leaveOutUnconvertible(plan, hazards), 2);
    for (const auto& line : plan.ScriptLines())
        EXPECT_THAT(line, ::testing::Not(HasSubstr("timestamp"))) << line;
    // With those statements left out, the rest of the plan runs without a failed unit.
    const TUpgradeRunResult run = RunUpgrade(targetSession, plan);
    EXPECT_EQ(run.failed, 0) << (run.failedUnits.empty() ? "" : run.failedUnits[0].error);
    EXPECT_EQ(target.scalar("select string_agg(format_type(atttypid, atttypmod), ',' order by attnum) "
                            "from pg_attribute where attrelid = 'public.t'::regclass and attnum > 0"),
              "integer,bigint");
    EXPECT_EQ(target.scalar("select string_agg(concat_ws(':', id, n), ',' order by id) from public.t"),
              "1:1700000000,2");
    // The kept enumeration change ran: k holds the same label under the master's type.
    EXPECT_EQ(target.scalar("select k::text || ' ' || pg_typeof(k) from public.e"), "a muc");
}

// Uses the same schemas as the hazard-listing test. Tables the plan drops (bo, rong and the quoted
// one) are not among the surviving tables.
TEST(RowCounts, TheKeptTablesAreCountedBeforeAndAfterAndAChangeIsFound) {
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    access::Connection masterSession(master.conninfo());
    access::Connection targetSession(target.conninfo());
    TUpgradePlan plan;
    ASSERT_TRUE(plan.Prepare(masterSession, targetSession)) << plan.ErrorText();

    // Counts taken before the upgrade. cha=7 is cha's 2 rows plus con's 2 and con_rieng's 3, and
    // cha2=3 is 1 plus 2. ElementsAre also fixes the order, here by schema and then name.
    const auto before = countRows(targetSession, survivingTables(plan));
    std::vector<std::string> counted;
    for (const auto& t : before)
        counted.push_back(t.schema + "." + t.table + "=" + std::to_string(t.rows));
    // A parent's count holds its children's rows, as the application sees the table.
    EXPECT_THAT(counted, ElementsAre("public.cha=7", "public.cha2=3", "public.con=2", "public.con2=2",
                                     "public.con_rieng=3", "public.nhap=1", "public.t=3"));

    const TUpgradeRunResult run = RunUpgrade(targetSession, plan);
    EXPECT_EQ(run.failed, 0);
    // The after-counts are taken for exactly the tables counted before, so all 7 are compared.
    EXPECT_EQ(compareRowCounts(before, countRows(targetSession, before)).lines,
              std::vector<std::string>{"row counts after the upgrade: 7 tables checked, every count kept"});

    // Changes made by hand after the upgrade: one row fewer in t, and a dropped table that can no
    // longer be counted.
    target.exec("delete from public.t where id = 3; drop table public.nhap");
    EXPECT_EQ(compareRowCounts(before, countRows(targetSession, before)).lines,
              (std::vector<std::string>{
                  "row count of \"public\".\"nhap\" changed: 1 before, not counted after the upgrade",
                  "row count of \"public\".\"t\" changed: 3 before, 2 after the upgrade",
                  "row counts after the upgrade: 7 tables checked, 2 changed"}));
}

} // namespace
} // namespace qav::upgrade
