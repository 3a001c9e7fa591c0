/*
 * Fakes for every interface the installer uses, so that an install runs end to end inside a
 * temporary folder. The view and every wait window write into one shared Recorder, so a test can
 * compare the whole visible sequence with a single list. Service state lives in a ServiceBoard
 * that the control fake and each handle it opens all hold by reference. Rig's command callback
 * writes to that board, so running a "register" or "start" command changes what later service
 * queries report. A test builds a Rig, changes its settings and fake fields, and then calls run(),
 * which passes the Rig's interfaces to runInstaller.
 */
#pragma once
// Fakes of every interface the installer window uses, recording what the sequence shows and
// does into one event list, and a payload archive built on the fly.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "archive/zip_writer.h"
#include "installer/folders.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "services/svc_control.h"
#include "tests/support/temp_folder.h"

namespace qav::installer::test {

namespace fs = std::filesystem;

/// What the user sees, in order: "memo: ", "msg: ", "error: " (error display), "wait: " (a wait
/// window appears), "box: " (a task's error box).
struct Recorder {
    // Both add and memo lock this mutex, so an append from another thread never meets a copy in
    // progress.
    std::mutex mutex;
    std::vector<std::string> events;
    void add(const std::string& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    }
    // Returns only the memo lines, in order, with the 6-character "memo: " prefix cut off; "memo:
    // Compare.." becomes "Compare..".
    std::vector<std::string> memo() {
        std::lock_guard lock(mutex);
        std::vector<std::string> r;
        for (const auto& e : events)
            if (e.starts_with("memo: ")) r.push_back(e.substr(6));
        return r;
    }
};

// Turns each visible call into one event. ProcessMessages records nothing, so the list holds only
// what the user sees.
class FakeView : public IInstallView {
public:
    explicit FakeView(Recorder& r) : m_r(r) {}
    void ClearMemo() override { m_r.add("clear"); }
    void AppendMemoLine(const std::string& text) override { m_r.add("memo: " + text); }
    void ProcessMessages() override {}
    void ShowMessage(const std::string& text) override { m_r.add("msg: " + text); }
    void ShowError(const std::string& text) override { m_r.add("error: " + text); }

private:
    Recorder& m_r;
};

// Show records whatever text SetContent stored last; a Show before any SetContent records "wait: "
// alone. Idle and Close leave no event.
class FakeWaitWindow : public wait::IWaitWindow {
public:
    explicit FakeWaitWindow(Recorder& r) : m_r(r) {}
    void SetContent(const std::string& text) override { m_text = text; }
    void Show() override { m_r.add("wait: " + m_text); }
    void Idle() override {}
    void Close() override {}
    void ShowError(const std::string& message) override { m_r.add("box: " + message); }

private:
    Recorder& m_r;
    std::string m_text;
};

// Gives the payload only for the name "ZIP1" with the type "ZIP". After payload.reset() the lookup
// finds nothing, which is the missing-resource case in the tests.
class FakeResources : public IResources {
public:
    std::optional<std::vector<unsigned char>> payload;
    std::optional<std::vector<unsigned char>> FindResource(const std::string& name,
                                                           const std::string& type) override {
        if (name == "ZIP1" && type == "ZIP") return payload;
        return std::nullopt;
    }
};

/// The services of the fake control manager: state by name (1 stopped, 4 running).
struct ServiceBoard {
    std::mutex mutex;
    std::map<std::string, std::uint32_t> states;
    bool startFails = false; ///< start() raises kStartError
    // When true, start() is counted and returns normally, but the service keeps its state.
    bool startDoesNothing = false;
    // Counts every start() call, including the ones that then throw, because the increment comes
    // before any check.
    int starts = 0;
    std::map<std::string, std::string> commandLines; ///< each service's program path with arguments
    // Inserts or overwrites the state. A name being present in `states` is what lets openService
    // open it.
    void set(const std::string& name, std::uint32_t state) {
        std::lock_guard lock(mutex);
        states[name] = state;
    }
};
// Thrown by start() with code 1053 when startFails is set. A test counts the "box: " events that
// carry it.
inline constexpr const char* kStartError = "The service did not respond to the start request.";

// Reads and writes the shared board under its mutex on every call, so it always sees the latest
// state another handle or the command callback left.
class FakeServiceHandle : public services::IServiceHandle {
public:
    FakeServiceHandle(ServiceBoard& b, std::string name) : m_b(b), m_name(std::move(name)) {}
    services::TServiceStatus queryStatus() override {
        std::lock_guard lock(m_b.mutex);
        services::TServiceStatus s;
        s.dwCurrentState = m_b.states.at(m_name);
        s.dwWaitHint = 1;
        return s;
    }
    // The checks run in a fixed order: count, forced failure, already running (1056), then the
    // switch to running. Starting a stopped service with both flags false leaves starts at 1 and
    // the state running.
    void start() override {
        std::lock_guard lock(m_b.mutex);
        ++m_b.starts;
        if (m_b.startFails) throw services::ServiceError(kStartError, 1053);
        if (m_b.states.at(m_name) == services::svc::kStateRunning)
            throw services::ServiceError("An instance of the service is already running.", 1056);
        if (!m_b.startDoesNothing) m_b.states[m_name] = services::svc::kStateRunning;
    }
    void control(std::uint32_t) override {}
    // Every service reports an own-process, demand-start configuration. The binary path stays
    // empty unless the test put a command line in commandLines.
    services::ServiceConfig queryConfig() override {
        std::lock_guard lock(m_b.mutex);
        services::ServiceConfig config;
        config.serviceType = services::svc::kServiceWin32OwnProcess;
        config.startType = services::svc::kStartDemand;
        if (const auto it = m_b.commandLines.find(m_name); it != m_b.commandLines.end())
            config.binaryPathName = it->second;
        return config;
    }
    // Changes to the configuration or description are accepted and dropped. No service has
    // dependents, and deleteService always answers false.
    void changeConfig(const services::ServiceConfigChange&) override {}
    void changeDescription(const std::string&) override {}
    std::vector<std::string> enumDependents() override { return {}; }
    bool deleteService() override { return false; }

private:
    ServiceBoard& m_b;
    std::string m_name;
};

// Keeps only an open flag of its own; everything about services comes from the shared board.
class FakeServiceControl : public services::IServiceControl {
public:
    explicit FakeServiceControl(ServiceBoard& b) : m_b(b) {}
    void openManager(const std::string&, std::uint32_t) override { m_open = true; }
    void closeManager() override { m_open = false; }
    bool isManagerOpen() const override { return m_open; }
    // Lists the board in map order, which is sorted by name, with the display name equal to the
    // service name.
    std::vector<services::ServiceListEntry> enumServices() override {
        std::lock_guard lock(m_b.mutex);
        std::vector<services::ServiceListEntry> r;
        for (const auto& [name, state] : m_b.states) {
            services::ServiceListEntry e;
            e.serviceName = name;
            e.displayName = name;
            e.status.dwCurrentState = state;
            r.push_back(e);
        }
        return r;
    }
    // Throws 1060 for a name the board lacks. On a first install, the service becomes visible only
    // once the callback has run the "register" command.
    std::unique_ptr<services::IServiceHandle> openService(const std::string& name, std::uint32_t) override {
        {
            std::lock_guard lock(m_b.mutex);
            if (!m_b.states.count(name))
                throw services::ServiceError("The specified service does not exist.", 1060);
        }
        return std::make_unique<FakeServiceHandle>(m_b, name);
    }
    void createService(const services::ServiceCreateParams&) override {}
    void lockDatabase() override {}
    void unlockDatabase() override {}
    // Does not wait, so any polling of a service's state runs without delay.
    void sleepMs(std::uint32_t) override {}

private:
    ServiceBoard& m_b;
    bool m_open = false;
};

/// Runs nothing: records each command line and passes it to `onRun`, which may write output
/// lines and change the services.
class FakeCommandRunner : public ICommandRunner {
public:
    std::mutex mutex;
    std::vector<std::string> commands;
    std::function<void(const std::string& command, const LineCallback& onLine)> onRun;

