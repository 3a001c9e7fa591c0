// The file of qav-setup.exe's /LOG= option: created or appended to, never written through a link.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "apps/qav-setup/win32/silent_log_file.h"
#include "tests/support/temp_folder.h"

namespace qav::setup {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the "\r\n" endings are compared exactly.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Turns the path into UTF-8 bytes in a std::string, the form TSilentLogFile takes; the file name
// here has non-ASCII letters.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Each WriteLine ends its text with "\r\n", and an empty line adds only "\r\n"; reopening appends
// after the script's own line instead of truncating the file.
TEST(SilentLogFile, CreatesTheFileOrAppendsToItInUtf8Lines) {
    test::TempFolder tmp;
    const fs::path path = tmp.path() / L"nhật ký cài đặt.log";
    {
        TSilentLogFile log(utf8(path));
        log.WriteLine("Phiên bản Windows: Windows 10 64bit");
        log.WriteLine("");
    }
    std::ofstream(path, std::ios::binary | std::ios::app) << "written by the script\r\n";
    {
        TSilentLogFile log(utf8(path));
        log.WriteLine("[Thông báo] Đã thực hiện xong!");
    }
    EXPECT_EQ(readFile(path), "Phiên bản Windows: Windows 10 64bit\r\n\r\nwritten by the script\r\n"
                              "[Thông báo] Đã thực hiện xong!\r\n");
}

// A hard link, a folder and a symbolic link each make the constructor throw, and the link target
// keeps its content; the symbolic link case runs only when the test support reports that symlinks
// can be made.
TEST(SilentLogFile, RefusesALinkOrAFolderAndLeavesThemAlone) {
    test::TempFolder tmp;
    const fs::path target = tmp.path() / "system.ini";
    std::ofstream(target, std::ios::binary) << "[boot]\r\n";
    const fs::path hardLink = tmp.path() / "qav.log";
    ASSERT_TRUE(::CreateHardLinkW(hardLink.c_str(), target.c_str(), nullptr));
    EXPECT_THROW(TSilentLogFile(utf8(hardLink)), std::runtime_error);
    EXPECT_THROW(TSilentLogFile(utf8(tmp.path())), std::runtime_error);
    if (test::symlinksAvailable()) {
        const fs::path symbolic = tmp.path() / "symbolic.log";
        fs::create_symlink(target, symbolic);
        EXPECT_THROW(TSilentLogFile(utf8(symbolic)), std::runtime_error);
    }
    EXPECT_EQ(readFile(target), "[boot]\r\n");
}

} // namespace
} // namespace qav::setup
