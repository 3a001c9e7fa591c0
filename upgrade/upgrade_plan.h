#pragma once
// The upgrade of one database to the structure of another: read both structures with the
// configured kinds, compare, leave out the filtered statements whole, render the script lines;
// RunUpgrade (upgrade_runner.h) runs the statements on the target. The installer, qav-schema,
// the benchmark and the tests all go through this one plan and its configuration.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "upgrade/upgrade_config.h"

namespace qav::access {
class Connection;
}

namespace qav::script {
class TPGSQLExec;
}

namespace qav::structure {
class TDBStructure;
}

namespace qav::compare {
class TDBComparer;
}

namespace qav::upgrade {

/// Where an upgrade's notes go. Unset events drop their notes.
struct TUpgradeEvents {
    /// Notes for the log: every object and statement the filter leaves out, reading errors.
    std::function<void(const std::string& text)> onLog;
    /// An error or warning the comparer reports (the comparison goes on).
    std::function<void(const std::string& text)> onCompareMessage;
    /// Called while reading, between objects (the installer keeps its window alive).
    std::function<void()> onPumpMessages;
    /// The reader's progress lines, one per step of a reading (the benchmark times them).
    std::function<void(const std::string& text)> onReadStep;
};

/// Reads the structure of the database behind @p session into @p st as an upgrade reads it:
/// the configured kinds, PostgreSQL 14 catalog queries, no verbose log, and with the object
/// filter when the configuration has it. The session is opened first, so a wrong password or
/// a missing database fails before any reading. Returns true when the reading completed; every
/// error message is appended to @p messages.
bool ReadStructure(access::Connection& session, structure::TDBStructure& st, const TUpgradeConfig& config,
                   const TUpgradeEvents& events, std::vector<std::string>& messages);

/// Both structures, the comparer and the script holder of one upgrade.
class TUpgradePlan {
public:
    explicit TUpgradePlan(TUpgradeConfig config = TUpgradeConfig::Installer());
    ~TUpgradePlan();
    TUpgradePlan(const TUpgradePlan&) = delete;
    TUpgradePlan& operator=(const TUpgradePlan&) = delete;

    TUpgradeEvents Events;

    /// Reads the master and the target at once, on two threads, each on its own session. A
    /// failed reading stops here: false, and ErrorText() says which database failed and why
    /// (the master first when both failed). A structure read only in part is never compared,
    /// since every object it missed would become a drop in the target. The events may come
    /// from either thread, one at a time; the pump only from the caller's.
    bool Extract(access::Connection& master, access::Connection& target);
    /// The two halves of Extract, one after the other, for callers that report each reading on
    /// its own. Each empties its structure first; ErrorMessages() holds the reading's own
    /// messages.
    bool ExtractMaster(access::Connection& master);
    bool ExtractTarget(access::Connection& target);
    /// Compares the two structures read by Extract (nothing happens before both were read),
    /// then keeps the target's objects that stand in the way of a change around it (see
    /// dependents.h). Messages the comparer reports are kept in CompareMessages().
    void Compare();
    /// With the object filter on: disables, whole, every statement about temporary, debugger
    /// and procedural-language objects (and the schema switch of such a schema), logging each;
    /// returns how many.
    int Filter();
    /// The script as lines (GetScript with line renumbering), disabled statements left out.
    std::vector<std::string> ScriptLines() const;
    /// Extract, Compare and Filter in one call; false when Extract failed.
    bool Prepare(access::Connection& master, access::Connection& target);

    /// Which database failed and why, on one line per message; empty when nothing failed.
    const std::string& ErrorText() const { return m_errorText; }
    /// The messages of the last reading.
    const std::vector<std::string>& ErrorMessages() const { return m_readMessages; }
    const std::vector<std::string>& CompareMessages() const { return m_compareMessages; }
    /// Number of statements (not comments) that the rendered script holds.
    int StatementCount() const;

    /// After Extract returned false: whether the master's reading is the one that failed
    /// (else the target's).
    bool MasterFailed() const { return m_masterFailed; }

    const TUpgradeConfig& Config() const { return m_config; }
    script::TPGSQLExec& SQLExec() { return *m_exec; }
    const script::TPGSQLExec& SQLExec() const { return *m_exec; }
    compare::TDBComparer& Comparer() { return *m_comparer; }
    structure::TDBStructure& Master() { return *m_master; }
    structure::TDBStructure& Target() { return *m_target; }
    const structure::TDBStructure& Master() const { return *m_master; }
    const structure::TDBStructure& Target() const { return *m_target; }

private:
    bool read(access::Connection& session, structure::TDBStructure& st, const char* what);
    /// After the comparison: the objects of the target in the way of its changes are dropped
    /// and made again around them (dependents.h).
    void keepDependents();
    /// Keeps a message of the comparison and passes it to Events.onCompareMessage.
    void compareMessage(const std::string& text);

    TUpgradeConfig m_config;
    // Declared in the order of their references: the comparer refers to both structures and
    // the script holder, so it goes first.
    std::unique_ptr<structure::TDBStructure> m_master;
    std::unique_ptr<structure::TDBStructure> m_target;
    std::unique_ptr<script::TPGSQLExec> m_exec;
    std::unique_ptr<compare::TDBComparer> m_comparer;
    bool m_masterRead = false;
    bool m_targetRead = false;
    bool m_masterFailed = false;
    access::Connection* m_targetSession = nullptr; ///< asked by the comparer when texts differ
    std::string m_errorText;
    std::vector<std::string> m_readMessages;
    std::vector<std::string> m_compareMessages;
};

/// Writes @p text to @p path: to a new temporary file in the same folder, then renamed over
/// @p path, so that a symbolic link at @p path is replaced, never written through, and a
/// reader never sees half a file. Throws std::runtime_error when the file cannot be written.
void SaveTextFile(const std::string& path, const std::string& text);
/// The lines as the upgrade saves them: each followed by CR LF.
std::string JoinScriptLines(const std::vector<std::string>& lines);
/// SaveTextFile(@p path, JoinScriptLines(@p lines)): UTF-8 without a byte-order mark.
void SaveScriptLines(const std::string& path, const std::vector<std::string>& lines);

} // namespace qav::upgrade
