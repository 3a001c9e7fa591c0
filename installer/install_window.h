#pragma once

// The installer window `TForm16`: its components, the event handlers they call back, the
// install sequence (Button1Click, install_sequence.cpp) and the schema upgrade step (CheckChuan,
// upgrade_step.cpp). The window reaches the platform only through the interfaces it is given.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "access/db_error.h"
#include "access/script_runner.h"
#include "archive/zip_archive.h"
#include "installer/cluster_setup.h"
#include "installer/install_database.h"
#include "installer/install_settings.h"
#include "installer/install_view.h"
#include "installer/memo_log.h"
#include "installer/platform_api.h"
#include "installer/resources.h"
#include "services/svc_control.h"
#include "structure/types.h"
#include "wait/silent_abort.h"
#include "wait/wait_runner.h"

namespace qav::installer {

/// How a run of the install sequence ended.
enum class TInstallEnd {
    ieDone,                ///< "Đã thực hiện xong!"
    ieSystemUnsupported,   ///< the operating system check failed
    iePayloadCopyMissing,  ///< the temporary copy of the payload is missing after it was saved
    ieInitdbMissing,       ///< initdb is not in the install folder after the extraction
    ieServiceNotCreated,   ///< the new service is missing or stopped
    ieTaskFailed,          ///< a task raised; the wait window showed its message
    ieChuanUnreachable,    ///< the upgrade step could not connect to chuan
    ieStructureReadFailed, ///< the upgrade step could not read the structure of chuan or qav
    ieBackupFailed,        ///< no copy of qav could be taken; the upgrade did not run
    ieUpgradeIncomplete,   ///< the sequence ran to its end, but qav still differs from chuan
    ieFolderRefused,       ///< the install folder is relative or holds unsafe characters
    ieInitdbFailed,        ///< initdb ended with an error
    iePayloadDamaged,      ///< the payload could not be extracted whole; nothing was installed
    ieEntriesIgnored,      ///< the sequence ran to its end without the payload entries it skipped
    ieError,               ///< any other error, shown by the error display
    ieWrongServer,         ///< the server behind the service is not this installation's
    ieInstallerBusy,       ///< another installer holds the run lock
    ieFolderUnusable,      ///< the install folder's drive is missing, or it cannot be made or written
    ieDiskFull,            ///< too little free space for the payload, or a disk filled up while copying
    ieSchemaBuildFailed,   ///< statements of the shipped schema failed; qav was not upgraded
    ieKeptClusterRefused,  ///< the data folder holds a cluster of another PostgreSQL major version
    ieLoginRefused,        ///< the server refused the superuser's password
};

/// The process exit code of an end: 0 for ieDone, a distinct code from 10 up for the others.
int ExitCodeOf(TInstallEnd end);

/// The platform as the window sees it. Every pointer must be set except `database` (null: the
/// PostgreSQL components of TPgInstallDatabase). The objects must outlive the window.
struct TInstallerInterfaces {
    IInstallView* view = nullptr;
    IResources* resources = nullptr;
    ICommandRunner* commands = nullptr;
    IProcesses* processes = nullptr;
    IShell* shell = nullptr;
    IVersionInfo* version = nullptr;
    IClusterSetup* cluster = nullptr;
    /// One installer at a time; null: no lock is taken.
    IRunLock* runLock = nullptr;
    /// Makes a service control manager: one for the service facade of each run, another for
    /// each direct start.
    std::function<std::shared_ptr<services::IServiceControl>()> serviceControl;
    IInstallDatabase* database = nullptr;
    /// Binds the database client library from the install folder, before the first step that
    /// talks to the server (on Windows libpq.dll of the payload's server, which needs the runtime
    /// that the cluster step installs); empty: the client is linked in. Throws when it cannot.
    std::function<void(const std::string& installDir)> bindDatabaseClient;
    /// The wait windows; empty: the factory installed with wait::SetWaitWindowFactory.
    wait::TWaitWindowFactory waitWindows;
};

/// An end of the sequence that comes after its message has been shown: a silent abort that
/// still tells which end it was.
class TSequenceEnd : public wait::SilentAbort {
public:
    explicit TSequenceEnd(TInstallEnd end) : m_end(end) {}
    TInstallEnd end() const { return m_end; }

private:
    TInstallEnd m_end;
};

/// The object filter of both catalog readers: false for names of temporary, debugger and
/// procedural-language objects (the upgrade's own filter, judged on the name as the reader
/// passes it).
bool IsAcceptedObjectName(const std::string& name);

class TRunLockHold;

class TForm16 {
public:
    TForm16(const TInstallSettings& settings, const TInstallerInterfaces& interfaces);
    ~TForm16();
    TForm16(const TForm16&) = delete;
    TForm16& operator=(const TForm16&) = delete;

