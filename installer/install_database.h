#pragma once

// The installer window's database components: four connections, five scripts, one query, the
// two structures with their catalog readers, the comparer and its script holder. The install
// sequence and the upgrade step drive them through IInstallDatabase, whose operations are the
// steps that touch the server; TPgInstallDatabase does them with PostgreSQL.

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/script_runner.h"
#include "installer/install_settings.h"
#include "upgrade/backup.h"
#include "upgrade/hazards.h"
#include "upgrade/row_counts.h"
#include "upgrade/upgrade_lock.h"
#include "upgrade/upgrade_plan.h"

namespace qav::installer {

class TForm16;

/// What the upgrade run left undone: units rolled back and constraints added NOT VALID.
struct TUpgradeOutcome {
    int failedUnits = 0;
    /// The session to qav was lost and could not be made again: the run stopped there.
    bool connectionLost = false;
    int notRun = 0;                    ///< statements never tried because the run stopped
    std::vector<std::string> warnings; ///< one memo line per constraint added NOT VALID
};

/// The outcome of reading one database's structure.
struct TExtractResult {
    bool ok = true;
    std::string reason; ///< the first error reported while reading; may be empty when not ok
};

class IInstallDatabase {
public:
    virtual ~IInstallDatabase() = default;

    /// The data folder of the server that `Cnn` reaches (no database named); nothing when it
    /// cannot be told.
    virtual std::optional<std::string> ServerDataDirectory() { return std::nullopt; }
    /// True when the server that `Cnn` reaches accepts connections now. A service that was just
    /// started may report itself running a moment before its server takes connections.
    virtual bool ServerAccepting() { return true; }
    /// `qDb` on `Cnn` (no database named): how many databases are named qav.
    virtual int CountQavDatabases() = 0;
    /// `sCreateDbQAV` on `Cnn` without a database, then `Cnn` reopened on qav.
    virtual void CreateQavDatabase() = 0;
    /// `sCreateTableQAV`: the schema script run on `Cnn`. Runs on a worker thread. Returns how
    /// many statements failed.
    virtual int BuildQavTables(const std::string& script) = 0;
    /// `sCreateDbChuan` on `cnnChuan` without a database (drops and creates chuan), then
    /// `cnnChuan` reopened on chuan.
    virtual void CreateChuanDatabase() = 0;
    /// `sCreateTableChuan`: the schema script run on `cnnChuan`. Runs on a worker thread.
    /// Returns how many statements failed (each logged).
    virtual int BuildChuanTables(const std::string& script) = 0;

    /// Connects `CnnS` (chuan).
    virtual void ConnectChuan() = 0;
    /// Disconnects `CnnD` (qav) and connects it again.
    virtual void ReconnectQav() = 0;
    /// Empties a structure, gives its reader the comparer's kinds and reads the catalog.
    virtual TExtractResult ExtractChuan() = 0;
    virtual TExtractResult ExtractQav() = 0;
    /// Both readings: chuan's, then qav's unless chuan's failed. A database layer that can
    /// read both at once does so.
    virtual std::pair<TExtractResult, TExtractResult> ExtractChuanAndQav() {
        TExtractResult chuan = ExtractChuan();
        if (!chuan.ok) return {chuan, {}};
        return {chuan, ExtractQav()};
    }
    /// `DBComparer.CompareDatabases`, then the statements about temporary, debugger and
    /// procedural-language objects left out.
    virtual void CompareDatabases() = 0;
    /// The upgrade script's lines as they stand (after DataHazards, without the type changes
    /// it left out); nothing when the comparer has no script holder.
    virtual std::optional<std::vector<std::string>> UpgradeScriptLines() = 0;
    /// Puts lines in the statement list of `sKhac` in place of an earlier run's.
    virtual void AppendKhac(const std::vector<std::string>& lines) = 0;
    /// The upgrade's statements on `CnnD`, unit by unit (a failed unit is rolled back, logged
    /// and skipped). Runs on a worker thread.
    virtual TUpgradeOutcome ExecuteKhac() = 0;
    /// Reads both databases again and compares them: how many statements are still left to do
    /// (each logged), or -1 when a reading failed.
    virtual int StatementsLeft() = 0;

