// Starting and stopping the test cluster: POSIX only (the Windows tests use the cluster that the
// native build's qav-test-pg starts).
#include "tests/support/pg_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qav::test {
namespace {

// Servers run under this account when the tests run as root, because PostgreSQL's server programs
// refuse to run as root.
constexpr const char* kServiceAccount = "qavpg";

// Each random_device draw contributes its low 8 bits as two hex digits. For example, 16 bytes give
// a 32-character string.
std::string randomHex(std::size_t bytes) {
    std::random_device rd;
    std::string out;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = rd() & 0xFFu;
        out += kDigits[b >> 4];
        out += kDigits[b & 0xFu];
    }
    return out;
}

// An empty account means the current user keeps ownership, so nothing is changed.
void chownTo(const std::string& path, const std::string& account) {
    if (account.empty()) return;
    const passwd* pw = getpwnam(account.c_str());
    if (!pw || chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("cannot give " + path + " to " + account);
}

// The 0600 mode only applies when the file is created. A short write counts as a failure, and the
// descriptor is closed either way.
void writePrivateFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    const auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) throw std::runtime_error("cannot write " + path);
}

} // namespace

int runProgram(const std::vector<std::string>& argv, const std::string& runAs, const std::string& logFile) {
    std::vector<std::string> full;
    // runuser switches the account before running the program. This only works when the caller is
    // root.
    if (!runAs.empty()) full = {"runuser", "-u", runAs, "--"};
    full.insert(full.end(), argv.begin(), argv.end());
    // args points into the strings of full, so full must stay alive until execvp.
    std::vector<char*> args;
    for (auto& a : full)
        args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!logFile.empty()) {
            // Output is appended, so several runs can share one log.
            const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                ::close(fd);
            }
        }
        // stdin comes from /dev/null so the program never waits for terminal input.
        const int nul = ::open("/dev/null", O_RDONLY);
        if (nul >= 0) dup2(nul, 0);
        execvp(args[0], args.data());
        // 127 marks a failed exec. _exit skips the parent's atexit handlers and stdio buffers that
        // the fork copied.
        _exit(127);
    }
    int status = 0;
    // A failed waitpid, for example one interrupted by a signal, is simply retried.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by a signal reports 128 plus the signal number. For example, SIGKILL (9)
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ensureServiceAccount() {
    // Without root, an empty name makes the servers run under the current account.
    if (geteuid() != 0) return {};
    if (!getpwnam(kServiceAccount)) {
        // The exit code of useradd is ignored; the second lookup decides whether the account
        // exists.
        runProgram({"useradd", "--system", "--user-group", "--no-create-home", "--shell", "/usr/sbin/nologin",
                    kServiceAccount});
        if (!getpwnam(kServiceAccount)) throw std::runtime_error("cannot create account qavpg");
    }
    return kServiceAccount;
}

// Binding to port 0 lets the kernel choose. The socket is closed before returning, so the port can
// be taken again, which is why startCluster retries.
int freeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

ClusterInfo startCluster(const std::string& stateDir, const std::string& pgDir) {
    fs::create_directories(stateDir);
    // A cluster recorded by an earlier run is stopped and its folder removed first.
    if (fs::exists(fs::path(stateDir) / "cluster")) stopCluster(stateDir);

    ClusterInfo info;
    info.host = "127.0.0.1";
    info.user = "postgres";
    info.password = randomHex(16);
    info.binDir = fs::canonical(fs::path(pgDir) / "bin").string();
    info.runAs = ensureServiceAccount();

    // The data folder lives under /tmp so that the unprivileged account can reach it.
    std::string tmpl = (fs::temp_directory_path() / "qav-test-pg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in tmpl itself, so tmpl then holds the real folder name.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    const std::string root = tmpl;
    // The root is handed to the service account so that initdb, running as that account, can
    // create the data folder inside it.
    chownTo(root, info.runAs);
    info.dataDir = root + "/data";
    const std::string pwFile = root + "/pw";
    writePrivateFile(pwFile, info.password + "\n");
    chownTo(pwFile, info.runAs);
    const std::string log = stateDir + "/initdb.log";

    const int rc =
        runProgram({info.binDir + "/initdb", "-D", info.dataDir, "-U", info.user, "-A", "scram-sha-256",
                    "--pwfile=" + pwFile, "-E", "UTF8", "--no-locale", "--no-sync"},
                   info.runAs, log);
    // The password file is removed whether initdb succeeded or not.
    fs::remove(pwFile);
    if (rc != 0) throw std::runtime_error("initdb failed, see " + log);

    // Up to three attempts, each on a new port, because a port found free can be taken before the
    // server binds it.
    for (int attempt = 0;; ++attempt) {
        info.port = freeTcpPort();
        {
            // The file is truncated on each attempt so only the current port is set. The socket
            // goes into the private root, and durability is switched off for speed.
            std::ofstream conf(info.dataDir + "/postgresql.auto.conf", std::ios::trunc);
            conf << "listen_addresses = '127.0.0.1'\n"
                 << "port = " << info.port << "\n"
                 << "unix_socket_directories = '" << root << "'\n"
                 << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                 << "max_connections = 100\n";
        }
        // The file was written by this process, so it is handed to the service account afterwards.
        chownTo(info.dataDir + "/postgresql.auto.conf", info.runAs);
        const int started = runProgram({info.binDir + "/pg_ctl", "start", "-w", "-t", "60", "-D",
                                        info.dataDir, "-l", info.dataDir + "/server.log"},
                                       info.runAs, stateDir + "/pg_ctl.log");
        if (started == 0) break;
        // Attempt 2 is the third and last one.
        if (attempt == 2)
            throw std::runtime_error("pg_ctl start failed, see " + info.dataDir + "/server.log");
    }

    // Line order must match what readCluster reads back.
    std::ostringstream os;
    os << info.host << "\n"
       << info.port << "\n"
       << info.user << "\n"
       << info.password << "\n"
       << info.dataDir << "\n"
       << info.binDir << "\n"
       << info.runAs << "\n";
    // Written owner-only because the file holds the password.
    writePrivateFile(stateDir + "/cluster", os.str());
    return info;
}

void stopCluster(const std::string& stateDir) {
    const auto statePath = fs::path(stateDir) / "cluster";
    // Nothing recorded means nothing to stop.
    if (!fs::exists(statePath)) return;
    const ClusterInfo info = readCluster(stateDir);
    runProgram({info.binDir + "/pg_ctl", "stop", "-w", "-m", "fast", "-D", info.dataDir}, info.runAs,
               stateDir + "/pg_ctl.log");
    std::error_code ec;
    // The exit code of pg_ctl stop is ignored, so the mkdtemp root (the parent of data, including
    // server.log) is removed even when the stop fails.
    fs::remove_all(fs::path(info.dataDir).parent_path(), ec);
    fs::remove(statePath, ec);
}

} // namespace qav::test
