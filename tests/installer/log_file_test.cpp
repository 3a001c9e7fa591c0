// The daily log file: where it goes, how it is named, what an entry looks like.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "installer/folders.h"
#include "installer/log_file.h"
#include "tests/support/temp_folder.h"

using qav::installer::kPathDelim;
using qav::installer::PathToUtf8;
using qav::installer::TLogFile;
using qav::installer::TLogFileSettings;
using qav::installer::TLogTime;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "bin");
        fs::create_directories(tmp.path() / "temp");
    }
    TLogFileSettings settings(const fs::path& exe) {
        return {PathToUtf8(exe), PathToUtf8(tmp.path() / "temp") + kPathDelim, [this] { return now; }};
    }

    qav::test::TempFolder tmp;
    TLogTime now{2026, 12, 12, 9, 5, 3, 7};
};

} // namespace

TEST_F(LogFileTest, EntryGoesToTheDailyFileBesideTheExecutable) {
    TLogFile log(settings(tmp.path() / "bin" / "Setup.exe"));
    log.WriteLogEntry("Lỗi: không mở được");
    log.WriteLogEntry("");
    now = {2026, 12, 12, 23, 59, 59, 999};
    log.WriteLogEntry("x");

    EXPECT_EQ(log.LogFolder(), PathToUtf8(tmp.path() / "bin" / "LOG"));
    EXPECT_EQ(readFile(tmp.path() / "bin" / "LOG" / "Setup.exe.2026_12_12.log"),
              "2026-12-12 09:05:03.007; Lỗi: không mở được\r\n"
              "2026-12-12 09:05:03.007; \r\n"
              "2026-12-12 23:59:59.999; x\r\n");
}

TEST_F(LogFileTest, NewDayNewFileAndSameDayAppends) {
    const fs::path exe = tmp.path() / "bin" / "qav-setup";
    TLogFile(settings(exe)).WriteLogEntry("first run");
    now = {2026, 12, 13, 0, 0, 0, 0};
    TLogFile(settings(exe)).WriteLogEntry("next day");
    now = {2026, 12, 13, 8, 0, 0, 0};
    TLogFile(settings(exe)).WriteLogEntry("second run");

    const fs::path folder = tmp.path() / "bin" / "LOG";
    EXPECT_EQ(readFile(folder / "qav-setup.2026_12_12.log"), "2026-12-12 09:05:03.007; first run\r\n");
    EXPECT_EQ(readFile(folder / "qav-setup.2026_12_13.log"),
              "2026-12-13 00:00:00.000; next day\r\n2026-12-13 08:00:00.000; second run\r\n");
}

TEST_F(LogFileTest, FallsBackToTheTemporaryFolder) {
    // The executable's folder cannot hold a LOG folder: a file of that name is in the way.
    std::ofstream(tmp.path() / "bin" / "LOG") << "not a folder";
    TLogFile blocked(settings(tmp.path() / "bin" / "Setup.exe"));
    blocked.WriteLogEntry("a");
    EXPECT_EQ(blocked.LogFolder(), PathToUtf8(tmp.path() / "temp" / "LOG"));

    // LOG exists but the day's file cannot be opened there: the entry is not lost either.
    fs::create_directories(tmp.path() / "other" / "LOG" / "Setup.exe.2026_12_12.log");
    TLogFile unwritable(settings(tmp.path() / "other" / "Setup.exe"));
    unwritable.WriteLogEntry("b");

    EXPECT_EQ(readFile(tmp.path() / "temp" / "LOG" / "Setup.exe.2026_12_12.log"),
              "2026-12-12 09:05:03.007; a\r\n2026-12-12 09:05:03.007; b\r\n");
}

TEST_F(LogFileTest, ProcessLogWritesOnlyWhenSwitchedOn) {
    const fs::path file = tmp.path() / "bin" / "LOG" / "Setup.exe.2026_12_12.log";
    qav::installer::WriteLogEntry("before");
    qav::installer::EnableFileLog(settings(tmp.path() / "bin" / "Setup.exe"));
    qav::installer::WriteLogEntry("on");
    qav::installer::DisableFileLog();
    qav::installer::WriteLogEntry("after");
    EXPECT_EQ(readFile(file), "2026-12-12 09:05:03.007; on\r\n");
}

TEST_F(LogFileTest, EntriesFromManyThreadsDoNotInterleave) {
    qav::installer::EnableFileLog(settings(tmp.path() / "bin" / "Setup.exe"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                qav::installer::WriteLogEntry("thread " + std::to_string(t) + " entry " + std::to_string(i) +
                                              std::string(200, 'x'));
        });
    for (std::thread& thread : threads)
        thread.join();
    qav::installer::DisableFileLog();

    std::istringstream text(readFile(tmp.path() / "bin" / "LOG" / "Setup.exe.2026_12_12.log"));
    const std::regex entry(R"(2026-12-12 09:05:03\.007; thread \d entry \d+x{200}\r)");
    int count = 0;
    for (std::string line; std::getline(text, line); ++count)
        ASSERT_TRUE(std::regex_match(line, entry)) << line;
    EXPECT_EQ(count, 400);
}
