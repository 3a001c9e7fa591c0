#include "installer/cluster_setup.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#endif

#include "installer/folders.h"

namespace qav::installer {

std::string TWin32ClusterSetup::RuntimeCommand(const TClusterPaths& paths) {
    return "cmd.exe /C \"" + q(paths.runtimeInstaller) + " /quiet /norestart\"";
}

std::string TWin32ClusterSetup::InitdbCommand(const TClusterPaths& paths) {
    const std::string locale = paths.initdbLocale.empty() ? "" : " " + q("--locale=" + paths.initdbLocale);
    return "cmd.exe /C \"" + q(paths.initdb) + " -D " + q(paths.dataDir) +
           " -E UTF8 -U postgres -A scram-sha-256 " + q("--pwfile=" + paths.passwordFile) + locale +
           " --no-instructions\"";
}

std::string TWin32ClusterSetup::RegisterServiceCommand(const TClusterPaths& paths,
                                                       const std::string& serviceName, int port) {
    return "cmd.exe /C \"" + q(paths.pgCtl) + " register -N " + q(serviceName) + " -U LocalSystem -D " +
           q(paths.dataDir) + " -o " + q("-p " + std::to_string(port)) + "\"";
}

std::string TWin32ClusterSetup::StartServiceCommand(const std::string& serviceName) {
    return "cmd.exe /C \"net start " + q(serviceName) + "\"";
}

void WritePasswordFile(const std::string& path, const std::string& password) {
    if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw std::invalid_argument("The database password must be one line of text");
    RemovePasswordFile(path);
    const std::string content = password + "\r\n";
#ifdef _WIN32
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(errno, std::generic_category(), "Cannot write " + path);
    out << content;
    out.close();
    if (!out) throw std::system_error(errno, std::generic_category(), "Cannot write " + path);
#else
    // Created here and now, for this owner only: never an existing file or a link planted there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot write " + path);
    std::size_t written = 0;
    int error = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        RemovePasswordFile(path);
        throw std::system_error(error, std::generic_category(), "Cannot write " + path);
    }
#endif
}

#ifndef _WIN32
namespace {

/// The guarded password file, for the signal handler: a fixed buffer that it only reads.
std::array<char, 4096> g_guardedPath{};
std::atomic<bool> g_guarded{false};

void removeGuardedFileAndEnd(int signalNumber) {
    if (g_guarded.load()) ::unlink(g_guardedPath.data());
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace
#endif

TPasswordFileGuard::TPasswordFileGuard(std::string path) : m_path(std::move(path)) {
#ifndef _WIN32
    if (m_path.size() < g_guardedPath.size()) {
        g_guarded = false;
        std::copy(m_path.begin(), m_path.end(), g_guardedPath.begin());
        g_guardedPath[m_path.size()] = '\0';
        g_guarded = true;
    }
#endif
}

TPasswordFileGuard::~TPasswordFileGuard() {
#ifndef _WIN32
    g_guarded = false;
#endif
    RemovePasswordFile(m_path);
}

void InstallPasswordFileSignalCleanup() {
#ifndef _WIN32
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = removeGuardedFileAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
#endif
}

void RemovePasswordFile(const std::string& path) noexcept {
    std::error_code ec;
    std::filesystem::remove(Utf8Path(path), ec);
}

} // namespace qav::installer
