#pragma once
// Row counts of the tables an upgrade keeps, taken before and after the run, and their
// comparison: an upgrade that keeps a table must keep its rows.

#include <string>
#include <vector>

namespace qav::access {
class Connection;
}

namespace qav::upgrade {

class TUpgradePlan;

/// One table and its row count; rows is -1 when the table could not be counted (missing).
struct TableRowCount {
    std::string schema;
    std::string table;
    long long rows = -1;
};

/// The tables of the plan's target that its master has too (same schema and name): those the
/// upgrade keeps. In key order, rows not counted yet.
std::vector<TableRowCount> survivingTables(TUpgradePlan& plan);

/// Counts the rows of every table of @p tables on @p session (quoted names); a table that
/// cannot be counted gets -1. Throws DbError only when the session cannot be opened.
std::vector<TableRowCount> countRows(access::Connection& session, std::vector<TableRowCount> tables);

/// The comparison of two countings of the same tables, for the log.
struct RowCountCheck {
    int checked = 0;
    int changed = 0;
    /// One line per table whose count changed or that could not be counted, then the summary.
    std::vector<std::string> lines;
};

RowCountCheck compareRowCounts(const std::vector<TableRowCount>& before,
                               const std::vector<TableRowCount>& after);

} // namespace qav::upgrade
