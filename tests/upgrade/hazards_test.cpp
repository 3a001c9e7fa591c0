// Which column type changes lose data, the row count comparison and the backup's name.

#include <gtest/gtest.h>

#include <ctime>

#include "upgrade/backup.h"
#include "upgrade/hazards.h"
#include "upgrade/row_counts.h"

namespace qav::upgrade {
namespace {

// counted means that classifyTypeChange returned a SQL condition finding the rows that change or
// fail. Some lossy changes, such as boolean to integer or changes of time zone, have none.
TEST(TypeChange, NarrowingRoundingAndFamilyChangesAreLossyWideningIsNot) {
    struct Case {
        const char* from;
        const char* to;
        bool lossy;
        bool counted; ///< a condition finds the rows that change or fail
    };
    const Case cases[] = {
        // widening
        {"smallint", "integer", false, false},
        {"integer", "bigint", false, false},
        {"integer", "numeric(10,0)", false, false},
        {"smallint", "numeric(5,0)", false, false},
        {"integer", "double precision", false, false},
        {"smallint", "real", false, false},
        {"real", "double precision", false, false},
        {"numeric(10,2)", "numeric(12,2)", false, false},
        {"numeric(10,2)", "numeric(12,4)", false, false},
        {"numeric(10,2)", "numeric", false, false},
        {"numeric(9,0)", "integer", false, false},
        {"numeric(6,2)", "double precision", false, false},
        {"character varying(10)", "character varying(40)", false, false},
        {"character varying(10)", "text", false, false},
        {"character(5)", "character varying(5)", false, false},
        {"integer", "text", false, false},
        {"timestamp without time zone", "character varying", false, false},
        {"date", "timestamp without time zone", false, false},
        {"timestamp(0) without time zone", "timestamp without time zone", false, false},
        {"integer[]", "bigint[]", false, false},
        {"numeric(10,4)", "numeric(10,4)", false, false},
        // narrowing within a family
        {"numeric(10,4)", "numeric(10,2)", true, true},
        {"numeric(12,2)", "numeric(8,2)", true, true},
        {"numeric", "numeric(10,2)", true, true},
        {"bigint", "integer", true, true},
        {"integer", "smallint", true, true},
        {"double precision", "real", true, true},
        {"character varying(40)", "character varying(10)", true, true},
        {"text", "character varying(10)", true, true},
        {"character varying", "character(3)", true, true},
        {"timestamp(6) without time zone", "timestamp(0) without time zone", true, true},
        {"time without time zone", "time(2) without time zone", true, true},
        // across families
        {"double precision", "integer", true, true},
        {"real", "bigint", true, true},
        {"numeric(12,3)", "integer", true, true},
        {"numeric", "bigint", true, true},
        {"numeric(10,0)", "integer", true, true},
        {"integer", "numeric(5,2)", true, true},
        {"integer", "real", true, true},
        {"bigint", "double precision", true, true},
        {"double precision", "numeric(6,2)", true, true},
        {"double precision", "numeric", true, true},
        {"timestamp without time zone", "date", true, true},
        {"timestamp(3) with time zone", "date", true, true},
        {"text", "integer", true, true},
        {"character varying(20)", "date", true, true},
        {"numeric(12,2)", "character varying(5)", true, true},
        {"numeric", "double precision", true, false},
        {"timestamp without time zone", "timestamp with time zone", true, false},
        {"timestamp with time zone", "timestamp without time zone", true, false},
        {"timestamp without time zone", "time without time zone", true, false},
        {"boolean", "integer", true, false},
        {"integer", "boolean", true, false},
        {"date", "integer", true, false},
        {"integer", "integer[]", true, false},
        {"bigint[]", "integer[]", true, false},
        {"ketoan.ma_tk", "character varying(10)", true, true},
        {"character varying(10)", "ketoan.ma_tk", true, true},
        {"public.\"Trạng thái\"", "integer", true, false},
        {"bit(3)", "bit(2)", true, false},
    };
    for (const Case& c : cases) {
        // The third argument is the column expression used in the condition, here a quoted
        // identifier.
        const TypeChangeRisk risk = classifyTypeChange(c.from, c.to, "\"c\"");
        EXPECT_EQ(risk.lossy, c.lossy) << c.from << " -> " << c.to << ": " << risk.effect;
        EXPECT_EQ(!risk.changedRows.empty(), c.counted)
            << c.from << " -> " << c.to << ": " << risk.changedRows;
        // An effect text is given exactly when the change is lossy.
        EXPECT_EQ(risk.effect.empty(), !c.lossy) << c.from << " -> " << c.to;
    }
}

// Numbers in the texts come from the types. numeric(12,2) to numeric(8,2) leaves 8 - 2 = 6 integer
// digits, and bigint to integer uses integer's range.
TEST(TypeChange, TheEffectSaysWhatHappensToTheValues) {
    struct Case {
        const char* from;
        const char* to;
        const char* effect;
    };
    // When no narrower description applies, as for boolean to integer, the effect only names both
    // types.
    const Case cases[] = {
        {"numeric(10,4)", "numeric(10,2)", "rounds to 2 decimal places"},
        {"numeric(12,2)", "numeric(8,2)", "values with more than 6 integer digits fail"},
        {"bigint", "integer", "values outside -2147483648..2147483647 fail"},
        {"double precision", "smallint",
         "rounds fractions to whole numbers; values outside -32768..32767 fail"},
        {"character varying(40)", "character varying(10)",
         "values longer than 10 characters fail or are cut"},
        {"timestamp with time zone", "date", "drops the time of day"},
        {"text", "integer", "text that is not a valid integer fails"},
        {"boolean", "integer", "changes the type from boolean to integer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyTypeChange(c.from, c.to, "\"c\"").effect, c.effect) << c.from << " -> " << c.to;
}

// b keeps 0 rows, so it gets no line. A table missing after the upgrade counts as changed, and
// quotes inside names are doubled in the lines.
TEST(RowCounts, EveryChangedOrMissingTableGetsALineThenTheSummary) {
    const std::vector<TableRowCount> before = {
        {"public", "a", 3}, {"public", "b", 0}, {"ke toan", "C\"d", 7}};
    EXPECT_EQ(compareRowCounts(before, before).lines,
              std::vector<std::string>{"row counts after the upgrade: 3 tables checked, every count kept"});

    const std::vector<TableRowCount> after = {{"public", "a", 2}, {"public", "b", 0}};
    // checked is the number of tables counted before (3), not the size of the after list (2).
    const RowCountCheck check = compareRowCounts(before, after);
    EXPECT_EQ(check.checked, 3);
    EXPECT_EQ(check.changed, 2);
    EXPECT_EQ(check.lines,
              (std::vector<std::string>{
                  "row count of \"public\".\"a\" changed: 3 before, 2 after the upgrade",
                  "row count of \"ke toan\".\"C\"\"d\" changed: 7 before, not counted after the upgrade",
                  "row counts after the upgrade: 3 tables checked, 2 changed"}));
}

// Expected name: the source, then "_backup_", then local date and time as YYYYMMDD_HHMMSS.
TEST(Backup, TheCopyIsNamedAfterTheSourceAndTheLocalTime) {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2025 at 03:04:05.
    local.tm_year = 2025 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 3;
    local.tm_min = 4;
    local.tm_sec = 5;
    // A value of -1 lets mktime work out daylight saving itself, so the result converts back to
    // the same local wall-clock time.
    local.tm_isdst = -1;
    EXPECT_EQ(backupDatabaseName("qav", std::mktime(&local)), "qav_backup_20250102_030405");
}

} // namespace
} // namespace qav::upgrade
