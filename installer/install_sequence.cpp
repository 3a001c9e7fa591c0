// The install sequence: what a press of "Cài đặt" does, from the system check to the shortcut.

#include <chrono>
#include <exception>
#include <filesystem>
#include <sstream>
#include <thread>

#include "installer/folder_safety.h"
#include "installer/folders.h"
#include "installer/install_folder_check.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "installer/payload_staging.h"
#include "installer/server_check.h"
#include "installer/service_start.h"
#include "services/svc_utils.h"

namespace qav::installer {

/// Shared by the sequence and its tasks for one run.
struct TForm16::TInstallContext {
    services::ISvcUtilsPtr LService;
    std::string lcmd;
    std::string tmppath;
    std::vector<unsigned char> ResourceStream;
    std::string msFunc;
    /// The temporary copy of the payload was created by this run (so this run removes it) and
    /// was written completely.
    bool archiveCreated = false;
    bool archiveSaved = false;
};

namespace {

constexpr const char* kShortcutCaption = "Phần mềm kế toán QAV 12";
constexpr const char* kAnotherInstallText = "Đang có một chương trình cài đặt khác chạy.";
constexpr const char* kLeftovers[] = {"pg17.exe", "qav12.sql", "csche.cmd"};

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(Utf8Path(path), ec);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(Utf8Path(path), ec);
}

/// Writes `data` to a file that this call creates: a file already there (left by an earlier
/// run) is removed first, and a file or link that cannot be removed makes the call fail rather
/// than be written through. `created` is set once the file is written.
void writeNewFile(IShell& shell, const std::string& path, const std::vector<unsigned char>& data,
                  bool& created) {
    removeFile(path);
    shell.WriteNewFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    created = true;
}

/// The program path and arguments of a service; empty, with the cause in the log, when its
/// configuration cannot be read (the running server is asked later).
std::string serviceCommandLine(services::ISvcInfo& service) {
    try {
        return service.GetBinaryPath();
    } catch (const std::exception& error) {
        WriteLogEntry("Service configuration: " + std::string(error.what()));
        return {};
    }
}

/// Closes the archive component when the scope ends, whatever ended it.
class TArchiveCloser {
public:
    explicit TArchiveCloser(archive::ZipArchive& zip) : m_zip(zip) {}
    ~TArchiveCloser() { m_zip.CloseArchive(); }
    TArchiveCloser(const TArchiveCloser&) = delete;
    TArchiveCloser& operator=(const TArchiveCloser&) = delete;

private:
    archive::ZipArchive& m_zip;
};

} // namespace

/// Releases the run lock when the run ends, whatever ended it.
class TRunLockHold {
public:
    TRunLockHold() = default;
    ~TRunLockHold() {
        if (m_lock != nullptr) m_lock->Release();
    }
    TRunLockHold(const TRunLockHold&) = delete;
    TRunLockHold& operator=(const TRunLockHold&) = delete;
    void hold(IRunLock& lock) { m_lock = &lock; }

private:
    IRunLock* m_lock = nullptr;
};

std::optional<TInstallEnd> TForm16::lockRun(TRunLockHold& hold) {
    if (m_interfaces.runLock == nullptr) return std::nullopt;
    if (m_interfaces.runLock->TryAcquire(NormalizeFolder(m_interfaces.shell->GetTempFolder()))) {
        hold.hold(*m_interfaces.runLock);
        return std::nullopt;
    }
    LogLine(kAnotherInstallText);
    m_view.ShowMessage(kAnotherInstallText);
    return TInstallEnd::ieInstallerBusy;
}

void TForm16::runCommandTask(const std::string& text, const std::shared_ptr<TInstallContext>& ctx) {
    runTask(text, [this, ctx] {
        std::string output;
        m_interfaces.commands->RunCommandLine(ctx->lcmd, output, m_memo.AsLineCallback());
    });
}

