// The daily log file: where it goes, how it is named, what an entry looks like.

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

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
        // Closed to other accounts whatever the umask, as a program's folder is.
        for (const char* folder : {"bin", "temp"})
            fs::permissions(tmp.path() / folder, fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec);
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

#ifndef _WIN32
TEST_F(LogFileTest, APlantedLinkOrAFolderOthersMayWriteIsNotWrittenThrough) {
    // Each case plants something beside the program; the entry must go to the temporary
    // folder's LOG and nothing may reach the victim.
    const fs::path bin = tmp.path() / "bin";
    const fs::path log = bin / "LOG";
    const fs::path victim = tmp.path() / "victim.txt";
    const fs::path elsewhere = tmp.path() / "elsewhere";
    const std::string name = "Setup.exe.2026_12_12.log";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"a link at the file's name", [&] { fs::create_symlink(victim, log / name); }},
        {"a dangling link at the file's name",
         [&] { fs::create_symlink(tmp.path() / "new.txt", log / name); }},
        {"a second name of another file", [&] { fs::create_hard_link(victim, log / name); }},
        {"LOG a link to another folder",
         [&] {
             fs::remove(log);
             fs::create_symlink(elsewhere, log);
         }},
        {"LOG writable by everybody", [&] { fs::permissions(log, fs::perms::all); }},
        {"LOG writable by its group",
         [&] { fs::permissions(log, fs::perms::group_write, fs::perm_options::add); }},
        {"the program's folder writable by everybody, no sticky bit",
         [&] { fs::permissions(bin, fs::perms::all); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(tmp.path() / "temp" / "LOG");
        fs::remove_all(log);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(log);
        fs::permissions(log, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(victim, std::ios::trunc) << "keep me\n";
        c.plant();

        TLogFile file(settings(bin / "Setup.exe"));
        file.WriteLogEntry("mật khẩu sai");
        EXPECT_EQ(readFile(victim), "keep me\n") << c.what;
        EXPECT_FALSE(fs::exists(tmp.path() / "new.txt")) << c.what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        EXPECT_EQ(readFile(tmp.path() / "temp" / "LOG" / name), "2026-12-12 09:05:03.007; mật khẩu sai\r\n")
            << c.what;
        EXPECT_EQ(file.LogFolder(), PathToUtf8(tmp.path() / "temp" / "LOG")) << c.what;
    }

    // A folder open to everybody with the sticky bit (as /tmp) still holds a LOG of ours.
    fs::remove_all(log);
    fs::remove_all(tmp.path() / "temp" / "LOG");
    fs::permissions(bin, fs::perms::all | fs::perms::sticky_bit);
    TLogFile file(settings(bin / "Setup.exe"));
    file.WriteLogEntry("x");
    EXPECT_EQ(readFile(log / name), "2026-12-12 09:05:03.007; x\r\n");
    EXPECT_EQ(fs::status(log).permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
}
#endif

#ifdef _WIN32
TEST_F(LogFileTest, ALinkPlantedAtTheFilesNameIsNotWrittenThrough) {
    // A symbolic link (a reparse point) or a second name of another file where the day's file
    // goes: the entry goes to the temporary folder's LOG and the victim keeps its text.
    const fs::path log = tmp.path() / "bin" / "LOG";
    const fs::path victim = tmp.path() / "victim.txt";
    const std::string name = "Setup.exe.2026_12_12.log";
    struct Case {
        const char* what;
        std::function<bool()> plant;
    };
    const std::vector<Case> cases = {
        {"a symbolic link",
         [&] { return ::CreateSymbolicLinkW((log / name).c_str(), victim.c_str(), 0) != 0; }},
        {"a second name",
         [&] { return ::CreateHardLinkW((log / name).c_str(), victim.c_str(), nullptr) != 0; }},
    };
    int planted = 0;
    for (const auto& c : cases) {
        fs::remove_all(tmp.path() / "temp" / "LOG");
        fs::remove_all(log);
        fs::create_directories(log);
        std::ofstream(victim, std::ios::trunc | std::ios::binary) << "keep me\n";
        if (!c.plant()) continue; // this system makes no such link
        ++planted;
        TLogFile file(settings(tmp.path() / "bin" / "Setup.exe"));
        file.WriteLogEntry("x");
        EXPECT_EQ(readFile(victim), "keep me\n") << c.what;
        // Windows refuses the link and writes to the temporary folder's LOG. Wine keeps a
        // symbolic link as one of the host's, which its no-follow open replaces by a file of its
        // own: the entry is there, and still not in the victim.
        const std::string expected = "2026-12-12 09:05:03.007; x\r\n";
        const std::string fallback = readFile(tmp.path() / "temp" / "LOG" / name);
        EXPECT_TRUE(fallback == expected || readFile(log / name) == expected)
            << c.what << ": " << fallback << " / " << readFile(log / name);
    }
    if (planted == 0) GTEST_SKIP() << "no link could be made here";
}
#endif
