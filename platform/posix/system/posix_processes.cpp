/*
 * Finds a process by executable file name and kills it by scanning the numeric folders of the proc
 * root. FindProcessByExeName collects the PIDs, sorts them ascending and skips its own. It
 * compares executableName case-insensitively with the file-name part of the wanted path, so the
 * lowest matching PID wins. KillProcessByExeName sends SIGKILL to that PID, then polls hasEnded
 * every 20 ms for up to 5 seconds.
 */
#include "platform/posix/system/posix_processes.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

namespace qav::platform {

namespace {

std::string fileNamePart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool parsePid(const std::string& name, std::uint32_t& pid) {
    // At most nine digits, so the value fits in 32 bits and stoul cannot overflow; PID 0 is
    // refused.
    if (name.empty() || name.size() > 9 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    pid = static_cast<std::uint32_t>(std::stoul(name));
    return pid != 0;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // An unreadable or vanished file gives an empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

constexpr std::chrono::milliseconds kKillWait{5000};
constexpr std::chrono::milliseconds kKillPoll{20};

} // namespace

TPosixProcesses::TPosixProcesses(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

std::string TPosixProcesses::executableName(const std::string& pidFolder) const {
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink(pidFolder + "/exe", ec).string();
    if (!ec && !exe.empty()) {
        // A process whose executable was replaced or removed still runs; its link says so.
        const std::string deleted = " (deleted)";
        // "/opt/app/srv (deleted)" becomes "/opt/app/srv", whose file name "srv" is compared.
        if (exe.size() > deleted.size() &&
            exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        return fileNamePart(exe);
    }
    // Another user's process: its exe link is closed to us, its command line is not.
    const std::string cmdline = readWholeFile(pidFolder + "/cmdline");
    // The command line's first NUL-separated word is argv[0]. Processes with an empty command line
    // give an empty name, which never matches because an empty wanted name is refused.
    return fileNamePart(cmdline.substr(0, cmdline.find('\0')));
}

std::uint32_t TPosixProcesses::FindProcessByExeName(const std::string& exePath) {
    const std::string wanted = fileNamePart(exePath);
    // A path ending in '/' gives no file name, and nothing is searched for.
    if (wanted.empty()) return 0;
    std::vector<std::uint32_t> pids;
    std::error_code ec;
    // Errors while iterating end the scan early; the PIDs collected so far are still checked.
    for (std::filesystem::directory_iterator it(m_procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::uint32_t pid = 0;
        if (parsePid(it->path().filename().string(), pid)) pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    const auto self = static_cast<std::uint32_t>(::getpid());
    for (std::uint32_t pid : pids) {
        if (pid == self) continue;
        if (equalsIgnoringAsciiCase(executableName(m_procRoot + "/" + std::to_string(pid)), wanted))
            return pid;
    }
    return 0;
}

bool TPosixProcesses::hasEnded(std::uint32_t pid) const {
    // Gone, or a zombie waiting for its parent: either way it no longer runs.
    const std::string stat = readWholeFile(m_procRoot + "/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    // The command name in parentheses may itself contain ')', so the last one is used; the state
    // letter sits two characters after it. A missing or short stat file means the process is gone.
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

bool TPosixProcesses::KillProcessByExeName(const std::string& exePath) {
    const std::uint32_t pid = FindProcessByExeName(exePath);
    if (pid == 0) return false;
    // True is returned once a match was found, whether or not the signal could be sent; the wait
    // only runs when it was sent.
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + kKillWait;
        while (!hasEnded(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kKillPoll);
    }
    return true;
}

} // namespace qav::platform
