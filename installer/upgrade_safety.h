#pragma once
// Safeguards of the schema upgrade step: the plan's data hazards in the log, a copy of qav taken
// before the upgrade runs, and the row counts of the kept tables checked after it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installer/install_database.h"

namespace qav::installer {

/// What the upgrade loses, as the user is told before it runs.
struct THazardReport {
    /// The memo lines, in Vietnamese, of what the upgrade removes or changes (none when it
    /// loses nothing).
    std::vector<std::string> memo;
    /// Column type changes left out of the upgrade: the server has no conversion for them.
    int unconvertible = 0;
};

/// Writes the plan's data-losing statements to the log (the installer runs them all the same,
/// but for the type changes that cannot run, which DataHazards left out) and counts the rows of
/// the kept tables. Failures are logged and do not stop the upgrade.
THazardReport LogHazardsAndCountRows(IInstallDatabase& database);

/// One memo line for a data-losing statement: the table or column and the rows it holds.
std::string HazardMemoLine(const upgrade::DataHazard& hazard);

/// The memo line after the copy of qav, when the upgrade removes data: where it stays.
std::string RemovedDataKeptText(const std::string& backupName);

/// Memo and log line after a successful copy of qav.
std::string BackupDoneText(const std::string& name);
/// Memo and log line when no copy could be made; the upgrade does not run.
std::string BackupFailedText(const std::string& reason);

/// Logs the row count check after the upgrade ran.
void LogRowCountCheck(IInstallDatabase& database);

} // namespace qav::installer
