// The POSIX command runner: real commands through the shell, their lines and exit codes.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/system/posix_command_runner.h"
#include "tests/support/temp_folder.h"

using qav::installer::kAbortedExitCode;
using qav::installer::kNoExitCode;
using qav::platform::TPosixCommandRunner;

namespace {

struct CommandRun {
    std::uint32_t exitCode;
    std::vector<std::string> lines;
};

// Lines go to the callback, so nothing may be left in the collected text, and each call checks
// that. Raw mode is off and there is no abort flag.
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
    // Both CRLF and LF end a line, and a bare CR drops what came before it, so "50%" never
    // arrives. An unterminated last line still does, standard error joins standard output, and a
    // shell killed by SIGTERM gives 128 + 15 = 143.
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
    // All 2000 lines must arrive, none merged or reordered.
    const CommandRun run = runLines("i=1; while [ $i -le 2000 ]; do echo \"dòng $i\"; i=$((i+1)); done");
    ASSERT_EQ(run.lines.size(), 2000u);
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        ASSERT_EQ(run.lines[i], "dòng " + std::to_string(i + 1));
}

TEST(PosixCommandRunner, CommandThatCannotStartGivesNoLineAndNoExitCode) {
    qav::test::TempFolder tmp;
    // A missing shell or working folder means nothing started, and that gives kNoExitCode, unlike
    // any code a command itself returns.
    for (const CommandRun& run :
         {runLines("echo x", {}, "/nonexistent/sh"), runLines("echo x", tmp.str() + "/missing")}) {
        EXPECT_EQ(run.exitCode, kNoExitCode);
        EXPECT_TRUE(run.lines.empty());
    }
}

TEST(PosixCommandRunner, RunsInTheWorkingFolder) {
    qav::test::TempFolder tmp;
    // pwd shows that the runner starts the child in the given folder.
    EXPECT_EQ(runLines("pwd", tmp.str()).lines, std::vector<std::string>{tmp.str()});
}

TEST(PosixCommandRunner, AbortEndsTheCommand) {
    std::atomic<bool> abort{true}; // reset by the runner at the start
    int lines = 0;
    std::string collected;
    const std::uint32_t exitCode = TPosixCommandRunner().RunCommandLine(
        "while :; do echo x; sleep 0.01; done", collected,
        [&](const std::string&) {
            // Setting the flag on the third line ends the endless loop with kAbortedExitCode, and
            // no later line reaches the callback.
            if (++lines == 3) abort = true;
        },
        false, &abort);
    EXPECT_EQ(exitCode, kAbortedExitCode);
    EXPECT_EQ(lines, 3);
}

TEST(PosixCommandRunner, CallbackErrorEndsTheCommandAndGoesOn) {
    std::string collected;
    // An exception from the callback comes out of RunCommandLine. The loop never ends by itself,
    // so the call returning shows the command was ended.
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
    // Each text must arrive as one word, quotes, shell metacharacters and the empty string
    // included.
    for (const std::string text : {"/home/kế toán/QAV 12/", "a'b", "$HOME `x` \"q\" \\ ; & | * ~", "", "''"})
        EXPECT_EQ(runLines("printf '%s\\n' " + runner.QuoteArgument(text)).lines,
                  std::vector<std::string>{text})
            << text;
}

TEST(PosixCommandRunner, WithoutShellArgumentsArriveAsWordsAndNothingIsEvaluated) {
    // Without a shell the runner splits the words itself, still reading the quoting that
    // QuoteArgument writes.
    TPosixCommandRunner runner = TPosixCommandRunner::WithoutShell();
    const auto lines = [&](const std::string& line) {
        std::vector<std::string> out;
        std::string collected;
        const std::uint32_t code =
            runner.RunCommandLine(line, collected, [&](const std::string& l) { out.push_back(l); });
        out.push_back("exit " + std::to_string(code));
        return out;
    };
    for (const std::string text : {"/home/kế toán/QAV 12/", "a'b", "$HOME `touch x` \"q\" \\ ; & | * ~", ""})
        EXPECT_EQ(lines("printf '%s\\n' " + runner.QuoteArgument(text)),
                  (std::vector<std::string>{text, "exit 0"}))
            << text;
    EXPECT_EQ(lines("  printf  '%s|%s\\n'  a\\ b 'c'd  "), (std::vector<std::string>{"a b|cd", "exit 0"}));
    // What only a shell could take is not started at all.
    const std::string notStarted = "exit " + std::to_string(kNoExitCode);
    // Double quotes, an unclosed quote and an empty or blank line are refused too.
    for (const std::string line : {"echo $HOME", "echo `id`", "echo a; echo b", "echo a && echo b",
                                   "echo a > x", "echo \"a\"", "echo 'open", "echo *", "", "   "})
        EXPECT_EQ(lines(line), std::vector<std::string>{notStarted}) << line;
}

TEST(PosixCommandRunner, ChildrenDoNotInheritThePasswords) {
    // The password variables must not reach the child, with or without a shell.
    // QAV_DB_PASSWORD_HINT, which only starts with such a name, is kept, so names are matched
    // whole.
    const char* const names[] = {"QAV_DB_PASSWORD", "QAV_PAYLOAD_PASSWORD", "QAV_ARCHIVE_PASSWORD"};
    for (const char* name : names)
        ::setenv(name, "secret-value", 1);
    ::setenv("QAV_DB_PASSWORD_HINT", "kept", 1);
    for (bool shell : {true, false}) {
        TPosixCommandRunner runner = shell ? TPosixCommandRunner() : TPosixCommandRunner::WithoutShell();
        std::vector<std::string> lines;
        std::string collected;
        EXPECT_EQ(runner.RunCommandLine("env", collected, [&](const std::string& l) { lines.push_back(l); }),
                  0u);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "QAV_DB_PASSWORD_HINT=kept"), lines.end());
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("secret-value"), std::string::npos) << line;
    }
    // Unset so that later tests in this process do not see them.
    for (const char* name : names)
        ::unsetenv(name);
    ::unsetenv("QAV_DB_PASSWORD_HINT");
}
