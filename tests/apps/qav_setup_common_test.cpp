// The command line of qav-setup.exe and the silent window of its scripted installs: what is
// read from which arguments, and where a silent run's lines go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "apps/qav-setup/silent_ui.h"
#include "apps/qav-setup/windows_options.h"
#include "installer/folders.h"
#include "installer/log_file.h"
#include "installer/memo_log.h"
#include "tests/support/temp_folder.h"
#include "wait/wait_runner.h"

namespace qav::setup {
namespace {

namespace fs = std::filesystem;

TEST(WindowsOptions, ReadsTheSwitchesOfAScriptedInstall) {
    using R = TWindowsRun;
    struct Case {
        std::vector<std::string> args;
        TWindowsRun run;
        std::string dir;
        std::string log;
    };
    const Case cases[] = {
        {{}, R::wrWindow, "", ""},
        {{"/S"}, R::wrSilent, "", ""},
        // Names in any case; a value keeps its own, spaces and all.
        {{"/s", "/dir=C:\\QAV 12", "/Log=D:\\Nhật ký\\qav.log"},
         R::wrSilent,
         "C:\\QAV 12",
         "D:\\Nhật ký\\qav.log"},
        {{"/DIR=E:\\Kế toán\\QAV12", "/S"}, R::wrSilent, "E:\\Kế toán\\QAV12", ""},
        // Without /S the folder fills the window's folder box.
        {{"/Dir=E:\\QAV12"}, R::wrWindow, "E:\\QAV12", ""},
        // A value is the rest of its argument; a later option replaces an earlier one.
        {{"/S", "/DIR=a", "/DIR=C:\\x=/LOG=y"}, R::wrSilent, "C:\\x=/LOG=y", ""},
        {{"/?"}, R::wrHelp, "", ""},
        {{"/S", "/DIR=C:\\QAV", "/?"}, R::wrHelp, "C:\\QAV", ""},
    };
    for (const auto& c : cases) {
        // Prints the argument list, so a failing expectation shows which case it came from.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const TWindowsOptions options = ParseWindowsOptions(c.args);
        // The error text is attached so that an unexpected mode shows the reason the parser gave.
        EXPECT_EQ(options.run, c.run) << options.error;
        EXPECT_EQ(options.dir, c.dir);
        EXPECT_EQ(options.log, c.log);
        // None of these argument lists may produce an error, even those that end in help.
        EXPECT_EQ(options.error, "");
    }
}

// Any argument the parser cannot read makes the run a usage error, even next to /?; this covers
// names without a slash, a double dash, /DIR without "=", an empty value, /LOG= without /S, and a
// quote left in a path.
TEST(WindowsOptions, RefusesWhatItCannotReadEvenWithHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"/X"}, "Không hiểu tham số: /X"},
        {{"/?", "/silent"}, "Không hiểu tham số: /silent"},
        {{"S"}, "Không hiểu tham số: S"},
        {{"--dir=C:\\QAV"}, "Không hiểu tham số: --dir=C:\\QAV"},
        {{"/S", "/DIR"}, "Không hiểu tham số: /DIR"},
        {{"/S", "/DIR="}, "/DIR= cần một đường dẫn sau dấu ="},
        {{"/S", "/LOG="}, "/LOG= cần một đường dẫn sau dấu ="},
        {{"/LOG=C:\\qav.log"}, "/LOG= chỉ dùng cùng /S"},
        // "/DIR=\"C:\\QAV 12\\\" /LOG=x" as CommandLineToArgvW splits it: the backslash escaped
        // the closing quote, which swallowed the next argument.
        {{"/S", "/DIR=C:\\QAV 12\" /LOG=x"},
         "/DIR= có dấu \" trong đường dẫn: đừng kết thúc đường dẫn trong ngoặc kép bằng \\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const TWindowsOptions options = ParseWindowsOptions(c.args);
        EXPECT_EQ(options.run, TWindowsRun::wrUsageError);
        EXPECT_EQ(options.error, c.error);
    }
    // The usage text is built from the default folder it is given, and it must name every switch
    // and show that folder.
    const std::string usage = WindowsUsage("D:\\QAV12");
    for (const char* part : {"/S", "/DIR=", "/LOG=", "/?", "(mặc định D:\\QAV12)"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// "\r\n", a lone "\r" and a lone "\n" each end one line; empty text gives one empty line, and a
// break at the end gives an empty last line, so "\r\r\n" gives three empty lines.
TEST(SilentUi, SplitLinesBreaksAtEveryKindOfLineEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"Đã thực hiện xong!", {"Đã thực hiện xong!"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb\r\n", {"a", "", "b", ""}},
        {"\r\r\n", {"", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

// Reads in binary mode, so the "\r\n" endings stay as written for the regex in logTexts.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// A silent window writing to the installer's log in a private folder and to a list of lines.
class SilentUiTest : public ::testing::Test {
protected:
    // Binds the queue to the test thread before any test posts to it, then turns on the file log
    // in the temp folder with a clock that always returns the same instant, so the log's file name
    // and every entry's time stamp are known in advance.
    void SetUp() override {
        queue.BindToCurrentThread();
        installer::EnableFileLog({installer::PathToUtf8(tmp.path() / "qav-setup.exe"),
                                  installer::PathToUtf8(tmp.path()),
                                  [] { return installer::TLogTime{2026, 12, 14, 8, 0, 0, 0}; }});
    }
    // Turns off the file log that SetUp turned on.
    void TearDown() override { installer::DisableFileLog(); }

    /// The texts of the log's entries, without their time stamps.
    std::vector<std::string> logTexts() const {
        // The log sits in a LOG subfolder, and its name is built from the executable's name and
        // the fixed clock's day.
        const std::string log = readFile(tmp.path() / "LOG" / "qav-setup.exe.2026_12_14.log");
        std::vector<std::string> texts;
        // Captures the text after each fixed stamp up to "\r\n"; an entry counts only if it ends
        // with "\r\n".
        const std::regex entry("2026-12-14 08:00:00\\.000; ([^\\r\\n]*)\\r\\n");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator();
             ++it)
            texts.push_back((*it)[1]);
        return texts;
    }

    test::TempFolder tmp;
    wait::TInterfaceQueue queue;
    std::vector<std::string> lines;
    // Every line that reaches the silent output is collected here, in arrival order.
    TSilentOutput output{[this](const std::string& line) { lines.push_back(line); }};
    // Atomic, so pump can raise the count from any thread while the test reads it.
    std::atomic<int> pumps{0};
    TPump pump = [this] { ++pumps; };
};

// Memo lines, message boxes and errors go both to the output and to the file log, split into
// lines; boxes get the "[Thông báo]" prefix and errors "[Lỗi]", ClearMemo writes nothing, and
// ProcessMessages calls the pump exactly once.
TEST_F(SilentUiTest, MemoLinesBoxesAndErrorsGoToTheLogAndTheCallersFile) {
    TSilentView view(output, pump);
    view.ClearMemo();
    view.AppendMemoLine("Phiên bản Windows: Windows 10 64bit");
    view.AppendMemoLine("initdb: dòng 1\r\ndòng 2");
    // A lone "\r" shows that a box's text is split the same way as a memo line.
    view.ShowMessage(std::string("Phiên bản Windows không tương thích.") + '\r' + "Cần Windows 10 64bit.");
    view.ShowError("Lỗi kết nối");
    view.ProcessMessages();

    const std::vector<std::string> expected = {
        "Phiên bản Windows: Windows 10 64bit",
        "initdb: dòng 1",
        "dòng 2",
        "[Thông báo] Phiên bản Windows không tương thích.",
        "[Thông báo] Cần Windows 10 64bit.",
        "[Lỗi] Lỗi kết nối",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(logTexts(), expected);
    EXPECT_EQ(pumps, 1);
}

// SilentWaitWindows gives the runner windows that write into the same output; the memo log hands
// the worker's lines through the queue, so all 50 must arrive in order before Start1 returns.
TEST_F(SilentUiTest, WaitRunnerServesATaskWithoutAWindowAndReportsItsError) {
    TSilentView view(output, pump);
    installer::TMemoLog memo([&view](const std::string& line) { view.AppendMemoLine(line); }, {}, queue);
    const wait::TWaitWindowFactory windows = SilentWaitWindows(output, pump);

    // Lines handed over by the worker arrive in order while the runner's loop turns.
    wait::TWait("Đang thực hiện giải nén...", 1, windows, queue).Start1([&] {
        for (int i = 0; i < 50; ++i)
            memo.LogLine("dòng " + std::to_string(i));
        // Keeps the task running long enough for the runner's loop to call the pump at least once.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    });
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.back(), "dòng 49");
    EXPECT_GE(pumps, 1) << "the thread's messages are served while the task runs";

    lines.clear();
    // A task that throws ends as wait::SilentAbort, and its message is reported as one error line,
    // in the output and in the log, with a full stop added.
    EXPECT_THROW(wait::TWait("Đang thực hiện...", 1, windows, queue).Start1([] {
        throw std::runtime_error("không mở được file");
    }),
                 wait::SilentAbort);
    EXPECT_EQ(lines, std::vector<std::string>{"[Lỗi] không mở được file."});
    EXPECT_EQ(logTexts().back(), "[Lỗi] không mở được file.");
}

} // namespace
} // namespace qav::setup
