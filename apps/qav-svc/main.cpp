// qav-svc: the POSIX service registry's command line, the counterpart of "pg_ctl register" and
// "net start" on Windows.
//   qav-svc register -N NAME -D DATADIR [-o OPTIONS] [--pgctl PATH] [-U ACCOUNT]
//   qav-svc start NAME | stop NAME | status NAME | unregister NAME | list
// The registry folder is QAV_SERVICES_DIR when set, else /var/lib/qav-services as root or
// ~/.local/state/qav-services.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/command_line/command_line.h"
#include "platform/posix/svc/pg_service.h"
#include "platform/posix/svc/service_account.h"
#include "platform/posix/svc/service_registry.h"

namespace fs = std::filesystem;
using namespace qav::platform;

namespace {

// Exit code for any exception caught in main and for a list that reported problems.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotRunning = 3; // as "pg_ctl status"

// Prints both command forms to stderr and returns kExitUsage, so callers can end with "return
// usage();".
int usage() {
    std::cerr << "usage: qav-svc register -N NAME -D DATADIR [-o OPTIONS] [--pgctl PATH] [-U ACCOUNT]\n"
                 "       qav-svc start NAME | stop NAME | status NAME | unregister NAME | list\n";
    return kExitUsage;
}

// Maps a server state to the text printed by status and list; a value outside the four cases
// yields an empty string.
std::string stateText(PgServerState state) {
    switch (state) {
    case PgServerState::Stopped:
        return "Stopped";
    case PgServerState::Starting:
        return "Start Pending";
    case PgServerState::Running:
        return "Started";
    case PgServerState::Stopping:
        return "Stop Pending";
    }
    return {};
}

// pg_ctl from PATH, made absolute.
std::string findPgCtl() {
    // An unset PATH falls back to "/usr/bin:/bin"; the ":"-separated elements are tried in order
    // and the first executable pg_ctl wins.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // "<=" lets the segment after the last ":" be tried. With "/opt/pg/bin:", start reaches
    // dirs.size() and yields an empty segment, and the next step ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "pg_ctl";
        // An empty element, as in "a::b", gives the bare "pg_ctl", whose parent is empty, so the
        // current folder is never searched.
        if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0)
            return fs::absolute(candidate).lexically_normal().string();
        start = end + 1;
    }
    return {};
}

// Returns a copy of the registered record or throws runtime_error, which main reports with exit
// code 1.
ServiceRecord requireRecord(const ServiceRegistry& registry, const std::string& name) {
    const auto record = registry.find(name);
    if (!record) throw std::runtime_error("The service " + name + " is not registered");
    return *record;
}