    // Records the line under the lock, then calls onRun outside it and always reports exit code 0.
    // The output string, the wait flag, the cancel flag and the last argument are ignored.
    std::uint32_t RunCommandLine(const std::string& commandLine, std::string&, const LineCallback& onLine,
                                 bool, std::atomic<bool>*, const std::string&) override {
        {
            std::lock_guard lock(mutex);
            commands.push_back(commandLine);
        }
        if (onRun) onRun(commandLine, onLine);
        return 0;
    }
    // Wraps the argument in double quotes without escaping anything inside it.
    std::string QuoteArgument(const std::string& argument) const override { return "\"" + argument + "\""; }
};

// No process is ever found (id 0). Each kill request is recorded and reported as failed.
class FakeProcesses : public IProcesses {
public:
    std::vector<std::string> killed;
    std::uint32_t FindProcessByExeName(const std::string&) override { return 0; }
    bool KillProcessByExeName(const std::string& exePath) override {
        killed.push_back(exePath);
        return false;
    }
};

// Creates tmp and bin under the root at once. bin holds the executable path, and Rig::logText
// reads the log from bin/LOG.
class FakeShell : public IShell {
public:
    explicit FakeShell(const fs::path& root) : m_root(root) {
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "bin");
    }
    // Ends with the path delimiter so that callers can append a file name directly.
    std::string GetTempFolder() override { return PathToUtf8(m_root / "tmp") + kPathDelim; }
    // Gives the same desktop folder for any folder id, without creating it.
    std::string SpecialFolderPath(int) override { return PathToUtf8(m_root / "desktop"); }
    // Records "target|caption|folder|code" and succeeds only if the target file exists. The
    // first-install test expects an empty folder and code -1.
    bool CreateShortcut(const std::string& target, const std::string& caption, const std::string& folder,
                        int code) override {
        shortcuts.push_back(target + "|" + caption + "|" + folder + "|" + std::to_string(code));
        return fs::exists(target);
    }
    std::string ExecutablePath() override { return PathToUtf8(m_root / "bin" / "qav-setup"); }
    /// Refuses a path that exists, as the platforms do; the platform tests prove the rest (an
    /// owner-only file, links never followed). Records the path.
    void WriteNewFile(const std::string& path, std::string_view data) override {
        newFiles.push_back(path);
        if (onWrite) onWrite(path);
        const fs::path file = Utf8Path(path);
        // Uses symlink_status so that a link counts as existing even when its target does not.
        if (fs::exists(fs::symlink_status(file))) throw std::runtime_error("Cannot write " + path);
        std::ofstream out(file, std::ios::binary);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // A failed write or flush raises the same error as an existing path.
        if (!out.flush()) throw std::runtime_error("Cannot write " + path);
    }
    // Empty by default, meaning no drive problem is reported.
    std::string DriveProblem(const std::string&) override { return driveProblem; }
    /// Plenty unless a test says otherwise, whatever the machine's own disks hold.
    std::optional<std::uint64_t> FreeBytes(const std::string& folder) override {
        // The default is 1 << 40, which is 1,099,511,627,776 bytes.
        return freeBytes ? freeBytes(folder) : std::optional<std::uint64_t>(std::uint64_t{1} << 40);
    }
    std::vector<std::string> shortcuts;
    /// The files written through WriteNewFile, in order.
    std::vector<std::string> newFiles;
    /// Called before a file is written; may throw to make the write fail.
    std::function<void(const std::string& path)> onWrite;
    std::string driveProblem;
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeBytes;

private:
    fs::path m_root;
};

