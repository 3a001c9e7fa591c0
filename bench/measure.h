#pragma once
// One measured round of the upgrade path: read the master and the target (at once, as the
// upgrade does), compare them and render the script, with the time of each phase and the memory
// the process needed.

#include <string>

#include "access/connection.h"

namespace qav::bench {

/// Figures of one round. Plain values only: a child process hands it to its parent as bytes.
struct RoundResult {
    bool ok = false;
    char error[512] = {};

    double readSeconds = 0;       ///< both databases, read at once
    double compareSeconds = 0;    ///< CompareDatabases
    double scriptSeconds = 0;     ///< GetScript
    double extractCpuSeconds = 0; ///< this process's CPU time over both readings

    int masterTables = 0;
    int masterColumns = 0;
    int masterIndexes = 0;
    int masterConstraints = 0;
    int masterViews = 0;
    int targetColumns = 0;
    int statements = 0; ///< statements of the script, comments left out
    int scriptLines = 0;

    double baseRssMb = 0; ///< resident size before the first extraction
    double peakRssMb = 0; ///< high-water mark from the first extraction to the rendered script

    /// The master reading step by step: each log line of its reader and the seconds until the
    /// next one (or the end of that reading).
    struct Step {
        char name[48] = {};
        double seconds = 0;
    };
    Step steps[32] = {};
    int stepCount = 0;

    /// With verification: statements that failed when the script ran on the target, and
    /// statements a second comparison still wrote afterwards (both 0 when all is well).
    int applyFailed = -1;
    int statementsAfterApply = -1;

    double totalSeconds() const { return readSeconds + compareSeconds + scriptSeconds; }
    /// Memory above the empty process per table column of both databases, in bytes.
    double bytesPerColumn() const {
        const int columns = masterColumns + targetColumns;
        return columns > 0 ? (peakRssMb - baseRssMb) * 1024.0 * 1024.0 / columns : 0;
    }
};

/// Measures one round against the databases @p master and @p target reached through
/// @p server (its database field is replaced). With @p targetCopy (a copy of the target) the
/// script then runs on that copy and the master is compared with it again (not timed).
RoundResult measureRound(const access::ConnectSettings& server, const std::string& master,
                         const std::string& target, const std::string& targetCopy = {});

} // namespace qav::bench
