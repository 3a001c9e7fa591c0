// Running a helper program: its end is known, or the run fails; never a made-up success.

#include <gtest/gtest.h>

#include <signal.h>

#include <system_error>

#include "platform/posix/svc/run_program.h"

namespace qav::platform {
namespace {

/// Children reaped by the system itself: waitpid cannot report their status.
class ChildrenReapedBySystem {
public:
    ChildrenReapedBySystem() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGCHLD, &ignore, &m_old);
    }
    ~ChildrenReapedBySystem() { ::sigaction(SIGCHLD, &m_old, nullptr); }
    ChildrenReapedBySystem(const ChildrenReapedBySystem&) = delete;
    ChildrenReapedBySystem& operator=(const ChildrenReapedBySystem&) = delete;

private:
    struct sigaction m_old {};
};

TEST(RunProgram, ExitCodeIsReportedAndALostStatusIsAnError) {
    EXPECT_EQ(runProgram({"/bin/sh", "-c", "echo out; exit 3"}).exitCode, 3);
    EXPECT_EQ(runProgram({"/bin/true"}).exitCode, 0);

    const ChildrenReapedBySystem reaped;
    EXPECT_THROW(runProgram({"/bin/false"}), std::system_error);
}

} // namespace
} // namespace qav::platform