// The defaults pass the system check. The unsupported-system test clears meets or is64.
class FakeVersion : public IVersionInfo {
public:
    std::string name = "Test OS";
    int major = 10;
    bool is64 = true;
    bool meets = true;
    std::string SystemName() override { return name; }
    int MajorVersion() override { return major; }
    bool Is64Bit() override { return is64; }
    bool MeetsMinimumVersion() override { return meets; }
};

/// Commands named after their step; `onPrepare` sees the paths before initdb runs.
class FakeCluster : public IClusterSetup {
public:
    bool withRuntime = false;
    std::function<void(const TClusterPaths&)> onPrepare;
    // Empty unless withRuntime is set, so by default no runtime command reaches the runner.
    std::string RuntimeCommand(const TClusterPaths&) override { return withRuntime ? "runtime" : ""; }
    void PrepareCluster(const TClusterPaths& paths) override {
        if (onPrepare) onPrepare(paths);
    }
    // The data folder is appended to "initdb ". The first-install test expects the install folder
    // followed by "data".
    std::string InitdbCommand(const TClusterPaths& paths) override { return "initdb " + paths.dataDir; }
    // Produces "register <name> <port>". Rig's callback matches the "register " prefix to make the
    // service appear stopped.
    std::string RegisterServiceCommand(const TClusterPaths&, const std::string& name, int port) override {
        return "register " + name + " " + std::to_string(port);
    }
    std::string StartServiceCommand(const std::string& name) override { return "start " + name; }
};

