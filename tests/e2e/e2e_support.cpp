/*
 * Runs installer programs as child processes and captures their combined output under a timeout,
 * connects to the installed server as the superuser through libpq, and fingerprints table contents
 * so that tests can compare data before and after a run. A Workspace builds the folder, and
 * runSetup hands the installer's command line to runCapture. Db wraps one connection and is used
 * by userColumns, commonColumns and digest, usually in that order: list columns, intersect them,
 * then digest. The service name from the default install settings ties the workspace teardown and
 * cleanupRecorded to the same registry record. The file named by kStateFileEnv collects workspace
 * roots for a later clean-up run.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "installer/install_settings.h"
#include "platform/posix/svc/pg_service.h"
#include "platform/posix/svc/service_registry.h"

namespace fs = std::filesystem;

namespace qav::e2e {

namespace {

// Owns one end of a pipe.
struct Fd {
    // -1 means nothing is owned; runCapture sets it after closing the write end by hand, so the
    // destructor does not close that descriptor a second time.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string serviceName() {
    return installer::DefaultInstallSettings().serviceName;
}

// Takes the defaults with environment overrides applied through ApplyEnvironment, so the tests log
// in with the same password the installer was given.
std::string superuserPassword() {
    installer::TInstallSettings settings = installer::DefaultInstallSettings();
    installer::ApplyEnvironment(settings);
    return settings.superuserPassword.value();
}

// The key and value arrays are null-terminated and kept in step. The final 0 (expand_dbname) makes
// dbname a plain name rather than a connection string. Connection failures are not checked here:
// the caller must test PQstatus and call PQfinish either way.
pg_conn* connect(int port, const std::string& dbname, int timeoutSeconds) {
    const std::string portText = std::to_string(port);
    const std::string password = superuserPassword();
    const std::string timeout = std::to_string(timeoutSeconds);
    const char* keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    const char* values[] = {"127.0.0.1",    portText.c_str(), "postgres", password.c_str(),
                            dbname.c_str(), timeout.c_str(),  nullptr};
    return PQconnectdbParams(keys, values, 0);
}

// Doubles embedded double quotes, e.g. a"b becomes "a""b".
std::string quoteIdent(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Doubles embedded single quotes, e.g. O'Neil becomes 'O''Neil'.
std::string literal(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Frees the result on every path out of exec and rows, including the throws.
struct Result {
    PGresult* res;
    ~Result() { PQclear(res); }
};

} // namespace

std::vector<std::string> RunResult::lines() const {
    std::vector<std::string> out;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // A trailing CR is dropped so that output with CRLF line ends still matches whole lines; a
        // final line without a newline is kept.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

bool RunResult::hasLine(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

bool RunResult::mentions(const std::string& text) const {
    return output.find(text) != std::string::npos;
}

// For example "exit -1, signal 9" or "exit 3, timed out", followed by the captured output.
std::string RunResult::describe() const {
    return "exit " + std::to_string(exitCode) + (signal ? ", signal " + std::to_string(signal) : "") +
           (timedOut ? ", timed out" : "") + "\n--- output ---\n" + output;
}

RunResult runCapture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                     const fs::path& folder, std::chrono::seconds timeout) {
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 gives the copies on 1 and 2
    // a clear close-on-exec flag, so only those survive exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Fd readEnd{pipeFds[0]};
    Fd writeEnd{pipeFds[1]};

    // execv needs mutable char pointers, and the copy keeps them alive until the fork.
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const std::string dir = folder.string();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child leads its own process group, so the timeout's kill(-pid) also reaches servers it
    // started. Standard input is /dev/null, so a prompt reads end of file instead of blocking.
    if (pid == 0) {
        ::setpgid(0, 0);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        // 126 means chdir failed and 127 means exec failed; the parent reports them as ordinary
        // exit codes.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(cargs[0], cargs.data());
        ::_exit(127);
    }
    ::close(writeEnd.fd);
    // Once the parent's write end is closed, a read of 0 means every remaining writer has closed
    // its copy.
    writeEnd.fd = -1;

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool ended = false;
    char buffer[4096];
    while (true) {
        pollfd p{readEnd.fd, POLLIN, 0};
        // The 100 ms poll lets the loop check waitpid and the deadline even while no output
        // arrives.
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0) {
            const ssize_t n = ::read(readEnd.fd, buffer, sizeof buffer);
            if (n > 0) {
                result.output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 && ended) break; // every writer is gone
        }
        // After the child is reaped, whatever is buffered is read without blocking, and the loop
        // stops without waiting for end of file.
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            // What is left in the pipe; a server started by the program may keep it open.
            ::fcntl(readEnd.fd, F_SETFL, O_NONBLOCK);
            ssize_t n;
            while ((n = ::read(readEnd.fd, buffer, sizeof buffer)) > 0)
                result.output.append(buffer, static_cast<std::size_t>(n));
            break;
        }
        // The deadline is checked only on a poll that timed out, so steady output postpones it.
        if (ready == 0 && std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ended = true;
            break;
        }
    }
    // A timed-out run keeps exitCode -1 and signal 0.
    if (result.timedOut) return result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

Db::Db(int port, const std::string& dbname) : m_conn(connect(port, dbname, 10)) {
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message is copied before PQfinish because it belongs to the connection being freed.
        const std::string message = PQerrorMessage(m_conn);
        PQfinish(m_conn);
        throw std::runtime_error("cannot connect to " + dbname + ": " + message);
    }
    // UTF8 lets Vietnamese table, column and text values round-trip as bytes.
    PQsetClientEncoding(m_conn, "UTF8");
}

Db::~Db() {
    PQfinish(m_conn);
}

// With several statements, PQexec reports the status of the last one. The SQL quoted in the error
// is cut to 200 characters after the server's message, which ends with its own newline.
void Db::exec(const std::string& sql) const {
    Result r{PQexec(m_conn, sql.c_str())};
    const auto status = PQresultStatus(r.res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string(PQerrorMessage(m_conn)) + "in: " + sql.substr(0, 200));
}

// Only a tuple-returning statement is accepted; a plain command throws here. libpq returns NULL
// values as empty strings.
std::vector<std::vector<std::string>> Db::rows(const std::string& sql) const {
    Result r{PQexec(m_conn, sql.c_str())};
    if (PQresultStatus(r.res) != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string(PQerrorMessage(m_conn)) + "in: " + sql.substr(0, 200));
    std::vector<std::vector<std::string>> out;
    for (int row = 0; row < PQntuples(r.res); ++row) {
        std::vector<std::string> values;
        for (int col = 0; col < PQnfields(r.res); ++col)
            values.emplace_back(PQgetvalue(r.res, row, col));
        out.push_back(std::move(values));
    }
    return out;
}

std::string Db::scalar(const std::string& sql) const {
    const auto all = rows(sql);
    return all.empty() || all[0].empty() ? std::string() : all[0][0];
}

// Uses a 5 second timeout, and does not throw on failure.
bool serverAnswers(int port) {
    pg_conn* conn = connect(port, "postgres", 5);
    const bool ok = PQstatus(conn) == CONNECTION_OK;
    PQfinish(conn);
    return ok;
}

// Lists ordinary tables (relkind r) outside the system and TOAST schemas, keyed "schema.table"
// such as "public.chung_tu", with live columns in attnum order.
Columns userColumns(const Db& db) {
    Columns out;
    for (const auto& r : db.rows(R"sql(
            SELECT n.nspname || '.' || c.relname, a.attname
              FROM pg_attribute a
              JOIN pg_class c ON c.oid = a.attrelid
              JOIN pg_namespace n ON n.oid = c.relnamespace
             WHERE c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped
               AND n.nspname NOT IN ('pg_catalog', 'information_schema')
               AND n.nspname NOT LIKE 'pg_toast%'
             ORDER BY 1, a.attnum)sql"))
        out[r[0]].push_back(r[1]);
    return out;
}

std::map<std::string, TableDigest> digest(const Db& db, const Columns& columns) {
    std::map<std::string, TableDigest> out;
    for (const auto& [table, cols] : columns) {
        // The split is at the first dot: "public.chung_tu" gives schema public and name chung_tu.
        const auto dot = table.find('.');
        const std::string schema = table.substr(0, dot), name = table.substr(dot + 1);
        // Columns of a numeric type (or a domain over one) are compared by value: numeric(15,2)
        // and numeric(18,4) holding the same amount give the same text.
        std::set<std::string> numeric;
        // The name is quoted as an identifier, then as a literal, and cast to regclass, so
        // mixed-case names resolve. Domains over numeric are matched through typbasetype.
        for (const auto& r :
             db.rows("SELECT a.attname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                     "WHERE a.attrelid = (" +
                     literal(quoteIdent(schema) + "." + quoteIdent(name)) +
                     ")::regclass AND a.attnum > 0 AND 'numeric'::regtype IN (t.oid, t.typbasetype)"))
            numeric.insert(r[0]);
        std::string values;
        for (const auto& col : cols) {
            if (!values.empty()) values += ", ";
            // trim_scale drops trailing zeros, so 12.50 and 12.5000 both give 12.5.
            const std::string text = numeric.count(col) ? "trim_scale(t." + quoteIdent(col) + ")::text"
                                                        : "t." + quoteIdent(col) + "::text";
            // NULL becomes \N so that it differs from an empty string; concat_ws then joins the
            // values with '|'.
            values += "coalesce(" + text + ", '\\N')";
        }
        // Rows are sorted before aggregation, so physical row order does not change the MD5. An
        // empty table gives count 0 and md5 "" through the outer coalesce.
        const auto r =
            db.rows("SELECT count(*), coalesce(md5(string_agg(x, E'\\n' ORDER BY x)), '') FROM (SELECT "
                    "concat_ws('|', " +
                    values + ") AS x FROM " + quoteIdent(schema) + "." + quoteIdent(name) + " t) s");
        out[table] = TableDigest{std::stol(r[0][0]), r[0][1]};
    }
    return out;
}

// Keeps a's column order. Tables missing from b are dropped, and so are tables whose columns share
// nothing with b.
Columns commonColumns(const Columns& a, const Columns& b) {
    Columns out;
    for (const auto& [table, cols] : a) {
        const auto other = b.find(table);
        if (other == b.end()) continue;
        for (const auto& c : cols)
            if (std::find(other->second.begin(), other->second.end(), c) != other->second.end())
                out[table].push_back(c);
    }
    return out;
}

Workspace::Workspace(const fs::path& setupExe, const fs::path& parent) {
    const fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
    fs::create_directories(base);
    // mkdtemp replaces the six Xs in place, hence the mutable string.
    std::string tmpl = (base / "qav-e2e-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + base.string());
    m_root = tmpl;
    // The database server's account must reach the install folder.
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(servicesDir());
    fs::create_directories(desktopDir());
    fs::create_directories(tempDir());
    fs::copy_file(setupExe, this->setupExe());
    // The installer runs the service tool that lies beside it.
    if (const fs::path svc = setupExe.parent_path() / "qav-svc"; fs::exists(svc))
        fs::copy_file(svc, m_root / "qav-svc");
    // The root is appended before any install runs, so cleanupRecorded can find it even if this
    // process crashes.
    if (const char* state = std::getenv(kStateFileEnv); state && *state)
        std::ofstream(state, std::ios::app) << m_root.string() << "\n";
}

Workspace::~Workspace() {
    // The server is stopped before its folder is deleted. Removal errors are swallowed through the
    // error_code.
    removeService();
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

// Named by the current local date in year_month_day form, read at each call.
fs::path Workspace::logFile() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y_%m_%d", &local);
    return m_root / "LOG" / ("qav-setup." + std::string(date) + ".log");
}

RunResult Workspace::runSetup(const std::vector<std::string>& extra,
                              const std::map<std::string, std::string>& env) const {
    // The caller's extra options come after the fixed ones.
    std::vector<std::string> argv{setupExe().string(),  "--dir", installDir().string(), "--port",
                                  std::to_string(port), "--yes"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::map<std::string, std::string> all{{platform::kServicesDirEnv, servicesDir().string()},
                                           {"XDG_DESKTOP_DIR", desktopDir().string()},
                                           {"TMPDIR", tempDir().string()}};
    // Caller values replace the workspace's own. The program runs in m_root, which is where
    // khac.sql is written, with a 600 second limit.
    for (const auto& [k, v] : env)
        all[k] = v;
    return runCapture(argv, all, m_root, std::chrono::seconds(600));
}

std::string Workspace::serviceState() const {
    const platform::ServiceRegistry registry(servicesDir().string());
    const auto record = registry.find(serviceName());
    if (!record) return {};
    switch (platform::pgServerState(*record)) {
    case platform::PgServerState::Stopped:
        return "Stopped";
    case platform::PgServerState::Starting:
        return "Start Pending";
    case platform::PgServerState::Running:
        return "Started";
    case platform::PgServerState::Stopping:
        return "Stop Pending";
    }
    // Reached only for a state outside the four enumerators.
    return "Unknown";
}

void Workspace::removeService() const noexcept {
    try {
        const platform::ServiceRegistry registry(servicesDir().string());
        const auto record = registry.find(serviceName());
        if (!record) return;
        if (platform::pgServerState(*record) != platform::PgServerState::Stopped) platform::pgStop(*record);
        registry.remove(serviceName());
    } catch (const std::exception&) {
        // Cleaning up: the folder goes anyway; a server that would not stop is left to the
        // caller's safety net.
    }
}

// Each line names a workspace root, and blank or missing roots are skipped. A failure on one root
// sets the result to 1 without stopping the rest. The registry path matches
// Workspace::servicesDir, and the state file is removed at the end in every case.
int cleanupRecorded(const fs::path& stateFile) {
    int rc = 0;
    std::istringstream in(readText(stateFile));
    std::string root;
    while (std::getline(in, root)) {
        if (root.empty() || !fs::exists(root)) continue;
        try {
            const platform::ServiceRegistry registry((fs::path(root) / "services").string());
            if (const auto record = registry.find(serviceName())) {
                if (platform::pgServerState(*record) != platform::PgServerState::Stopped)
                    platform::pgStop(*record);
                registry.remove(serviceName());
            }
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "%s: %s\n", root.c_str(), ex.what());
            rc = 1;
        }
        std::error_code ec;
        fs::remove_all(root, ec);
        if (ec) rc = 1;
    }
    std::error_code ec;
    fs::remove(stateFile, ec);
    return rc;
}

// A file that cannot be opened gives an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace qav::e2e
