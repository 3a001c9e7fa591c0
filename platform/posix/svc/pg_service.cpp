/*
 * Drives a registered PostgreSQL server through pg_ctl and reads its state from the data folder's
 * postmaster.pid. Every pg_ctl call goes through runPgCtl. When the process is root, runPgCtl
 * switches to the record's account, creating the installer's own account when that is the one
 * named, and refuses a target with uid 0. pgServerState trusts the pid file's own lines and asks
 * "pg_ctl status" only when the file exists but cannot be opened. pgStartCommandLine builds the
 * same start arguments that pgStart passes, quoted as one string.
 */
#include "platform/posix/svc/pg_service.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/posix/svc/run_program.h"
#include "platform/posix/svc/service_account.h"

namespace qav::platform {
namespace {

// The account to run pg_ctl under: the record's when running as root (never root itself),
// nothing (the current account) otherwise.
std::optional<AccountIds> runAsFor(const ServiceRecord& record) {
    // Without root no account switch is possible, so pg_ctl runs as the caller.
    if (geteuid() != 0) return std::nullopt;
    if (record.account.empty())
        throw std::runtime_error("Service " + record.name + " has no account to run under");
    // Only kServiceAccount is created on demand; any other account must already exist.
    if (record.account == kServiceAccount) ensureServiceAccount(record.account);
    auto ids = lookupAccount(record.account);
    if (!ids) throw std::runtime_error("The account " + record.account + " does not exist");
    if (ids->uid == 0)
        throw std::runtime_error("PostgreSQL cannot run as root; give the service another account");
    return ids;
}

ProgramResult runPgCtl(const ServiceRecord& record, std::vector<std::string> args) {
    args.insert(args.begin(), record.pgCtl);
    const auto runAs = runAsFor(record);
    // runAs lives until runProgram returns, so the pointer into it stays valid for the whole run.
    return runProgram(args, runAs ? &*runAs : nullptr);
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Whether process @p pid exists and runs a postgres program (a stale postmaster.pid may name a
// pid that another program has now).
bool isPostgresProcess(pid_t pid) {
    if (pid <= 0) return false;
    // EPERM means the process exists but belongs to another account, so it still counts as alive.
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    if (!cmdline) return true; // no /proc: trust the signal test
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    const auto slash = argv0.rfind('/');
    const std::string base = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    // Tests the base name's start, so "/usr/lib/postgresql/bin/postgres" gives "postgres" and
    // matches.
    return base.rfind("postgres", 0) == 0;
}

} // namespace

PgServerState pgServerState(const ServiceRecord& record) {
    const std::string pidPath = record.dataDir + "/postmaster.pid";
    struct stat st {};
    // Only a missing file means stopped; other stat failures, such as EACCES, fall through to the
    // open attempt.
    if (::stat(pidPath.c_str(), &st) != 0 && errno == ENOENT) return PgServerState::Stopped;
    std::ifstream pidFile(pidPath);
    if (!pidFile) {
        // Not readable by us (another account's data folder): ask pg_ctl as that account.
        try {
            const ProgramResult r = runPgCtl(record, {"status", "-D", record.dataDir});
            return r.exitCode == 0 ? PgServerState::Running : PgServerState::Stopped;
        } catch (const std::exception&) {
            // A failed account check or a pg_ctl that cannot be started is reported as stopped
            // rather than thrown.
            return PgServerState::Stopped;
        }
    }
    std::vector<std::string> lines;
    std::string line;
    // Reads at most eight lines; the eighth holds the server's status word.
    while (lines.size() < 8 && std::getline(pidFile, line))
        lines.push_back(line);
    if (lines.empty()) return PgServerState::Starting; // being written by a starting server
    pid_t pid = 0;
    try {
        // The first line is the postmaster's pid; text that is not a number means no live server.
        pid = static_cast<pid_t>(std::stol(lines[0]));
    } catch (const std::exception&) {
        return PgServerState::Stopped;
    }
    if (!isPostgresProcess(pid)) return PgServerState::Stopped;
    // A live process whose file has fewer than eight lines has not yet written its status.
    if (lines.size() < 8) return PgServerState::Starting;
    const std::string status = trimmed(lines[7]);
    if (status == "stopping") return PgServerState::Stopping;
    if (status == "starting") return PgServerState::Starting;
    // Any other word, such as "ready" or "standby", counts as running.
    return PgServerState::Running;
}

void pgStart(const ServiceRecord& record) {
    std::vector<std::string> args = {"start", "-w", "-D", record.dataDir};
    if (!record.options.empty()) {
        args.push_back("-o");
        args.push_back(record.options);
    }
    args.push_back("-l");
    args.push_back(record.dataDir + "/server.log");
    const ProgramResult r = runPgCtl(record, args);
    if (r.exitCode != 0)
        throw std::runtime_error("The service " + record.name + " did not start (pg_ctl exit code " +
                                 std::to_string(r.exitCode) + "): " + trimmed(r.output) + "; see " +
                                 record.dataDir + "/server.log");
}

void pgStop(const ServiceRecord& record) {
    const ProgramResult r = runPgCtl(record, {"stop", "-D", record.dataDir, "-m", "fast", "-w"});
    if (r.exitCode != 0)
        throw std::runtime_error("The service " + record.name + " did not stop (pg_ctl exit code " +
                                 std::to_string(r.exitCode) + "): " + trimmed(r.output));
}

std::string pgStartCommandLine(const ServiceRecord& record) {
    std::string cmd = "\"" + record.pgCtl + "\" start -w -D \"" + record.dataDir + "\"";
    if (!record.options.empty()) cmd += " -o \"" + record.options + "\"";
    cmd += " -l \"" + record.dataDir + "/server.log\"";
    return cmd;
}

} // namespace qav::platform
