/*
 * Exercises TWin32CommandRunner by starting the test child program through the shared helpers:
 * ChildCommand puts the quoted child path before a mode such as "bytes", "args", "cwd" or "ticks",
 * and RunLines gathers each callback line and the exit code. The cases cover splitting output into
 * lines, collecting output without a callback, exit codes, programs that cannot start, argument
 * quoting, the working folder, ending a run by flag or by exception, hiding password variables,
 * and code pages split between reads.
 */
#include "platform/win32/system/win32_command_runner.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "platform/win32/common/win_text.h"
#include "platform/win32/system/win32_processes.h"
#include "tests/platform/win32/win32_test_support.h"

namespace qav::platform::win32 {
namespace {

using installer::kAbortedExitCode;
using installer::kNoExitCode;
using test::ChildCommand;
using test::RunLines;
using test::ToHex;
using Lines = std::vector<std::string>;

// Outside raw mode a bare CR lets the following text replace the line so far, so "50%" is dropped;
// raw mode ends a line at the CR too and keeps it. A CRLF pair counts as one break, so two pairs
// give two empty lines, not four.
TEST(Win32CommandRunner, ChildOutputBecomesLines) {
    struct Case {
        std::string bytes;
        bool raw;
        Lines lines;
    };
    // With the CR these 254 characters fill exactly 255 bytes, and the expected lines show that no
    // empty line appears between the split CR and LF.
    const std::string longLine(254, 'x');
    const Case cases[] = {
        {"a\r\nb\n", false, {"a", "b"}},
        {"50%\r60%\r\ndone", false, {"60%", "done"}},
        {"50%\r60%\r\ndone", true, {"50%", "60%", "done"}},
        {"\r\n\r\n", false, {"", ""}},
        // A zero byte cuts its chunk: the rest of that read is lost.
        {std::string("ab\0cd\nef", 8), false, {"ab"}},
        // The CR is the last byte of the first 255-byte read, its LF the first of the next.
        {longLine + "\r\ny", false, {longLine, "y"}},
        {"", false, {}},
    };
    TWin32CommandRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(ToHex(c.bytes));
        // Quoting matters only for no bytes: ToHex gives empty text, which QuoteArgument turns
        // into a pair of quotes so the child still gets a third argument instead of exiting with
        // 2.
        const auto result =
            RunLines(runner, ChildCommand(runner, "bytes " + runner.QuoteArgument(ToHex(c.bytes))), c.raw);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.exitCode, 0u);
    }
}

// With an empty callback the runner appends to the string instead, writing each break as CRLF:
// "a", CR, "b", LF, "c" becomes "b", CRLF, "c". A last line without a break is kept without one,
// and raw mode copies the bytes unchanged.
TEST(Win32CommandRunner, OutputWithoutCallbackIsCollected) {
    struct Case {
        std::string bytes;
        bool raw;
        std::string output;
    };
    const Case cases[] = {
        {"a\rb\nc", false, "b\r\nc"},
        {"a\rb\nc", true, "a\rb\nc"},
        {"one\ntwo\r\n", false, "one\r\ntwo\r\n"},
    };
    TWin32CommandRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(ToHex(c.bytes));
        std::string output = "kept:";
        EXPECT_EQ(runner.RunCommandLine(ChildCommand(runner, "bytes " + ToHex(c.bytes)), output, {}, c.raw),
                  0u);
        EXPECT_EQ(output, "kept:" + c.output);
    }
}

TEST(Win32CommandRunner, ExitCodes) {
    TWin32CommandRunner runner;
    // "bytes 41 CODE" writes one "A" and exits with CODE; 70000 does not fit in a byte, so the
    // whole 32-bit code must come back.
    for (std::uint32_t code : {0u, 1u, 42u, 255u, 70000u}) {
        EXPECT_EQ(RunLines(runner, ChildCommand(runner, "bytes 41 " + std::to_string(code))).exitCode, code);
    }
    // cmd.exe reports a command it does not know with its own code.
    const auto unknown = RunLines(runner, "cmd.exe /C qav-no-such-command-here");
    EXPECT_EQ(unknown.exitCode, 9009u);
    const auto echo = RunLines(runner, "cmd.exe /C echo hello");
    EXPECT_EQ(echo.lines, Lines{"hello"});
    EXPECT_EQ(echo.exitCode, 0u);
}