    /// Switches the log file on (beside the executable the shell names).
    void FormCreate();

    /// The install sequence. Errors end it: a task's error after the wait window has shown it,
    /// any other error after the error display has shown it. Returns how it ended.
    TInstallEnd Button1Click();

    /// The schema upgrade step: brings qav to the structure of chuan.
    void CheckChuan();

    /// Appends a line to the log memo; safe from any thread (handed to the interface thread).
    void LogLine(const std::string& text);

    // Handlers of the components.
    void sCreateDbChuanError(const void* sender, const access::DbError& error, const std::string& statement,
                             access::TErrorAction& action);
    void sCreateTableChuanError(const void* sender, const access::DbError& error,
                                const std::string& statement, access::TErrorAction& action);
    void sKhacError(const void* sender, const access::DbError& error, const std::string& statement,
                    access::TErrorAction& action);
    void Zip2ProcessFileFailure(archive::ZipArchive& sender, const std::string& fileName,
                                archive::TZFProcessOperation operation, int nativeError,
                                archive::ZipErrorCode errorCode, const std::string& errorMessage,
                                archive::TZFAction& action);
    void DBComparerErrorMessage(const void* sender, const std::string& errText);
    void DBExtractSAcceptObj(const void* sender, const std::string& objName, structure::TDbObject objType,
                             bool& accept);
    void DBExtractDAcceptObj(const void* sender, const std::string& objName, structure::TDbObject objType,
                             bool& accept);
    /// The error display for a statement error of a script without a handler; from any thread.
    void ReportScriptError(const access::DbError& error);
    /// Lets the interface process its pending messages.
    void ProcessMessages();

    const std::string Caption = "Cài đặt QAV 12.0";
    /// The text of the folder box.
    std::string txtPath;
    archive::ZipArchive Zip2;

    IInstallDatabase& Database() { return *m_database; }
    const TInstallSettings& Settings() const { return m_settings; }

private:
    struct TInstallContext;

    TInstallEnd runSequence();
    /// Extracts the payload from the program's resource into the install folder; an end when the
    /// sequence stops there.
    std::optional<TInstallEnd> extractPayload(const std::shared_ptr<TInstallContext>& ctx,
                                              const std::string& installDir);
    /// Extracts the archive set up in Zip2 into a staging folder and moves its files into
    /// `installDir` once every entry is good (or the failed ones were ignored); an end when
    /// nothing was installed.
    std::optional<TInstallEnd> extractStaged(const std::string& installDir);
    /// An end when `installDir` may not be used (relative, or a character a shell acts on),
    /// after its one message was shown.
    std::optional<TInstallEnd> refuseInstallFolder(const std::string& installDir);
    /// Moves a data folder that holds no complete cluster aside (its name with a time stamp),
    /// so that initdb can make a new one; says so in the memo and the log.
    void moveAsideUnfinishedDataFolder(const std::string& dataDir);
    /// Runs the initdb command line as a task; an end, after its message and initdb's output
    /// were logged, when initdb did not succeed.
    std::optional<TInstallEnd> runInitdb(const std::string& command);
    /// Installs the runtime, makes a new cluster (or takes a kept one), registers and starts its
    /// service; an end when the sequence stops there.
    std::optional<TInstallEnd> createCluster(const std::shared_ptr<TInstallContext>& ctx,
                                             const std::string& installDir);
    /// Takes the run lock for the whole run; an end when another installer holds it.
    std::optional<TInstallEnd> lockRun(TRunLockHold& hold);
    /// An end when the existing service's command line names another data folder or port.
    std::optional<TInstallEnd> checkServiceServer(const std::string& commandLine,
                                                  const std::string& installDir);
    /// An end when the server answering on the port (its data folder `found`) serves another data
    /// folder; asked before the first database step.
    std::optional<TInstallEnd> checkRunningServer(const std::string& installDir,
                                                  const std::optional<std::string>& found);
    /// Waits, up to the settings' limit, until the server takes connections; goes on either way.
    /// Runs on the worker thread.
    void waitForServer();
    /// The body of the task that starts the new service.
    void startPgService(TInstallContext& ctx);
    /// The schema script from the inner archive of the install folder.
    std::string readSchemaScript(const std::string& installDir);
    /// Writes the upgrade script to the khac.sql file.
    void saveKhacSql(const std::vector<std::string>& lines) const;
    /// Runs `task` under a wait runner showing `text` (style 1).
    void runTask(const std::string& text, wait::TTask task);
    /// Runs `work` on the worker thread behind a wait window showing `text`, so that the window
    /// keeps answering, and returns its result on the interface thread. An error it raises is
    /// raised again here (not shown by the wait window): the caller decides what the user sees.
    template <class Work> auto inBackground(const std::string& text, Work work) -> decltype(work());
    /// The folder, its drive and the free space for the payload (read into the context), judged
    /// before anything is copied; an end, after its message, when the folder cannot be used.
    std::optional<TInstallEnd> judgeInstallFolder(TInstallContext& ctx, const std::string& installDir);
    /// Shows `text` in the memo, the log and a box, and returns `end`.
    TInstallEnd endWith(const std::string& text, TInstallEnd end);
    /// An end, after its message, when the data folder of `installDir` holds a kept cluster of
    /// another PostgreSQL major version than the shipped one; nothing is changed then.
    std::optional<TInstallEnd> refuseKeptClusterOfAnotherVersion(const std::string& installDir);
    /// True when the data folder holds a whole cluster (PG_VERSION and global/pg_control).
    static bool holdsCluster(const std::string& dataDir);
    /// The message that ends a run: done, or what failed, with the backup's name and the log.
    std::string endText(TInstallEnd end) const;
    /// Runs the command in the context's `lcmd` with its output in the memo.
    void runCommandTask(const std::string& text, const std::shared_ptr<TInstallContext>& ctx);
    /// Shows "Loi: " and `reason`, logs it, and ends the sequence with `end`.
    [[noreturn]] void endUpgrade(const std::string& reason, TInstallEnd end);

