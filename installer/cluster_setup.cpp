/*
 * Builds the Windows command lines for the runtime package, initdb, service registration and
 * service start: each runs through cmd.exe /C, every path is quoted by the injected runner, and
 * the whole command gets one more pair of double quotes. It also writes and removes the superuser
 * password file that initdb reads. On POSIX, the path of the living TPasswordFileGuard is kept in
 * a fixed static buffer. A handler installed by InstallPasswordFileSignalCleanup can then unlink
 * the file when a signal ends the process.
 */
#include "installer/cluster_setup.h"

#include "installer/folder_safety.h"

#include <algorithm>
#include <stdexcept>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#endif

#include "installer/folders.h"

namespace qav::installer {

std::string TWin32ClusterSetup::FolderRefusal(const std::string& installDir) {
    return AsciiFolderRefusal(installDir);
}

std::string TWin32ClusterSetup::RuntimeCommand(const TClusterPaths& paths) {
    return "cmd.exe /C \"" + q(paths.runtimeInstaller) + " /quiet /norestart\"";
}

std::string TWin32ClusterSetup::InitdbCommand(const TClusterPaths& paths) {
    // With an empty locale, no option is added; otherwise "--locale=<value>" is quoted as one
    // argument.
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

void WritePasswordFile(IShell& shell, const std::string& path, const std::string& password) {
    // The set is built with an explicit length of 3 so the zero byte is part of it; a plain
    // literal would end at the zero byte and only CR and LF would be searched.
    if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw std::invalid_argument("The database password must be one line of text");
    // An old file is removed first because WriteNewFile creates the new one exclusively.
    RemovePasswordFile(path);
    shell.WriteNewFile(path, password + "\r\n");
}

#ifndef _WIN32
namespace {

/// The guarded password file, for the signal handler: a fixed buffer that it only reads.
std::array<char, 4096> g_guardedPath{};
// The signal handler reads the buffer only while this flag is true, so it never sees a path that
// is half copied.
std::atomic<bool> g_guarded{false};

void removeGuardedFileAndEnd(int signalNumber) {
    // After unlinking, the default action is restored and the same signal is raised again, so the
    // process ends as it would have without the handler.
    if (g_guarded.load()) ::unlink(g_guardedPath.data());
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace
#endif

TPasswordFileGuard::TPasswordFileGuard(std::string path) : m_path(std::move(path)) {
#ifndef _WIN32
    // The path is copied only when it fits in the buffer together with its terminating zero byte.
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
    // The flag is cleared before the removal, so a signal that arrives during or after the removal
    // no longer unlinks this path.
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
    // The error_code overload keeps a missing file or a failed removal from throwing, as noexcept
    // requires.
    std::filesystem::remove(Utf8Path(path), ec);
}

} // namespace qav::installer