// A missing file, a quoted path with blanks and an empty line all give kNoExitCode, and neither
// the callback nor the string receives anything.
TEST(Win32CommandRunner, MissingProgramHasNoExitCodeAndNoOutput) {
    TWin32CommandRunner runner;
    for (const std::string line :
         {"C:\\qav-missing\\nothing.exe", "\"C:\\qav missing\\nothing.exe\" a b", ""}) {
        SCOPED_TRACE(line);
        std::string output;
        Lines lines;
        EXPECT_EQ(runner.RunCommandLine(line, output, [&](const std::string& l) { lines.push_back(l); }),
                  kNoExitCode);
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(output.empty());
    }
}

// Plain words and paths without blanks stay bare, an empty argument becomes a pair of quotes, and
// a blank or tab causes quoting. Backslashes are doubled only where a quote follows: a trailing
// backslash before the closing quote becomes two, and two backslashes before an embedded quote
// become four plus a fifth escaping the quote.
TEST(Win32CommandRunner, QuoteArgumentFollowsTheCommandLineRules) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"C:\\A\\b.exe", "C:\\A\\b.exe"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Program Files\\QAV 12\\", "\"C:\\Program Files\\QAV 12\\\\\""},
        {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},
    };
    TWin32CommandRunner runner;
    for (const Case& c : cases)
        EXPECT_EQ(runner.QuoteArgument(c.argument), c.quoted) << c.argument;
}