TInstallEnd TForm16::runSequence() {
    IVersionInfo& version = *m_interfaces.version;
    const std::string& serviceName = m_settings.serviceName;

    // The system's version, in the memo first.
    auto ctx = std::make_shared<TInstallContext>();
    m_upgradeIncomplete = false;
    m_failedUnits = 0;
    m_statementsNotRun = -1;
    m_statementsLeft = 0;
    m_unconvertible = 0;
    m_backupName.clear();
    const std::string versionText = version.SystemName() + (version.Is64Bit() ? " 64bit" : " 32bit");
    m_view.ClearMemo();
    LogLine("Phiên bản Windows: " + versionText);

    // Windows 10 or later, 64-bit; nothing else runs otherwise.
    if (!version.MeetsMinimumVersion() || !version.Is64Bit()) {
        LogLine("Phiên bản Windows không tương thích.");
        LogLine("Yêu cầu tối thiểu là Windows 10 và phiên bản 64bit.");
        m_view.ShowMessage(std::string("Phiên bản Windows không tương thích.") + '\r' +
                           "Yêu cầu tối thiểu là Windows 10 và phiên bản 64bit");
        return TInstallEnd::ieSystemUnsupported;
    }

    // One installer at a time, from here to the end of the run.
    TRunLockHold runLock;
    if (const auto end = lockRun(runLock)) return *end;
    // The folder reaches shells and command lines: refused before anything runs. Its drive,
    // whether it can be written and its free space are judged before anything is copied.
    if (const auto end = refuseInstallFolder(NormalizeFolder(txtPath))) return *end;
    ctx->tmppath = NormalizeFolder(m_interfaces.shell->GetTempFolder());

    // Is the database server's service there? Its server must be this installation's.
    ctx->LService = services::TSvcUtils::New(m_interfaces.serviceControl());
    bool PgInstalled = false;
    if (ctx->LService->ServiceExists(serviceName)) {
        PgInstalled = true;
        LogLine("Đã cài PostgreSQL 17");
        const auto entry = ctx->LService->GetServiceByName(serviceName);
        if (const auto end = checkServiceServer(serviceCommandLine(*entry), NormalizeFolder(txtPath)))
            return *end;
    } else {
        LogLine("Chưa cài PostgreSQL 17");
        if (const auto end = refuseKeptClusterOfAnotherVersion(NormalizeFolder(txtPath))) return *end;
    }
    if (const auto end = judgeInstallFolder(*ctx, NormalizeFolder(txtPath))) return *end;
    if (PgInstalled) {
        const auto entry = ctx->LService->GetServiceByName(serviceName);
        if (entry->IsStopped()) entry->ServiceStart(false);
    }

    // The install folder, made when missing.
    const std::string InstallDir = NormalizeFolder(txtPath);
    ForceFolder(InstallDir);

    // The application server must not hold its files while they are replaced.
    const std::string serverExe = InstallDir + m_settings.names.serverExe;
    if (fileExists(serverExe)) m_interfaces.processes->KillProcessByExeName(serverExe);

    // The payload into the install folder.
    if (const auto end = extractPayload(ctx, InstallDir)) return *end;

    // A new cluster and its service when there is none.
    if (!PgInstalled)
        if (const auto end = createCluster(ctx, InstallDir)) return *end;

    // Is there a customer database? Asked only of this installation's own server, once it
    // takes connections. Every step that talks to the server runs behind a wait window, so that
    // the window keeps answering however slow the server is.
    if (m_interfaces.bindDatabaseClient) m_interfaces.bindDatabaseClient(InstallDir);
    inBackground("Đang chờ máy chủ PostgreSQL...", [this] { waitForServer(); });
    LogLine("Kiểm tra cài đặt DB...");
    const auto [found, qavCount] = inBackground("Đang kiểm tra cài đặt DB...", [this, &InstallDir] {
        // Another installation's server is not asked anything more.
        auto folder = m_database->ServerDataDirectory();
        const bool ours = !folder || SameFolder(*folder, InstallDir + m_settings.names.dataFolder);
        return std::make_pair(std::move(folder), ours ? m_database->CountQavDatabases() : 0);
    });
    if (const auto end = checkRunningServer(InstallDir, found)) return *end;
    const bool QavExists = qavCount > 0;

    // A new customer database when there is none.
    int failedStatements = 0;
    if (!QavExists) {
        LogLine("Bắt đầu cài đặt Database QAV...");
        inBackground("Đang tạo database qav...", [this] { m_database->CreateQavDatabase(); });
        ctx->msFunc = readSchemaScript(InstallDir);
        runTask("Đang thực hiện tạo bảng DB QAV .....", [this, ctx, &failedStatements] {
            failedStatements = m_database->BuildQavTables(ctx->msFunc);
        });
        ctx->msFunc.clear();
    }

    // The reference database, rebuilt on every run.
    LogLine("Bắt đầu cài đặt Database chuan...");
    inBackground("Đang tạo database chuan...", [this] { m_database->CreateChuanDatabase(); });
    ctx->msFunc = readSchemaScript(InstallDir);
    int chuanFailures = 0;
    runTask("Đang thực hiện tạo bảng DB Chuan .....",
            [this, ctx, &chuanFailures] { chuanFailures = m_database->BuildChuanTables(ctx->msFunc); });
    ctx->msFunc.clear();
    failedStatements += chuanFailures;
    // A chuan built in part would make the upgrade drop from qav whatever it lacks: qav is kept
    // as it is.
    if (failedStatements > 0) {
        std::string text =
            "Có " + std::to_string(failedStatements) + " lệnh lỗi khi tạo cấu trúc database từ chuan.sql.";
        if (QavExists) text += " Database qav được giữ nguyên, chưa cập nhật.";
        return endWith(text + LogFileHint(), TInstallEnd::ieSchemaBuildFailed);
    }

    // An existing customer database takes on the shipped structure.
    if (QavExists) {
        LogLine("Kiểm tra cấu trúc Database ...");
        CheckChuan();
    }

    // Leftovers of earlier set-ups.
    for (const char* name : kLeftovers)
        if (fileExists(InstallDir + name)) removeFile(InstallDir + name);

    // The desktop shortcut; a missing target simply gives none.
    m_interfaces.shell->CreateShortcut(InstallDir + m_settings.names.appExe, kShortcutCaption, "", -1);

    // The end message. Never "done" while qav still differs from chuan: the upgrade step said why in the
    // memo and the log.
    const TInstallEnd end = m_upgradeIncomplete       ? TInstallEnd::ieUpgradeIncomplete
                            : m_payloadEntriesIgnored ? TInstallEnd::ieEntriesIgnored
                                                      : TInstallEnd::ieDone;
    m_view.ShowMessage(endText(end));
    return end;
}

