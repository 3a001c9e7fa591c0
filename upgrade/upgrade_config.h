#pragma once
// The one configuration of an upgrade of qav to the structure of chuan. The installer,
// qav-schema, the benchmark and the tests all read, compare, filter and run through it, so
// what the tests prove is what the installer runs.

#include <string>

#include "structure/types.h"

namespace qav::upgrade {

struct TUpgradeConfig {
    /// The kinds read from both databases and compared.
    structure::TCmpObjSetType kinds;
    /// Leave out temporary, debugger and procedural-language objects, when reading (by name) and
    /// in the script (whole statements).
    bool objectFilter = true;
    /// Seconds a connection attempt may take before it fails (0: wait as long as libpq does).
    int connectTimeoutSeconds = 15;
    /// Milliseconds one statement may wait for a lock before it fails (0: no limit).
    int lockTimeoutMs = 5000;
    /// Seconds a catalog query of the reading may go without a word from the server before the
    /// reading fails and its session is closed (0: no limit). The run has no such limit: an
    /// index build may keep the server silent for long.
    int readAnswerTimeoutSeconds = 60;
    /// How many times a statement that timed out on a lock is tried again, and the pause between.
    int lockRetries = 3;
    int lockRetryPauseMs = 2000;
    /// Run a plan that drops or narrows data (hazards) instead of refusing it. The installer's
    /// configuration allows it (it logs the hazards and copies qav first); qav-schema upgrade
    /// allows it only with --allow-data-loss.
    bool allowDataLoss = false;

    /// The installer's configuration: the compared kinds of the installer's comparer, object filter on.
    static TUpgradeConfig Installer();
};

} // namespace qav::upgrade
