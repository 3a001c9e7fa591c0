#pragma once
// Runs the statements of an upgrade on the target, unit by unit. A unit is a run of statements
// that must succeed or fail together: an object dropped to be made again, with everything
// between the drop and the new create, so that a failed re-create never leaves the object
// missing. Each unit is one transaction with a lock timeout; a unit that waited too long for a
// lock, or was chosen to end a deadlock, is tried again, and a unit that fails is rolled back,
// reported and skipped. A unit that would lose rows committed after the plan was made is refused.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "upgrade/hazards.h"
#include "upgrade/upgrade_config.h"

namespace qav::access {
class Connection;
}

namespace qav::structure {
class TStatement;
class TCustomSQLExec;
} // namespace qav::structure

namespace qav::upgrade {

class TUpgradePlan;

/// A session that held a lock the upgrade waited for.
struct TBlockingSession {
    int pid = 0;
    std::string applicationName;
    std::string state;
};

/// A unit that failed and was rolled back.
struct TFailedUnit {
    std::vector<std::string> statements; ///< the unit's statements, as the generator gave them
    std::string statement;               ///< the one that failed; empty when the commit failed
    std::string error;                   ///< the server's message
    std::string sqlState;
    /// On a lock timeout: the table waited for (empty when the wait was not on a table) and
    /// the sessions that held the lock.
    std::string lockedTable;
    std::vector<TBlockingSession> blockers;
    /// Set when the unit was refused, not failed: what it would have lost ("drops table ...
    /// holding 1 row"), rows committed after the plan found nothing there.
    std::string refusedHazard;
};

/// A CHECK or FOREIGN KEY constraint added NOT VALID, or left NOT VALID, because existing rows
/// violate it: new rows are checked, the old ones are kept.
struct TNotValidConstraint {
    std::string table;
    std::string constraint;
    long long violatingRows = -1; ///< -1 when they could not be counted
    std::string statement;        ///< the statement as the generator gave it
    /// A VALIDATE of a constraint the target held NOT VALID failed: it stays NOT VALID.
    bool stayed = false;
};

/// What an upgrade run did.
struct TUpgradeRunResult {
    bool started = false; ///< false: the target could not be reached, nothing ran
    /// Another upgrade of the target was running (see TTargetLock): nothing ran when started is
    /// false; otherwise it started while this run's session was lost, and this run stopped.
    bool busy = false;
    std::string error;    ///< why nothing ran (started false), or why the run stopped early
    int executed = 0;     ///< statements that ran and were committed
    int failed = 0;       ///< statements that failed (one per failed unit)
    int rolledBack = 0;   ///< other statements undone because their unit failed, or lost with the session
    int unitsApplied = 0; ///< units committed
    int unitsTotal = 0;   ///< units of the whole run
    /// The session was lost and could not be opened again: the unit in flight was rolled back
    /// whole (in rolledBack, not failed) and the statements after it never ran.
    bool connectionLost = false;
    int notRun = 0; ///< statements never tried because the run stopped early
    std::vector<TFailedUnit> failedUnits;
    std::vector<TNotValidConstraint> warnings;
};

/// Where the run reports as it goes. Unset events drop their notes.
struct TUpgradeRunEvents {
    /// One line for the log: each failure, each retry after a lock timeout, each warning.
    std::function<void(const std::string& text)> onLog;
    /// A unit failed and was rolled back (also in the result).
    std::function<void(const TFailedUnit& unit)> onUnitFailed;
    /// A constraint was added NOT VALID (also in the result).
    std::function<void(const TNotValidConstraint& warning)> onWarning;
};

/// The statement as the generator gave it: its lines joined with LF, without terminator.
std::string StatementBody(const structure::TStatement& st);
/// The exact text sent to the server: the body and the statement's terminator (a view's on a
/// line of its own), as the rendered script has it but without re-splitting anything.
std::string StatementText(const structure::TStatement& st);
/// True for a statement the upgrade runs: enabled, not a comment, holding SQL.
bool IsRunnable(const structure::TStatement& st);
/// The runnable statements of @p exec, in script order.
std::vector<const structure::TStatement*> RunnableStatements(const structure::TCustomSQLExec& exec);

/// Statements [begin, end) of one unit.
struct TUnitRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const TUnitRange&) const = default;
};

/// Cuts @p statements into units: every drop and the first later create of the same object
/// (same kind family, schema, name and owner), with all statements between them, form one
/// unit; overlapping ranges merge. Every other statement is a unit of its own.
std::vector<TUnitRange> GroupUnits(const std::vector<const structure::TStatement*>& statements);

/// Runs the runnable statements of @p exec on @p target, unit by unit (see above), with the
/// connect timeout, lock timeout and retries of @p config, holding the target's upgrade lock
/// (upgrade_lock.h) on the session for the whole run. Never throws for a failing statement; a
/// target that cannot be reached or is being upgraded by another session gives started false.
/// Each statement of @p guards (DataHazard::statement indexes @p exec's statements) is counted
/// again just before it runs, its table locked: a count above zero refuses its unit.
TUpgradeRunResult RunUpgrade(access::Connection& target, const structure::TCustomSQLExec& exec,
                             const TUpgradeConfig& config, const TUpgradeRunEvents& events = {},
                             const std::vector<DataHazard>& guards = {});
/// Runs the statements of @p plan (as its Filter left them) with the plan's configuration;
/// unless it allows data loss, every statement that could lose data is guarded as above.
TUpgradeRunResult RunUpgrade(access::Connection& target, const TUpgradePlan& plan,
                             const TUpgradeRunEvents& events = {});

} // namespace qav::upgrade
