#pragma once
// Generated schemas for the extraction and comparison benchmark: a master of N tables with
// columns, keys, indexes and views, and a target that differs from it in a chosen share of its
// tables.

#include <string>

namespace qav::bench {

/// Shape of one generated schema.
struct SchemaShape {
    int tables = 100;
    int columns = 10; ///< per table, at least 6 (id, parent_id and four data columns)
    /// Share of the tables that the target changes, in percent (1 to 40): at 40 four tables in
    /// ten differ (a column added, dropped or retyped, an index changed) and one in a hundred
    /// is missing; a smaller share spreads the same changes over fewer tables.
    int changedPercent = 1;
};

/// What the target holds beyond or unlike the master, for the report.
struct SchemaDifferences {
    int extraColumns = 0;   ///< target-only columns (dropped by the script)
    int missingColumns = 0; ///< master-only columns (added)
    int retypedColumns = 0;
    int changedIndexes = 0;
    int changedViews = 0;
    int missingTables = 0; ///< master-only tables (created)
    int extraTables = 0;   ///< target-only tables (dropped)
};

/// The SQL text that builds the master (@p target false) or the target database: plain
/// statements in transactions of a few hundred tables each, so that a single session loads
/// it in one round trip without exhausting the server's lock table.
std::string generateSchemaSql(const SchemaShape& shape, bool target);

/// The differences generateSchemaSql builds into the target for @p shape.
SchemaDifferences schemaDifferences(const SchemaShape& shape);

} // namespace qav::bench