/// Records the database steps; `qavExists`, the extraction results and errors are set by tests.
class FakeDatabase : public IInstallDatabase {
public:
    std::mutex mutex;
    std::vector<std::string> calls;
    int qavCount = 0;
    std::string connectChuanError;
    TExtractResult chuanResult;
    TExtractResult qavResult;
    // An empty script by default, not nullopt, so the upgrade path still gets a script.
    std::optional<std::vector<std::string>> scriptLines = std::vector<std::string>{};
    std::vector<std::string> khac;
    std::vector<std::string> scripts; ///< texts given to the table builders
    std::vector<upgrade::DataHazard> hazards;
    int failedQavStatements = 0;
    int failedChuanStatements = 0;
    // By default the backup succeeds and has a name, which the upgrade test expects to see in the
    // memo and in the final message.
    upgrade::BackupResult backup{true, "qav_backup_20250102_030405", ""};
    std::vector<std::string> rowCheck;
    TUpgradeOutcome outcome;
    int statementsLeft = 0;

    void call(const std::string& c) {
        std::lock_guard lock(mutex);
        calls.push_back(c);
    }
    std::optional<std::string> serverDataDir; ///< what the server reports; nothing: cannot tell
    std::optional<std::string> ServerDataDirectory() override { return serverDataDir; }
    int refusedPings = 0; ///< how many times ServerAccepting answers false before it answers true
    int pings = 0;
    int pingsBeforeCountQav = -1;
    // Answers false for the first refusedPings calls. With refusedPings 2, calls 1 and 2 answer
    // false and call 3 answers true.
    bool ServerAccepting() override { return ++pings > refusedPings; }
    int CountQavDatabases() override {
        call("CountQav");
        // Remembers how many pings came before the first database step, so a test can tell that no
        // ping followed it.
        pingsBeforeCountQav = pings;
        return qavCount;
    }
    void CreateQavDatabase() override { call("CreateQav"); }
    int BuildQavTables(const std::string& script) override {
        call("BuildQavTables");
        // Taken only after call() returns, because call() locks the same non-recursive mutex
        // itself.
        std::lock_guard lock(mutex);
        scripts.push_back(script);
        return failedQavStatements;
    }
    void CreateChuanDatabase() override { call("CreateChuan"); }
    int BuildChuanTables(const std::string& script) override {
        call("BuildChuanTables");
        std::lock_guard lock(mutex);
        scripts.push_back(script);
        return failedChuanStatements;
    }
    void ConnectChuan() override {
        call("ConnectChuan");
        // Throws only when a test has set an error text; otherwise it just records the call.
        if (!connectChuanError.empty()) throw access::DbError(connectChuanError);
    }
    void ReconnectQav() override { call("ReconnectQav"); }
    TExtractResult ExtractChuan() override {
        call("ExtractChuan");
        return chuanResult;
    }
    TExtractResult ExtractQav() override {
        call("ExtractQav");
        return qavResult;
    }
    void CompareDatabases() override { call("Compare"); }
    std::optional<std::vector<std::string>> UpgradeScriptLines() override {
        call("ScriptLines");
        return scriptLines;
    }
    void AppendKhac(const std::vector<std::string>& lines) override {
        call("AppendKhac");
        khac.insert(khac.end(), lines.begin(), lines.end());
    }
    TUpgradeOutcome ExecuteKhac() override {
        call("ExecuteKhac");
        return outcome;
    }
    int StatementsLeft() override {
        call("StatementsLeft");
        return statementsLeft;
    }
    std::vector<upgrade::DataHazard> DataHazards() override {
        call("DataHazards");
        return hazards;
    }
    void CountRowsBeforeUpgrade() override { call("CountRows"); }
    upgrade::BackupResult BackupQav() override {
        call("BackupQav");
        return backup;
    }
    std::vector<std::string> CheckRowCounts() override {
        call("CheckRowCounts");
        return rowCheck;
    }
};

