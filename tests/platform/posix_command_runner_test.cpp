// The POSIX command runner: real commands through the shell, their lines and exit codes.

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/system/posix_command_runner.h"
#include "tests/installer/temp_folder.h"

using qav::installer::kAbortedExitCode;
using qav::installer::kNoExitCode;
using qav::platform::TPosixCommandRunner;

namespace {

struct CommandRun {
    std::uint32_t exitCode;
    std::vector<std::string> lines;
};

CommandRun runLines(const std::string& command, const std::string& folder = {},
                    const std::string& shell = "/bin/sh") {
    CommandRun run{0, {}};
    std::string collected;
    run.exitCode = TPosixCommandRunner(shell).RunCommandLine(
        command, collected, [&](const std::string& line) { run.lines.push_back(line); }, false, nullptr,
        folder);
    EXPECT_EQ(collected, "");
    return run;
}

} // namespace

TEST(PosixCommandRunner, OutputLinesAndExitCodes) {
    struct Case {
        const char* command;
        std::uint32_t exitCode;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"printf 'a\\r\\nb\\n50%%\\r60%%\\r\\ndone'", 0, {"a", "b", "60%", "done"}},
        {"echo out; echo err 1>&2; exit 7", 7, {"out", "err"}},
        {"printf '\\r\\n\\r\\n'", 0, {"", ""}},
        {"printf 'Đã cài PostgreSQL 17\\n'", 0, {"Đã cài PostgreSQL 17"}},
        {"true", 0, {}},
        {"kill -TERM $$", 128 + 15, {}},
    };
    for (const Case& c : cases) {
        const CommandRun run = runLines(c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.command;
        EXPECT_EQ(run.lines, c.lines) << c.command;
    }
}

TEST(PosixCommandRunner, LongOutputArrivesWholeAndInOrder) {
    const CommandRun run = runLines("i=1; while [ $i -le 2000 ]; do echo \"dòng $i\"; i=$((i+1)); done");
    ASSERT_EQ(run.lines.size(), 2000u);
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        ASSERT_EQ(run.lines[i], "dòng " + std::to_string(i + 1));
}

TEST(PosixCommandRunner, CommandThatCannotStartGivesNoLineAndNoExitCode) {
    qav::test::TempFolder tmp;
    for (const CommandRun& run :
         {runLines("echo x", {}, "/nonexistent/sh"), runLines("echo x", tmp.str() + "/missing")}) {
        EXPECT_EQ(run.exitCode, kNoExitCode);
        EXPECT_TRUE(run.lines.empty());
    }
}

TEST(PosixCommandRunner, RunsInTheWorkingFolder) {
    qav::test::TempFolder tmp;
    EXPECT_EQ(runLines("pwd", tmp.str()).lines, std::vector<std::string>{tmp.str()});
}

TEST(PosixCommandRunner, AbortEndsTheCommand) {
    std::atomic<bool> abort{true}; // reset by the runner at the start
    int lines = 0;
    std::string collected;
    const std::uint32_t exitCode = TPosixCommandRunner().RunCommandLine(
        "while :; do echo x; sleep 0.01; done", collected,
        [&](const std::string&) {
            if (++lines == 3) abort = true;
        },
        false, &abort);
    EXPECT_EQ(exitCode, kAbortedExitCode);
    EXPECT_EQ(lines, 3);
}

TEST(PosixCommandRunner, CallbackErrorEndsTheCommandAndGoesOn) {
    std::string collected;
    EXPECT_THROW(
        TPosixCommandRunner().RunCommandLine("while :; do echo x; sleep 0.01; done", collected,
                                             [](const std::string&) { throw std::runtime_error("memo"); }),
        std::runtime_error);
}

TEST(PosixCommandRunner, WithoutCallbackTheOutputIsCollected) {
    for (bool raw : {false, true}) {
        std::string collected;
        const std::uint32_t exitCode =
            TPosixCommandRunner().RunCommandLine("printf 'a\\nb\\r c\\n'", collected, {}, raw);
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(collected, raw ? "a\nb\r c\n" : "a\r\n c\r\n");
    }
}

TEST(PosixCommandRunner, QuotedArgumentsArriveUnchanged) {
    TPosixCommandRunner runner;
    for (const std::string text : {"/home/kế toán/QAV 12/", "a'b", "$HOME `x` \"q\" \\ ; & | * ~", "", "''"})
        EXPECT_EQ(runLines("printf '%s\\n' " + runner.QuoteArgument(text)).lines,
                  std::vector<std::string>{text})
            << text;
}
