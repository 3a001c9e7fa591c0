#pragma once
// Helpers of the end-to-end tests and of the demo: running the installer program in a work
// folder of its own, reaching the server it installed, and taking that server down again.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace qav::e2e {

/// How a program run ended and what it printed (standard output and error together).
struct RunResult {
    int exitCode = -1; ///< exit status; -1 when it ended by a signal or was stopped
    int signal = 0;    ///< the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string output;

    /// The printed lines, without their line ends.
    std::vector<std::string> lines() const;
    /// True when a line equals @p line exactly.
    bool hasLine(const std::string& line) const;
    /// True when some line contains @p text.
    bool mentions(const std::string& text) const;
    /// How it ended and what it printed, for a failed expectation.
    std::string describe() const;
};

/// Runs @p argv (argv[0] a path) in @p folder with @p env added to this process's environment.
/// Stops it (and its process group) after @p timeout. Reads the output until the program ends,
/// even when a server it started still holds the output open.
RunResult runCapture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                     const std::filesystem::path& folder, std::chrono::seconds timeout);

/// A connection as the database superuser of an installed server (127.0.0.1, the installer's
/// configured superuser password).
class Db {
public:
    Db(int port, const std::string& dbname);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    /// Runs SQL text (one or more statements); throws with the server's message.
    void exec(const std::string& sql) const;
    /// The rows of a query, each value as text ("" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) const;
    /// First value of the first row; empty when there is none.
    std::string scalar(const std::string& sql) const;

private:
    pg_conn* m_conn = nullptr;
};

/// True when a server of the installed cluster accepts connections on @p port.
bool serverAnswers(int port);

/// Per table of @p db (schema.name): the row count and an MD5 of its rows over @p columns
/// (all columns when empty), ordered, numbers compared by value (a wider scale does not count
/// as a change).
struct TableDigest {
    long rows = 0;
    std::string md5;
    bool operator==(const TableDigest&) const = default;
};
using Columns = std::map<std::string, std::vector<std::string>>; ///< table -> column names
Columns userColumns(const Db& db);
std::map<std::string, TableDigest> digest(const Db& db, const Columns& columns);
/// Columns present in both.
Columns commonColumns(const Columns& a, const Columns& b);

/// A work folder for installer runs: the install folder (a name with a blank and Vietnamese
/// letters), a service registry of its own, a desktop, a temporary folder and a copy of the
/// installer program (and of the service tool beside it), so that the log folder "LOG" beside
/// it belongs to this folder alone.
/// The folder can be entered by every account (the database server runs under its own).
class Workspace {
public:
    /// Under @p parent (the system's temporary folder when empty).
    explicit Workspace(const std::filesystem::path& setupExe, const std::filesystem::path& parent = {});
    /// Stops and unregisters the service and removes the folder.
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path installDir() const { return m_root / "Thư mục QAV 12"; }
    std::filesystem::path servicesDir() const { return m_root / "services"; }
    std::filesystem::path desktopDir() const { return m_root / "Desktop"; }
    std::filesystem::path tempDir() const { return m_root / "tmp"; }
    std::filesystem::path setupExe() const { return m_root / "qav-setup"; }
    /// The log file of today's runs.
    std::filesystem::path logFile() const;
    /// "khac.sql", written in the folder the installer runs in.
    std::filesystem::path khacSql() const { return m_root / "khac.sql"; }

    int port = 0;

    /// Runs the installer: --dir, --port, --yes and @p extra options; @p env on top of the
    /// workspace's own variables.
    RunResult runSetup(const std::vector<std::string>& extra = {},
                       const std::map<std::string, std::string>& env = {}) const;

    /// The registered service's state, as "qav-svc status" would say; "" when not registered.
    std::string serviceState() const;
    bool serviceRegistered() const { return !serviceState().empty(); }
    /// Stops the service when it runs and removes its record. Never throws.
    void removeService() const noexcept;

private:
    std::filesystem::path m_root;
};

/// Environment variable naming a file where every workspace records its folder, so that a
/// clean-up run can take down what a crashed run left.
inline constexpr const char* kStateFileEnv = "QAV_E2E_STATE";

/// Stops and unregisters the services of the workspaces recorded in @p stateFile and removes
/// their folders and the file. Returns 0, or 1 when something could not be removed.
int cleanupRecorded(const std::filesystem::path& stateFile);

/// The log file's text, empty when there is none.
std::string readText(const std::filesystem::path& path);

} // namespace qav::e2e