// The only content of "chuan.sql" in the built payload. The tests expect both table builders to
// receive it unchanged.
inline constexpr const char* kSchemaText = "CREATE TABLE khach_hang(id int);\n";

/// A payload as the build makes it, with the built-in passwords. `skip` leaves entries out.
/// Flips a byte in the middle of the enciphered data of the entry `name` of the zip archive
/// `bytes` (a CRC or data error when it is read); `work` holds a scratch copy.
inline void damageEntry(std::vector<unsigned char>& bytes, const fs::path& work, const std::string& name) {
    const fs::path copy = work / "damaged.zip";
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    archive::ZipArchive zip;
    zip.FileName = copy.string();
    zip.OpenArchive();
    const auto& entries = zip.Entries();
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    if (entry == entries.end()) throw std::runtime_error("no entry " + name);
    const std::size_t header = entry->localHeaderOffset;
    // Reads a little-endian 16-bit value from two bytes of the archive in memory.
    const auto le16 = [&bytes](std::size_t at) {
        return static_cast<std::size_t>(bytes[at]) | static_cast<std::size_t>(bytes[at + 1]) << 8;
    };
    const std::size_t data = header + 30 + le16(header + 26) + le16(header + 28);
    bytes[data + 12 + (entry->compressedSize - 12) / 2] ^= 0xFF; // past the 12-byte cipher header
    zip.CloseArchive();
    fs::remove(copy);
}