int doRegister(const std::vector<std::string>& args) {
    static constexpr qav::apps::OptionSpec kOptions[] = {
        {.name = "-N", .required = true},
        {.name = "-D", .required = true},
        {.name = "-o"},
        {.name = "--pgctl"},
        {.name = "-U"},
    };
    std::string error;
    const auto values = qav::apps::ParseOptions(args, kOptions, error);
    // When ParseOptions returns no map, its error text is printed before the usage; an empty -N or
    // -D goes straight to the usage.
    if (!values || values->at("-N").empty() || values->at("-D").empty()) {
        if (!values) std::cerr << "qav-svc: " << error << "\n";
        return usage();
    }
    // Yields the option's value, or an empty string when it was not given, so optional options
    // need no separate check.
    const auto value = [&](std::string_view name) {
        const auto found = values->find(name);
        return found != values->end() ? found->second : std::string();
    };
    ServiceRecord record;
    record.name = value("-N");
    // Relative paths are resolved against the current folder at registration time, so the stored
    // record holds absolute paths.
    record.dataDir = fs::absolute(value("-D")).lexically_normal().string();
    record.options = value("-o");
    if (values->count("--pgctl")) record.pgCtl = fs::absolute(value("--pgctl")).lexically_normal().string();
    const std::string account = value("-U");
    // Tracked apart from the value, so an explicit empty "-U" still counts as given and is
    // rejected below, both as root and otherwise.
    const bool accountGiven = values->count("-U") > 0;
    // lexically_normal keeps a trailing separator, so "/srv/data/" is cut here to "/srv/data",
    // while a bare "/" is kept.
    if (record.dataDir.size() > 1 && record.dataDir.back() == '/') record.dataDir.pop_back();
    // PATH is searched only when --pgctl was absent; either path must then pass the executable
    // check below.
    if (record.pgCtl.empty()) record.pgCtl = findPgCtl();
    if (record.pgCtl.empty()) throw std::runtime_error("pg_ctl not found in PATH; give it with --pgctl");
    if (access(record.pgCtl.c_str(), X_OK) != 0) throw std::runtime_error("Cannot run " + record.pgCtl);
    // As root, -U or else ensureServiceAccount() names the account; a non-root caller registers a
    // record with an empty account.
    if (geteuid() == 0) {
        // PostgreSQL refuses root: the server runs under the service account.
        record.account = accountGiven ? account : ensureServiceAccount();
        if (record.account.empty() || record.account == "root")
            throw std::runtime_error("As root the service needs an unprivileged account (-U)");
    } else if (accountGiven) {
        throw std::runtime_error("Only root can register a service for another account");
    }
    // The registry is opened only after every check has passed.
    ServiceRegistry registry;
    registry.add(record);
    std::cout << "Service " << record.name << " registered.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Fewer than two arguments means there is no command word.
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        // register is handled before main opens the registry; doRegister opens its own.
        if (command == "register") return doRegister(args);
        ServiceRegistry registry;
        // "list" with arguments falls through to the checks below and ends in the usage.
        if (command == "list" && args.empty()) {
            std::vector<std::string> problems;
            // Records that could be read are printed even when others produced problem texts; any
            // problem turns the exit code into 1.
            for (const auto& r : registry.list(&problems))
                std::cout << r.name << "\t" << stateText(pgServerState(r)) << "\t" << r.dataDir << "\n";
            for (const auto& p : problems)
                std::cerr << "qav-svc: " << p << "\n";
            return problems.empty() ? 0 : kExitFailure;
        }
        // Every remaining command takes exactly one name.
        if (args.size() != 1) return usage();
        const std::string& name = args[0];
        if (command == "unregister") {
            const ServiceRecord record = requireRecord(registry, name);
            // Unregistering refuses every state but Stopped, including Start Pending and Stop
            // Pending.
            if (pgServerState(record) != PgServerState::Stopped)
                throw std::runtime_error("The service " + name + " is running; stop it first");
            registry.remove(name);
            std::cout << "Service " << name << " unregistered.\n";
            return 0;
        }
        const ServiceRecord record = requireRecord(registry, name);
        if (command == "status") {
            const PgServerState state = pgServerState(record);
            std::cout << name << ": " << stateText(state) << "\n";
            // Start Pending and Stop Pending also give 3, so only a running server reports
            // success.
            return state == PgServerState::Running ? 0 : kExitNotRunning;
        }
        if (command == "start") {
            if (pgServerState(record) != PgServerState::Stopped)
                throw std::runtime_error("The service " + name + " has already been started");
            // Flushed so the first line is out before pgStart runs.
            std::cout << "The service " << name << " is starting.\n" << std::flush;
            pgStart(record);
            std::cout << "The service " << name << " was started successfully.\n";
            return 0;
        }
        if (command == "stop") {
            // Only a fully stopped server is refused, so a server in Start Pending or Stop Pending
            // can still be stopped.
            if (pgServerState(record) == PgServerState::Stopped)
                throw std::runtime_error("The service " + name + " is not started");
            pgStop(record);
            std::cout << "The service " << name << " was stopped successfully.\n";
            return 0;
        }
    } catch (const std::exception& ex) {
        // Exceptions from any command, including the registry and pg_ctl helpers, end here with
        // exit code 1.
        std::cerr << "qav-svc: " << ex.what() << "\n";
        return kExitFailure;
    }
    // An unknown command with one argument arrives here after the name was looked up, so an
    // unregistered name reports that error instead of the usage.
    return usage();
}