std::string TForm16::endText(TInstallEnd end) const {
    const std::string backup =
        m_backupName.empty()
            ? ""
            : std::string(1, '\r') + "Bản sao lưu database qav trước khi cập nhật: " + m_backupName;
    switch (end) {
    case TInstallEnd::ieUpgradeIncomplete: {
        std::string text = kUpgradeIncompleteText;
        if (m_statementsNotRun >= 0)
            text += std::string(1, '\r') +
                    "Mất kết nối tới database qav giữa chừng: " + std::to_string(m_statementsNotRun) +
                    " lệnh chưa được thực hiện. Chạy lại chương trình cài đặt để hoàn tất.";
        if (m_failedUnits > 0)
            text += std::string(1, '\r') + std::to_string(m_failedUnits) +
                    " nhóm lệnh không thực hiện được và đã được hoàn lại; các nhóm khác đã cập nhật.";
        if (m_unconvertible > 0)
            text += std::string(1, '\r') + std::to_string(m_unconvertible) +
                    " cột không đổi được kiểu vì không có cách chuyển đổi dữ liệu; các cột này giữ kiểu cũ.";
        if (m_statementsLeft > 0)
            text += std::string(1, '\r') + "Còn " + std::to_string(m_statementsLeft) + " lệnh cần thực hiện.";
        return text + backup + LogFileHint();
    }
    case TInstallEnd::ieEntriesIgnored:
        return kPayloadEntriesIgnoredText + backup;
    default:
        return "Đã thực hiện xong!" + backup;
    }
}

TInstallEnd TForm16::endWith(const std::string& text, TInstallEnd end) {
    LogLine(text);
    WriteLogEntry(text);
    m_view.ShowMessage(text);
    return end;
}