/// A file name of the installation as the payload archive holds it ('/' between folders).
inline std::string archiveName(std::string name) {
    // Turns every backslash into '/', so "a\\b" becomes "a/b".
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

inline std::vector<unsigned char> makePayload(const fs::path& work, const std::vector<std::string>& skip = {},
                                              const std::string& innerPassword = "%)pLw52730#=?Gyv+-QRb",
                                              const std::string& schema = kSchemaText) {
    auto skipped = [&](const std::string& n) { return std::find(skip.begin(), skip.end(), n) != skip.end(); };
    const fs::path inner = work / "chuan12.ZIP";
    {
        archive::ZipWriter w(inner, {innerPassword, 6, true});
        w.addBuffer("chuan.sql", schema);
        w.close();
    }
    // Each file is closed before it is removed: Windows refuses to remove an open file.
    std::stringstream innerBytes;
    {
        std::ifstream innerIn(inner, std::ios::binary);
        innerBytes << innerIn.rdbuf();
    }
    const fs::path outer = work / "payload.zip";
    {
        archive::ZipWriter w(outer, {"71x3Q#w!Rt9;zMo5", 6, true});
        const TInstallSettings defaults = DefaultInstallSettings();
        const auto& names = defaults.names;
        for (const auto& program : {names.initdb, names.pgCtl, names.appExe, names.serverExe}) {
            const std::string n = archiveName(program);
            // Each program is a short shell script with mode 0755.
            if (!skipped(n)) w.addBuffer(n, "#!/bin/sh\n", 0755);
        }
        if (!skipped("chuan12.ZIP")) w.addBuffer("chuan12.ZIP", innerBytes.str());
        w.close();
    }
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(outer, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(inner);
    fs::remove(outer);
    return bytes;
}

/// The run lock of another installer, or none.
class FakeRunLock : public IRunLock {
public:
    bool heldElsewhere = false;
    std::vector<std::string> calls;
    bool TryAcquire(const std::string& tempFolder) override {
        calls.push_back("acquire " + tempFolder);
        return !heldElsewhere;
    }
    void Release() override { calls.push_back("release"); }
};

/// One installer with every fake, in a private folder.
struct Rig {
    qav::test::TempFolder temp;
    Recorder recorder;
    FakeView view{recorder};
    FakeResources resources;
    FakeCommandRunner commands;
    FakeProcesses processes;
    FakeShell shell{temp.path()};
    FakeVersion version;
    FakeCluster cluster;
    ServiceBoard services;
    FakeDatabase database;
    FakeRunLock runLock;
    TInstallSettings settings = DefaultInstallSettings();
    std::string serviceName = "postgresql-x64-17";

    Rig() {
        // The folder is typed with two blanks on each side and has a non-ASCII name; installDir()
        // gives the trimmed form the install should use.
        settings.installDir = "  " + PathToUtf8(temp.path() / Utf8Path("Thư mục cài đặt")) + "  ";
        settings.khacSqlPath = PathToUtf8(temp.path() / "khac.sql");
        resources.payload = makePayload(temp.path());
        // The registration makes the service appear stopped; the start command starts it.
        commands.onRun = [this](const std::string& command, const LineCallback& onLine) {
            // The output line carries the command up to its first space, so "register
            // postgresql-x64-17 5433" gives "output of register". A command without a space is
            // used whole.
            if (onLine) onLine("output of " + command.substr(0, command.find(' ')));
            if (command.starts_with("register ")) services.set(serviceName, services::svc::kStateStopped);
            if (command.starts_with("start ")) services.set(serviceName, services::svc::kStateRunning);
        };
    }

    // The trimmed install folder, ending with the path delimiter.
    std::string installDir() const {
        return PathToUtf8(temp.path() / Utf8Path("Thư mục cài đặt")) + kPathDelim;
    }
    // Joins the text of every file in bin/LOG in directory order. It returns an empty string if
    // the folder was never created.
    std::string logText() const {
        std::string all;
        const fs::path folder = temp.path() / "bin" / "LOG";
        if (!fs::exists(folder)) return all;
        for (const auto& f : fs::directory_iterator(folder)) {
            std::ifstream in(f.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        return all;
    }

    TInstallerInterfaces interfaces() {
        TInstallerInterfaces i;
        i.view = &view;
        i.resources = &resources;
        i.commands = &commands;
        i.processes = &processes;
        i.shell = &shell;
        i.version = &version;
        i.cluster = &cluster;
        // Each call gives a new control, but every control shares the one board.
        i.serviceControl = [this] { return std::make_shared<FakeServiceControl>(services); };
        i.database = &database;
        i.runLock = &runLock;
        // The int argument is ignored, and every window records into the same Recorder.
        i.waitWindows = [this](int) { return std::make_unique<FakeWaitWindow>(recorder); };
        return i;
    }

    TInstallEnd run() {
        const TInstallEnd end = runInstaller(settings, interfaces());
        // Turns the file log off after each run, whatever the run returned.
        DisableFileLog();
        return end;
    }
};

} // namespace qav::installer::test