// The child's "args" mode writes each argument it parsed as hex of its UTF-8, so tabs, quotes and
// Vietnamese letters come back byte for byte, untouched by line splitting or decoding.
TEST(Win32CommandRunner, QuotedArgumentsReachTheChildUnchanged) {
    const Lines arguments = {
        "D:\\Kế toán\\QAV 12\\dữ liệu",
        "C:\\Program Files\\QAV 12\\",
        "",
        "say \"xin chào\"",
        "a\\\\\"b c",
        "tab\there",
        "trailing\\\\",
        "plain",
    };
    TWin32CommandRunner runner;
    std::string line;
    for (const std::string& argument : arguments)
        line += " " + runner.QuoteArgument(argument);
    const auto result = RunLines(runner, ChildCommand(runner, "args" + line));
    ASSERT_EQ(result.lines.size(), arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(test::FromHex(result.lines[i]), arguments[i]);
}

TEST(Win32CommandRunner, RunsInTheGivenWorkingFolder) {
    test::TempFolder folder("làm việc");
    TWin32CommandRunner runner;
    const auto result = RunLines(runner, ChildCommand(runner, "cwd"), false, folder.path());
    ASSERT_EQ(result.lines.size(), 1u);
    // The system may report the folder with a trailing backslash.
    EXPECT_EQ(installer::NormalizeFolder(test::FromHex(result.lines[0])),
              installer::NormalizeFolder(folder.path()));
}

// UniqueChild gives this child an exe name of its own, so a zero from FindProcessByExeName
// afterwards shows this run's child is no longer running.
TEST(Win32CommandRunner, AbortFlagEndsTheCommand) {
    TWin32CommandRunner runner;
    TWin32Processes processes;
    test::UniqueChild child;
    std::atomic<bool> abort = false;
    std::string output;
    int ticks = 0;
    const auto code = runner.RunCommandLine(
        ChildCommand(runner, "ticks", child.path()), output,
        [&](const std::string& line) {
            EXPECT_EQ(line, "tick");
            if (++ticks == 2) abort = true;
        },
        false, &abort);
    EXPECT_EQ(code, kAbortedExitCode);
    // Lines that came in the same read as the second one are still passed on.
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(processes.FindProcessByExeName(child.name()), 0u);

    // The runner clears a flag left set by an earlier run.
    abort = true;
    // The flag is already set when the run starts, yet the command still reaches its own exit code
    // 7.
    EXPECT_EQ(runner.RunCommandLine(ChildCommand(runner, "bytes 41 7"), output, {}, false, &abort), 7u);
    EXPECT_FALSE(abort);
}

// The exception thrown by the callback comes out of RunCommandLine as the same type, and by then
// the "ticks" child, which writes until its output closes, has ended.
TEST(Win32CommandRunner, ThrowingCallbackEndsTheCommandAndGoesOn) {
    TWin32CommandRunner runner;
    TWin32Processes processes;
    test::UniqueChild child;
    std::string output;
    EXPECT_THROW(runner.RunCommandLine(ChildCommand(runner, "ticks", child.path()), output,
                                       [](const std::string&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(processes.FindProcessByExeName(child.name()), 0u);
}

// "set QAV_" in cmd.exe lists the variables with that prefix that the child inherited. Both
// passwords must be absent, the lower-case name too, while QAV_DB_PASSWORD_HINT stays, so hiding
// goes by the whole name rather than the prefix.
TEST(Win32CommandRunner, ChildDoesNotSeeTheInstallerPasswords) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QAV_DB_PASSWORD", L"secret-value"));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"qav_payload_password", L"secret-value"));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QAV_DB_PASSWORD_HINT", L"kept"));
    TWin32CommandRunner runner;
    const auto result = RunLines(runner, "cmd.exe /C set QAV_");
    ::SetEnvironmentVariableW(L"QAV_DB_PASSWORD", nullptr);
    ::SetEnvironmentVariableW(L"qav_payload_password", nullptr);
    ::SetEnvironmentVariableW(L"QAV_DB_PASSWORD_HINT", nullptr);
    std::string all;
    for (const std::string& line : result.lines)
        all += line + "\n";
    EXPECT_NE(all.find("QAV_DB_PASSWORD_HINT=kept"), std::string::npos) << all;
    EXPECT_EQ(all.find("secret-value"), std::string::npos) << all;
}

// For each cut from 0 to the full length, two Decode calls plus Flush must equal CodePageToUtf8 of
// the whole. Cutting the UTF-8 case after the first byte of a character leaves it incomplete at
// the chunk's end, and it must not be dropped or replaced.
TEST(Win32CommandRunner, DecoderNeverBreaksACharacterBetweenChunks) {
    struct Case {
        unsigned codePage;
        std::string bytes;
    };
    const Case cases[] = {
        // UTF-8: two-, three- and four-byte characters.
        {CP_UTF8, "K\xe1\xba\xbf to\xc3\xa1n \xf0\x9f\x98\x80!"},
        // Shift-JIS: 0x82 is a lead byte and also a trail byte ("\x82\x82" is one character).
        {932, "a\x82\xa0\x82\x82\x82\x81z"},
        // A single-byte code page holds nothing back.
        {1258, "K\xea\xd2 to\xe1n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(::IsValidCodePage(c.codePage)) << c.codePage;
        const std::string whole = CodePageToUtf8(c.bytes, c.codePage);
        // An empty whole would let a decoder that outputs nothing pass every cut, so the case
        // stops there.
        ASSERT_FALSE(whole.empty());
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(std::to_string(c.codePage) + " cut " + std::to_string(cut));
            TCodePageChunkDecoder decoder(c.codePage);
            std::string text = decoder.Decode(c.bytes.data(), cut);
            text += decoder.Decode(c.bytes.data() + cut, c.bytes.size() - cut);
            text += decoder.Flush();
            EXPECT_EQ(text, whole);
        }
    }
}

TEST(Win32CommandRunner, MultiByteOutputSplitAcrossReadsStaysWhole) {
    const std::string head(254, 'a');
    struct Case {
        unsigned codePage;
        std::string line;
    };
    const Case cases[] = {
        // A character whose bytes fall into two reads of 255 bytes.
        {CP_UTF8, head + "\xe1\xba\xbf"},
        {932, head + "\x82\xa0"},
        // One read of 255 bytes that grows beyond 255 bytes as UTF-8.
        {1252, std::string(300, '\xe9')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(::IsValidCodePage(c.codePage)) << c.codePage;
        SCOPED_TRACE(c.codePage);
        // The runner reads the child's output in the given code page and the expected line is its
        // UTF-8. In the 1252 case each 0xE9 byte becomes two UTF-8 bytes, so a 255-byte read grows
        // to 510.
        TWin32CommandRunner runner(c.codePage);
        const auto result = RunLines(runner, ChildCommand(runner, "bytes " + ToHex(c.line + "\n")));
        EXPECT_EQ(result.lines, Lines{CodePageToUtf8(c.line, c.codePage)});
    }
}

} // namespace
} // namespace qav::platform::win32
