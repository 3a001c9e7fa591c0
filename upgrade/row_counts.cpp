/*
 * Counts the rows of the tables both plan structures share and compares two such countings.
 * survivingTables picks the tables and countRows fills in their counts. compareRowCounts then
 * matches the two lists by schema and table and turns every difference into a log line, with a
 * summary line last.
 */
#include "upgrade/row_counts.h"

#include <libpq-fe.h>

#include <map>

#include "access/connection.h"
#include "access/db_error.h"
#include "structure/db_structure.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"
#include "structure/quoting.h"
#include "upgrade/upgrade_plan.h"

namespace qav::upgrade {

namespace {

std::string tableName(const TableRowCount& t) {
    return structure::pgDoubleQuoted(t.schema) + "." + structure::pgDoubleQuoted(t.table);
}

// Any negative count, as set by a failed count, prints as "not counted".
std::string countText(long long rows) {
    return rows < 0 ? std::string("not counted") : std::to_string(rows);
}

} // namespace

std::vector<TableRowCount> survivingTables(TUpgradePlan& plan) {
    std::vector<TableRowCount> tables;
    auto* target = plan.Target().Objs();
    auto* master = plan.Master().Objs();
    // With either structure not read, no table is listed.
    if (!target || !master) return tables;
    for (const auto& entry : target->Tbl) {
        auto* tbl = dynamic_cast<structure::TTblData*>(entry.Obj.get());
        // Only TTblData entries whose target key is also found among the master's tables are kept,
        // with rows -1 until counted.
        if (tbl && master->Tbl.Find(entry.Key)) tables.push_back({tbl->Schema(), tbl->ObjName(), -1});
    }
    return tables;
}

std::vector<TableRowCount> countRows(access::Connection& session, std::vector<TableRowCount> tables) {
    // Only a failure to open the session escapes; each count's own failure is caught below.
    session.ensureConnected();
    for (auto& t : tables) {
        try {
            const access::PgResultPtr r = session.execute("SELECT count(*) FROM " + tableName(t));
            t.rows = std::stoll(PQgetvalue(r.get(), 0, 0));
        } catch (const access::DbError&) {
            // A table that cannot be counted gets -1 and the loop goes on to the next.
            t.rows = -1;
        }
    }
    return tables;
}

RowCountCheck compareRowCounts(const std::vector<TableRowCount>& before,
                               const std::vector<TableRowCount>& after) {
    std::map<std::pair<std::string, std::string>, long long> afterRows;
    for (const auto& t : after)
        afterRows[{t.schema, t.table}] = t.rows;
    RowCountCheck check;
    for (const auto& t : before) {
        ++check.checked;
        const auto found = afterRows.find({t.schema, t.table});
        // A table absent from the later counting counts as -1.
        const long long rows = found == afterRows.end() ? -1 : found->second;
        // Only equal, counted values pass: 5 and 5 is skipped, but -1 and -1 still gives "not
        // counted before, not counted after".
        if (rows == t.rows && rows >= 0) continue;
        ++check.changed;
        check.lines.push_back("row count of " + tableName(t) + " changed: " + countText(t.rows) +
                              " before, " + countText(rows) + " after the upgrade");
    }
    check.lines.push_back(
        "row counts after the upgrade: " + std::to_string(check.checked) + " tables checked, " +
        (check.changed == 0 ? std::string("every count kept") : std::to_string(check.changed) + " changed"));
    return check;
}

} // namespace qav::upgrade
