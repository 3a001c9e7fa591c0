#pragma once
// The statements of an upgrade plan that lose data: drops of tables that hold rows, drops of
// columns that hold values, and column type changes that can round, truncate or fail. Each is
// counted on the target before anything runs, so that the user learns what would be lost.

#include <string>
#include <vector>

#include "upgrade/upgrade_plan.h"

namespace qav::upgrade {

/// What a column type change can do to the values it converts.
struct TypeChangeRisk {
    /// The change can round, truncate, reinterpret or fail on some values.
    bool lossy = false;
    /// What happens to the values, in English ("rounds to 2 decimal places").
    std::string effect;
    /// An SQL condition over the column that is true for the rows whose value would change or
    /// fail; empty when no cheap condition exists (the non-null values are counted instead).
    std::string changedRows;
};

/// Judges the change of a column from type @p fromType to @p toType, both as format_type prints
/// them ("numeric(10,4)", "character varying(40)", "timestamp(3) with time zone", "integer[]").
/// @p column is the column as SQL text (quoted), used in TypeChangeRisk::changedRows.
TypeChangeRisk classifyTypeChange(const std::string& fromType, const std::string& toType,
                                  const std::string& column);

/// NoConversion: a column type change the server has no conversion for; it would fail
/// whatever the rows hold.
enum class HazardKind { DropTable, DropColumn, TypeChange, NoConversion };

/// One data-losing statement of a plan.
struct DataHazard {
    int statement = -1; ///< index in the plan's script holder
    HazardKind kind = HazardKind::DropTable;
    std::string schema;
    std::string table;
    std::string column; ///< empty for a table drop
    std::string fromType, toType;
    /// A type change: what happens to its values ("rounds to 2 decimal places"); with no
    /// conversion, the server's reason.
    std::string effect;
    /// A type change: the expression that converts each value (TStatement::Conversion).
    std::string conversion;
    /// Rows lost or whose value would change or fail; for a type change without a cheap
    /// condition, the column's non-null values.
    long long rows = 0;
    /// True when rows counts exactly the values that change or fail (else rows or non-null
    /// values that could be affected).
    bool exact = true;
    /// One line in English: what the statement loses.
    std::string description;
    /// The aggregate over the table that counts rows; and the plainer one (non-null values)
    /// used when the first cannot run.
    std::string countExpr, fallbackExpr;
};

/// The enabled statements of @p plan (compared, and filtered where the caller filters) that
/// lose data on the target behind @p target, in script order. Only statements whose count is
/// above zero are listed: dropping an empty table or column loses nothing. A column type change
/// that the server has no conversion for is always listed (NoConversion): it cannot run. Throws
/// DbError when the target cannot be reached.
std::vector<DataHazard> findDataHazards(TUpgradePlan& plan, access::Connection& target);

/// Disables, in @p plan, the statement of each NoConversion hazard of @p hazards, so that it is
/// neither saved nor run (it would only fail); returns how many.
int leaveOutUnconvertible(TUpgradePlan& plan, const std::vector<DataHazard>& hazards);

/// Every enabled statement of @p plan that could lose data, in script order, not yet counted
/// (rows 0, description empty). The run counts them again once it holds their tables' locks:
/// rows committed after the plan was made must not be lost unseen.
std::vector<DataHazard> possibleDataHazards(const TUpgradePlan& plan);

/// The table of @p hazard as SQL text (schema and name quoted).
std::string hazardTableText(const DataHazard& hazard);

/// The SQL that counts @p hazard on its table: its count expression, or its fallback.
std::string hazardCountSql(const DataHazard& hazard, bool fallback);

/// One line in English for @p hazard with its count in rows (as in DataHazard::description).
std::string describeHazard(const DataHazard& hazard);

/// The script lines of @p plan with a comment line "/* hazard: ... */" right before the first
/// line of each hazard's statement.
std::vector<std::string> annotatedScriptLines(const TUpgradePlan& plan,
                                              const std::vector<DataHazard>& hazards);

} // namespace qav::upgrade