std::optional<TInstallEnd> TForm16::judgeInstallFolder(TInstallContext& ctx, const std::string& installDir) {
    if (const std::string problem = m_interfaces.shell->DriveProblem(installDir); !problem.empty())
        return endWith(problem, TInstallEnd::ieFolderUnusable);
    std::error_code ec;
    const bool existed = std::filesystem::is_directory(Utf8Path(installDir), ec);
    if (const std::string refusal = InstallFolderWriteRefusal(installDir); !refusal.empty())
        return endWith(refusal, TInstallEnd::ieFolderUnusable);
    // A refused run leaves no empty folder of its own making behind.
    struct TMadeFolder {
        std::string folder;
        bool keep = false;
        ~TMadeFolder() {
            std::error_code error;
            if (!keep && !folder.empty()) std::filesystem::remove(Utf8Path(folder), error);
        }
    } made{existed ? std::string() : installDir};

    auto resource = m_interfaces.resources->FindResource(m_settings.resourceName, m_settings.resourceType);
    if (!resource)
        throw std::runtime_error("Không tìm thấy gói cài đặt trong chương trình (tài nguyên " +
                                 m_settings.resourceName + " loại " + m_settings.resourceType +
                                 "): hãy tải lại bộ cài đặt.");
    ctx.ResourceStream = std::move(*resource);
    try {
        m_payloadSize = PayloadInstalledSize(ctx.ResourceStream);
    } catch (const std::exception& error) {
        // The extraction reports a damaged payload; its size cannot be known before.
        WriteLogEntry(std::string("Cannot read the payload's directory: ") + error.what());
        m_payloadSize = 0;
    }
    // The files and the databases on the install folder's disk; the copy of the payload in the
    // temporary folder.
    IShell& shell = *m_interfaces.shell;
    if (const std::string refusal =
            FreeSpaceRefusal("thư mục cài đặt " + installDir, m_payloadSize + kDatabaseReserveBytes,
                             shell.FreeBytes(installDir));
        !refusal.empty())
        return endWith(refusal, TInstallEnd::ieDiskFull);
    if (const std::string refusal = FreeSpaceRefusal("thư mục tạm " + ctx.tmppath, ctx.ResourceStream.size(),
                                                     shell.FreeBytes(ctx.tmppath));
        !refusal.empty())
        return endWith(refusal, TInstallEnd::ieDiskFull);
    made.keep = true;
    return std::nullopt;
}

std::optional<TInstallEnd> TForm16::extractPayload(const std::shared_ptr<TInstallContext>& ctx,
                                                   const std::string& installDir) {
    const std::string tempArchive = ctx->tmppath + UniqueFileName(m_settings.tempArchiveName);

    std::optional<TInstallEnd> end;
    std::exception_ptr moveError;
    try {
        LogLine("Đang thực hiện giải nén...");
        std::string saveError;
        runTask("Đang thực hiện...", [this, ctx, tempArchive, &saveError] {
            try {
                writeNewFile(*m_interfaces.shell, tempArchive, ctx->ResourceStream, ctx->archiveCreated);
                ctx->archiveSaved = true;
            } catch (const std::exception& error) {
                saveError = error.what();
            }
        });
        if (!ctx->archiveSaved || !fileExists(tempArchive)) {
            // Nothing was installed: the run ends here, never as done.
            if (!saveError.empty()) WriteLogEntry(saveError);
            const auto free = m_interfaces.shell->FreeBytes(ctx->tmppath);
            if (free && *free < kFullDiskBytes)
                end = endWith("Ổ đĩa của thư mục tạm " + ctx->tmppath +
                                  " đã đầy: không chép được gói cài đặt (cần " +
                                  MegabytesText(ctx->ResourceStream.size()) + ", còn trống " +
                                  MegabytesText(*free) + "). Chưa cài đặt file nào." + LogFileHint(),
                              TInstallEnd::ieDiskFull);
            else
                end = endWith("Lỗi file " + tempArchive +
                                  ": không chép được gói cài đặt vào thư mục tạm. "
                                  "Chưa cài đặt file nào." +
                                  LogFileHint(),
                              TInstallEnd::iePayloadCopyMissing);
        } else {
            Zip2.FileName = tempArchive;
            Zip2.Password = m_settings.payloadPassword.value();
            Zip2.Options.OverwriteMode = archive::TZFOverwriteMode::omAlways;
            LogLine("Open Zip...");
            end = extractStaged(installDir);
        }
    } catch (const TPayloadMoveError&) {
        moveError = std::current_exception();
    } catch (const std::exception& error) {
        WriteLogEntry(error.what());
        end = endWith("Không giải nén được gói cài đặt: " + std::string(error.what()) + LogFileHint(),
                      TInstallEnd::iePayloadDamaged);
    }
    Zip2.CloseArchive();
    ctx->ResourceStream.clear();
    ctx->ResourceStream.shrink_to_fit();
    if (ctx->archiveCreated) removeFile(tempArchive);
    if (moveError) std::rethrow_exception(moveError);
    return end;
}