    TInstallSettings m_settings;
    TInstallerInterfaces m_interfaces;
    IInstallView& m_view;
    TMemoLog m_memo;
    std::unique_ptr<IInstallDatabase> m_ownDatabase;
    IInstallDatabase* m_database = nullptr;
    /// Set by the upgrade step when a unit failed or qav still differs from chuan afterwards.
    bool m_upgradeIncomplete = false;
    /// Units of the upgrade that failed and were rolled back; -1 when qav could not be read
    /// again afterwards.
    int m_failedUnits = 0;
    /// Statements the upgrade still finds to do after it ran; -1 when it could not tell.
    int m_statementsLeft = 0;
    /// Column type changes left out of the upgrade: the server has no conversion for them.
    int m_unconvertible = 0;
    /// Statements the upgrade never ran because its session to qav was lost; -1 when it was not.
    int m_statementsNotRun = -1;
    /// The copy of qav taken before its upgrade; empty when none was taken.
    std::string m_backupName;
    /// Bytes the payload's files take once extracted (0 until the payload was read).
    std::uint64_t m_payloadSize = 0;
    /// Entries of the archive the failure handler was called for, in order.
    std::vector<std::string> m_failedEntries;
    /// Set when failed payload entries were skipped and the others installed.
    bool m_payloadEntriesIgnored = false;
};

/// The message that ends a run that skipped damaged payload entries.
inline constexpr const char* kPayloadEntriesIgnoredText =
    "Cài đặt chưa đầy đủ: đã bỏ qua file lỗi trong gói cài đặt, xem chi tiết trong file log.";

/// The memo line and message of a payload that could not be extracted whole.
inline constexpr const char* kPayloadDamagedText =
    "Gói cài đặt bị hỏng, chưa cài đặt file nào. Xem chi tiết trong file log.";

/// The message that ends a run whose upgrade left qav different from chuan.
inline constexpr const char* kUpgradeIncompleteText =
    "Cập nhật database qav chưa hoàn tất, xem chi tiết trong file log.";

/// The PostgreSQL major version the payload ships, as a cluster's PG_VERSION file names it.
inline constexpr const char* kShippedMajorVersion = "17";

/// The message that ends a run that the server refused to log in to.
std::string LoginRefusedText(const std::string& user);

/// True when `error` is the server refusing a login (wrong or missing password).
bool IsLoginRefused(const std::exception& error);

template <class Work> auto TForm16::inBackground(const std::string& text, Work work) -> decltype(work()) {
    using Result = decltype(work());
    std::exception_ptr error;
    if constexpr (std::is_void_v<Result>) {
        runTask(text, [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<Result> result;
        runTask(text, [&] {
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

/// Makes the window, switches the log file on and runs the install sequence once: what a press
/// of "Cài đặt" does. Returns how the sequence ended.
TInstallEnd runInstaller(const TInstallSettings& settings, const TInstallerInterfaces& interfaces);

} // namespace qav::installer