    // Safeguards around the run of the upgrade script (upgrade_safety.cpp).
    /// The data-losing statements of the compared plan, counted on `CnnD`; a column type change
    /// that the server has no conversion for is left out of the plan (it could only fail).
    virtual std::vector<upgrade::DataHazard> DataHazards() = 0;
    /// Counts, on `CnnD`, the rows of every table that qav and chuan both have.
    virtual void CountRowsBeforeUpgrade() = 0;
    /// Copies qav into a new database "qav_backup_YYYYMMDD_HHMMSS" that only its owner and
    /// superusers can reach; `CnnD` is closed first and opened again after. A plan without a
    /// statement needs no copy: ok with an empty name. Runs on a worker thread.
    virtual upgrade::BackupResult BackupQav() = 0;
    /// Counts the same tables again: one line per table whose count changed, then a summary.
    virtual std::vector<std::string> CheckRowCounts() = 0;
};

/// A script component: a statement list run on a connection statement by statement, with an
/// error event that decides what happens to a failing statement.
class TScriptComponent {
public:
    /// Gets the error and the trimmed statement; sets the action (eaException when not set).
    using TErrorEvent = std::function<void(const void* sender, const access::DbError& error,
                                           const std::string& statement, access::TErrorAction& action)>;

    TScriptComponent(std::string name, access::Connection& connection)
        : Name(std::move(name)), m_connection(connection) {}

    /// Runs the statement list; a statement error reported with eaException goes to OnReport.
    access::ScriptResult Execute();

    std::string Name;
    std::vector<std::string> SQL; ///< the statement list, one entry per line
    bool AutoCommit = false;
    TErrorEvent OnError;
    access::ScriptRunner::ReportEvent OnReport;

private:
    access::Connection& m_connection;
};

/// The database components of the window, on PostgreSQL through the access layer.
class TPgInstallDatabase final : public IInstallDatabase {
public:
    /// The components call `form`'s handlers; every connection uses the settings' server, port,
    /// user and superuser password.
    TPgInstallDatabase(TForm16& form, const TInstallSettings& settings);
    ~TPgInstallDatabase() override;

    std::optional<std::string> ServerDataDirectory() override;
    bool ServerAccepting() override;
    int CountQavDatabases() override;
    void CreateQavDatabase() override;
    int BuildQavTables(const std::string& script) override;
    void CreateChuanDatabase() override;
    int BuildChuanTables(const std::string& script) override;
    void ConnectChuan() override;
    void ReconnectQav() override;
    TExtractResult ExtractChuan() override;
    TExtractResult ExtractQav() override;
    /// Reads chuan and qav at once, each on its own session and thread.
    std::pair<TExtractResult, TExtractResult> ExtractChuanAndQav() override;
    void CompareDatabases() override;
    std::optional<std::vector<std::string>> UpgradeScriptLines() override;
    void AppendKhac(const std::vector<std::string>& lines) override;
    TUpgradeOutcome ExecuteKhac() override;
    int StatementsLeft() override;
    std::vector<upgrade::DataHazard> DataHazards() override;
    void CountRowsBeforeUpgrade() override;
    upgrade::BackupResult BackupQav() override;
    std::vector<std::string> CheckRowCounts() override;

    access::Connection Cnn;
    access::Connection cnnChuan;
    access::Connection CnnS;
    access::Connection CnnD;
    TScriptComponent sCreateDbQAV;
    TScriptComponent sCreateTableQAV;
    TScriptComponent sCreateDbChuan;
    TScriptComponent sCreateTableChuan;
    TScriptComponent sKhac;
    std::string qDb = "select count(*) as sl from pg_database where datname='qav'";
    /// The structures of chuan (master) and qav (target), their readers, the comparer and its
    /// script holder, configured as every upgrade is (the installer's object filter on).
    upgrade::TUpgradePlan Plan;
    /// How qav is copied before its upgrade: owned by the installer's user, tried again while
    /// another session holds qav.
    upgrade::BackupOptions BackupOptions;

private:
    static TExtractResult extractResult(bool ok, const upgrade::TUpgradePlan& plan);
    /// Runs a script holding the whole text of `script`.
    static void loadScript(TScriptComponent& component, const std::string& script);
    /// Takes the upgrade lock of qav on `CnnD` before qav is read: nothing when it is held (or
    /// qav cannot be reached, which the reading reports), else the reading's refusal.
    std::optional<TExtractResult> lockQav();

    TForm16& m_form;
    /// One upgrade of qav at a time: held from the reading of qav. The copy of qav taken before
    /// the upgrade closes `CnnD` and with it the lock; the run takes it again.
    upgrade::TTargetLock m_qavLock{CnnD};
    std::vector<upgrade::TableRowCount> m_rowsBefore;
};

} // namespace qav::installer