std::optional<TInstallEnd> TForm16::extractStaged(const std::string& installDir) {
    m_failedEntries.clear();
    m_payloadEntriesIgnored = false;
    std::optional<TPayloadStaging> staging;
    // Set by the task once every entry was extracted or skipped by the failure handler.
    auto complete = std::make_shared<bool>(false);
    try {
        staging.emplace(installDir);
        Zip2.BaseDir = staging->Folder();
        runTask("Đang thực hiện giải nén...", [this, complete] {
            try {
                Zip2.OpenArchive();
                Zip2.ExtractFiles("*.*", 0x28BF, "");
                *complete = true;
            } catch (const archive::ArchiveError& error) {
                // A damaged archive or an entry the handler aborted on: the sequence says so.
                WriteLogEntry(error.what());
            }
        });
    } catch (const std::exception& error) {
        WriteLogEntry(error.what());
    }
    Zip2.CloseArchive();
    if (!*complete) {
        // A disk that filled up while the files were written is no damaged package.
        if (const auto free = m_interfaces.shell->FreeBytes(installDir); free && *free < kFullDiskBytes)
            return endWith("Ổ đĩa của thư mục cài đặt " + installDir + " đã đầy khi giải nén (cần " +
                               MegabytesText(m_payloadSize) + ", còn trống " + MegabytesText(*free) +
                               "). Chưa cài đặt file nào." + LogFileHint(),
                           TInstallEnd::ieDiskFull);
        std::string names;
        for (const std::string& name : m_failedEntries)
            names += (names.empty() ? "" : ", ") + name;
        WriteLogEntry(std::string(kPayloadDamagedText) + (names.empty() ? "" : " File lỗi: " + names));
        LogLine(kPayloadDamagedText);
        m_view.ShowMessage(kPayloadDamagedText);
        return TInstallEnd::iePayloadDamaged;
    }
    // A move that fails half way has installed part of the payload: its TPayloadMoveError passes
    // the extraction block and ends the sequence with the error shown. Comparing the installed
    // files with the new ones takes seconds on an upgrade: it runs behind the wait window.
    inBackground("Đang thực hiện giải nén...", [&staging] { staging->MoveIntoPlace(); });
    LogLine("Giải nén xong...");
    if (!m_failedEntries.empty()) {
        m_payloadEntriesIgnored = true;
        LogLine("Đã bỏ qua " + std::to_string(m_failedEntries.size()) +
                " file lỗi trong gói cài đặt, xem chi tiết trong file log.");
    }
    return std::nullopt;
}

std::optional<TInstallEnd> TForm16::createCluster(const std::shared_ptr<TInstallContext>& ctx,
                                                  const std::string& installDir) {
    const TPayloadNames& names = m_settings.names;
    const std::string& serviceName = m_settings.serviceName;
    IClusterSetup& cluster = *m_interfaces.cluster;
    TClusterPaths paths;
    paths.installDir = installDir;
    paths.initdb = installDir + names.initdb;
    paths.pgCtl = installDir + names.pgCtl;
    paths.runtimeInstaller = installDir + names.runtimeInstaller;
    paths.dataDir = installDir + names.dataFolder;
    paths.passwordFile = installDir + names.passwordFile;
    paths.initdbLocale = m_settings.initdbLocale;

    if (!fileExists(paths.initdb)) {
        m_view.ShowMessage("Có lỗi trong quá trình giải nén " + paths.initdb);
        throw TSequenceEnd(TInstallEnd::ieInitdbMissing);
    }

    LogLine("Cài đặt Visual C++ Runtime...");
    if (std::string command = cluster.RuntimeCommand(paths); !command.empty()) {
        ctx->lcmd = std::move(command);
        runCommandTask("Đang cài đặt Visual C++ Runtime...", ctx);
    }

    if (holdsCluster(paths.dataDir)) {
        // Data kept from an earlier installation (Windows was reinstalled, say): the cluster is
        // registered again as it is, never initialised over.
        LogLine("Đã tìm thấy dữ liệu cũ trong " + paths.dataDir + ", đăng ký lại service PostgreSQL...");
        WriteLogEntry("Kept cluster in " + paths.dataDir + ": no initdb, the service is registered on it");
        paths.keptCluster = true;
        cluster.PrepareCluster(paths);
    } else {
        LogLine("Bắt đầu khởi tạo PostgreSQL...");
        // The password file exists only while initdb runs, whatever ends the run.
        TPasswordFileGuard passwordFile(paths.passwordFile);
        WritePasswordFile(*m_interfaces.shell, paths.passwordFile, m_settings.superuserPassword.value());
        moveAsideUnfinishedDataFolder(paths.dataDir);
        cluster.PrepareCluster(paths);
        ctx->lcmd = cluster.InitdbCommand(paths);
        if (const auto end = runInitdb(ctx->lcmd)) return *end;
    }

    LogLine("Tạo Service PostgreSQL...");
    ctx->lcmd = cluster.RegisterServiceCommand(paths, serviceName, m_settings.port);
    runCommandTask("Tạo Service PostgreSQL...", ctx);

    bool failed = true;
    ctx->LService->RebuildServicesList();
    if (ctx->LService->ServiceExists(serviceName)) {
        if (ctx->LService->GetServiceByName(serviceName)->IsStopped()) {
            ctx->lcmd = cluster.StartServiceCommand(serviceName);
            LogLine("Start Service PostgreSQL...");
            runTask("Đang start Service PostgreSQL...", [this, ctx] { startPgService(*ctx); });
        }
        ctx->LService->RebuildServicesList();
        failed = ctx->LService->GetServiceByName(serviceName)->IsStopped();
    } else {
        LogLine("Không tìm thấy Service PostgreSQL...");
    }
    if (failed) {
        LogLine("Có lỗi trong quá trình tạo Service PostgreSQL");
        m_view.ShowMessage("Có lỗi trong quá trình tạo Service PostgreSQL");
        return TInstallEnd::ieServiceNotCreated;
    }
    return std::nullopt;
}

