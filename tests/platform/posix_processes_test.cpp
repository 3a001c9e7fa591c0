// Finding and ending processes by executable name through /proc.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/system/posix_processes.h"
#include "tests/support/temp_folder.h"

using qav::platform::TPosixProcesses;
namespace fs = std::filesystem;

extern char** environ;

namespace {

/// A copy of sleep under a name of our own, running as a child of the test.
class Sleeper {
public:
    explicit Sleeper(const fs::path& exe) {
        fs::copy_file("/bin/sleep", exe);
        std::string path = exe.string();
        std::string seconds = "30";
        char* argv[] = {path.data(), seconds.data(), nullptr};
        if (::posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) m_pid = -1;
    }
    ~Sleeper() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
    }
    pid_t pid() const { return m_pid; }
    int reap() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

} // namespace

TEST(PosixProcesses, FindsAndKillsByFileNameOnly) {
    qav::test::TempFolder tmp;
    const std::string name = "QAV_SVRD_" + std::to_string(::getpid()) + ".EXE";
    Sleeper sleeper(tmp.path() / name);
    ASSERT_GT(sleeper.pid(), 0);
    // Replacing the executable while it runs (as the extraction does) must not hide it.
    fs::remove(tmp.path() / name);

    TPosixProcesses processes;
    std::string otherFolderLowerCase = "/elsewhere/qav_svrd_" + std::to_string(::getpid()) + ".exe";
    EXPECT_EQ(processes.FindProcessByExeName(otherFolderLowerCase),
              static_cast<std::uint32_t>(sleeper.pid()));

    EXPECT_TRUE(processes.KillProcessByExeName(otherFolderLowerCase));
    const int status = sleeper.reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(processes.FindProcessByExeName(otherFolderLowerCase), 0u);
    EXPECT_FALSE(processes.KillProcessByExeName(otherFolderLowerCase));
    EXPECT_EQ(processes.FindProcessByExeName(""), 0u);
}
