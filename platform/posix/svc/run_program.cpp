/*
 * Runs a program by fork and execve without a shell, optionally under another account, and
 * collects its combined output through a pipe. The argument and environment arrays, account ids
 * and groups are all built in the parent before fork, so the child only makes system calls. The
 * parent reads the pipe until every write end is closed, then waits for the exit status.
 */
#include "platform/posix/svc/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/posix/common/child_environment.h"
#include "platform/posix/common/unique_fd.h"

extern char** environ;

namespace qav::platform {
namespace {

// Only the last 64 KiB of output are kept; older bytes are dropped from the front.
constexpr std::size_t kMaxOutput = 64 * 1024;

std::vector<std::string> environmentFor(const AccountIds* runAs) {
    std::vector<std::string> env;
    for (const std::string& entry : childEnvironment(environ)) {
        // Under another account, the caller's HOME, USER and LOGNAME are dropped and replaced with
        // that account's.
        if (runAs &&
            (entry.rfind("HOME=", 0) == 0 || entry.rfind("USER=", 0) == 0 || entry.rfind("LOGNAME=", 0) == 0))
            continue;
        env.push_back(entry);
    }
    if (runAs) {
        env.push_back("HOME=" + runAs->home);
        env.push_back("USER=" + runAs->name);
        env.push_back("LOGNAME=" + runAs->name);
    }
    return env;
}

// The pointers point into the strings, which must outlive the result and not be resized; the list
// ends with null as execve requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the child: only system calls from here on (the parent may have other threads).
[[noreturn]] void childExec(int outFd, char* const* args, char* const* envp, const AccountIds* runAs) {
    const int nul = ::open("/dev/null", O_RDONLY);
    // The pipe's write end becomes both stdout and stderr, so both streams arrive interleaved.
    // Exit code 126 marks a failure before exec.
    if (nul < 0 || dup2(nul, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0) _exit(126);
    // Closes every inherited descriptor above 2, including the pipe's original ends.
    close_range(3, ~0U, 0);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (runAs) {
        // Groups and gid are set before setuid, because after dropping root the process could no
        // longer change them.
        if (setgroups(runAs->groups.size(), runAs->groups.data()) != 0 || setgid(runAs->gid) != 0 ||
            setuid(runAs->uid) != 0) {
            static const char msg[] = "cannot switch to the service account\n";
            (void)!write(2, msg, sizeof msg - 1);
            _exit(126);
        }
    }
    // Starting in "/" keeps the child from depending on a current folder the target account may
    // not be able to enter.
    if (chdir("/") != 0) _exit(126);
    execve(args[0], args, envp);
    static const char msg[] = "cannot run the program\n";
    (void)!write(2, msg, sizeof msg - 1);
    // Exit code 127 marks a failed execve, for example a path that does not exist.
    _exit(127);
}

} // namespace

std::optional<AccountIds> lookupAccount(const std::string& name) {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    AccountIds ids;
    ids.name = name;
    ids.uid = found->pw_uid;
    ids.gid = found->pw_gid;
    ids.home = found->pw_dir ? found->pw_dir : "/";
    int count = 32;
    ids.groups.resize(static_cast<std::size_t>(count));
    // A negative return means the array was too small, with count set to the needed size. The loop
    // grows the array until it fits, then trims it to the real count.
    while (getgrouplist(name.c_str(), ids.gid, ids.groups.data(), &count) < 0)
        ids.groups.resize(static_cast<std::size_t>(count));
    ids.groups.resize(static_cast<std::size_t>(count));
    return ids;
}

ProgramResult runProgram(const std::vector<std::string>& argv, const AccountIds* runAs) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        throw std::runtime_error("runProgram needs an absolute program path");
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentFor(runAs);
    const std::vector<char*> argPtrs = pointers(args);
    const std::vector<char*> envPtrs = pointers(env);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0) childExec(writeEnd.get(), argPtrs.data(), envPtrs.data(), runAs);
    // The parent must close its write end, or read would never see end of file and the loop would
    // block forever.
    writeEnd.reset();

    ProgramResult result;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<std::size_t>(n));
            if (result.output.size() > kMaxOutput) result.output.erase(0, result.output.size() - kMaxOutput);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // Without a status the program's end is unknown: never report it as a success.
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "Cannot wait for " + argv.front());
    }
    // A program killed by a signal reports 128 plus the signal number, for example 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace qav::platform