void TForm16::startPgService(TInstallContext& ctx) {
    const std::string& serviceName = m_settings.serviceName;
    std::string output;
    m_interfaces.commands->RunCommandLine(ctx.lcmd, output, m_memo.AsLineCallback());
    LogLine("Rebuild list service...");
    ctx.LService->RebuildServicesList();
    if (!ctx.LService->GetServiceByName(serviceName)->IsStopped()) return;
    LogLine("Start Service PostgreSQL17...");
    ctx.LService->GetServiceByName(serviceName)->ServiceStart(true);
    ctx.LService->RebuildServicesList();
    if (ctx.LService->GetServiceByName(serviceName)->IsStopped())
        StartServiceAndWait(*m_interfaces.serviceControl(), "", serviceName);
}

void TForm16::waitForServer() {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(m_settings.serverReadySeconds);
    if (m_database->ServerAccepting()) return;
    WriteLogEntry("Waiting for the database server on port " + std::to_string(m_settings.port));
    // Runs on the worker thread behind a wait window: the interface answers meanwhile.
    while (clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (m_database->ServerAccepting()) return;
    }
    // The connection that follows reports what is wrong.
    WriteLogEntry("The database server on port " + std::to_string(m_settings.port) +
                  " does not accept connections");
}

std::optional<TInstallEnd> TForm16::checkServiceServer(const std::string& commandLine,
                                                       const std::string& installDir) {
    const std::string dataDir = installDir + m_settings.names.dataFolder;
    const auto why = CheckServiceCommandLine(m_settings.serviceName, commandLine, dataDir, m_settings.port);
    if (!why) return std::nullopt;
    return endWith(*why, TInstallEnd::ieWrongServer);
}

std::optional<TInstallEnd> TForm16::checkRunningServer(const std::string& installDir,
                                                       const std::optional<std::string>& found) {
    const std::string dataDir = installDir + m_settings.names.dataFolder;
    if (!found || SameFolder(*found, dataDir)) return std::nullopt;
    return endWith(OtherServerOnPortText(m_settings.serviceName, m_settings.port, *found, dataDir),
                   TInstallEnd::ieWrongServer);
}

std::string TForm16::readSchemaScript(const std::string& installDir) {
    const std::string archivePath = installDir + m_settings.names.innerArchive;
    std::ostringstream msFunc;
    bool extracted = false;
    {
        Zip2.FileName = archivePath;
        TArchiveCloser closer(Zip2);
        Zip2.OpenArchive(archive::fmOpenReadWrite);
        Zip2.BaseDir = installDir;
        Zip2.Password = m_settings.archivePassword.value();
        extracted = Zip2.ExtractToStream(m_settings.names.schemaScript, msFunc);
    }
    // An empty script would leave the database without tables, and an empty chuan would make
    // the upgrade drop every table of qav: the sequence stops here instead.
    if (!extracted || msFunc.view().empty())
        throw std::runtime_error("Không đọc được " + m_settings.names.schemaScript + " trong " + archivePath);
    return std::move(msFunc).str();
}

} // namespace qav::installer
