/*
 * Covers the remaining Win32 system pieces: the kernel version and edition name, the run lock held
 * across objects and processes, resources embedded in the test program, and installer::ForceFolder
 * creating nested folders. The run lock test uses the child's "lock" mode, whose exit code 0 or 1
 * tells whether another process could take the lock.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/folders.h"
#include "platform/win32/system/win32_resources.h"
#include "platform/win32/system/win32_run_lock.h"
#include "platform/win32/system/win32_version_info.h"
#include "tests/platform/win32/win32_test_support.h"

// windows.h maps FindResource to FindResourceA/W; the interface's method keeps its name.
#undef FindResource

namespace qav::platform::win32 {
namespace {

TEST(Win32VersionInfo, ReportsTheKernelsVersion) {
    TWin32VersionInfo version;
    EXPECT_GE(version.MajorVersion(), 10);
    EXPECT_TRUE(version.MeetsMinimumVersion());
    EXPECT_TRUE(version.Is64Bit());
    EXPECT_NE(version.SystemName().find("Windows"), std::string::npos) << version.SystemName();
}

// From build 22000 on, "Windows 10" in the product name becomes "Windows 11", while server names
// stay as given at any build and an empty product gives plain "Windows".
TEST(Win32VersionInfo, EditionNameSaysElevenFromItsFirstBuild) {
    struct Case {
        std::string product;
        unsigned long build;
        std::string name;
    };
    const Case cases[] = {
        {"Windows 10 Pro", 19045, "Windows 10 Pro"},
        {"Windows 10 Pro", 22000, "Windows 11 Pro"},
        {"Windows 10 Enterprise LTSC 2024", 26100, "Windows 11 Enterprise LTSC 2024"},
        {"Windows Server 2022 Standard", 20348, "Windows Server 2022 Standard"},
        {"Windows Server 2025 Standard", 26100, "Windows Server 2025 Standard"},
        {"", 22631, "Windows"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsEditionName(c.product, c.build), c.name) << c.product << " " << c.build;
}

// A second TryAcquire on the holder succeeds, while another object and the child process are
// refused. After Release, which may be called twice, the child can take the lock, and then the
// other object holds it and the first is refused.
TEST(Win32RunLock, SecondHolderIsRefusedInThisAndAnotherProcess) {
    TWin32CommandRunner runner;
    std::string output;
    const std::string childTakesLock = test::ChildCommand(runner, "lock");
    TWin32RunLock first;
    TWin32RunLock second;
    ASSERT_TRUE(first.TryAcquire(""));
    EXPECT_TRUE(first.TryAcquire("")); // taken already
    EXPECT_FALSE(second.TryAcquire(""));
    EXPECT_EQ(runner.RunCommandLine(childTakesLock, output), 1u);

    first.Release();
    first.Release(); // nothing held
    EXPECT_EQ(runner.RunCommandLine(childTakesLock, output), 0u);
    EXPECT_TRUE(second.TryAcquire(""));
    EXPECT_FALSE(first.TryAcquire(""));
    second.Release();
}

// The name and type match in any letter case; the expected bytes include 0 and 255, so the data
// comes back whole. A wrong name, wrong type or empty name gives no value.
TEST(Win32Resources, FindsTheProgramsOwnResourceByNameAndType) {
    TWin32Resources resources;
    const std::vector<unsigned char> expected = {'Q', 'A', 'V', ' ', 'r', 'e', 's', 'o', 'u', 'r', 'c',
                                                 'e', 0,   1,   255, ' ', 'b', 'y', 't', 'e', 's'};
    for (const auto& [name, type] : {std::pair{"QAVTEST1", "QAVDATA"}, std::pair{"qavtest1", "QavData"}}) {
        const auto bytes = resources.FindResource(name, type);
        ASSERT_TRUE(bytes.has_value()) << name << " " << type;
        EXPECT_EQ(*bytes, expected);
    }
    for (const auto& [name, type] : {std::pair{"QAVTEST2", "QAVDATA"}, std::pair{"QAVTEST1", "ZIP"},
                                     std::pair{"ZIP1", "ZIP"}, std::pair{"", "QAVDATA"}}) {
        EXPECT_FALSE(resources.FindResource(name, type).has_value()) << name << " " << type;
    }
}

// Trailing backslashes, forward slashes, several missing Vietnamese-named levels and a folder that
// already exists all succeed, each leaving the folder in place.
TEST(Win32Folders, ForceFolderCreatesEveryMissingParent) {
    test::TempFolder base("cây");
    const std::string root = base.path();
    struct Case {
        std::string path;
        std::string made; ///< a folder that exists afterwards
    };
    const Case cases[] = {
        {root + "\\A\\B\\", root + "\\A\\B"},
        {root + "\\Kế toán\\Dữ liệu\\2024", root + "\\Kế toán\\Dữ liệu\\2024"},
        {root + "/x/y/", root + "\\x\\y"},
        {root + "\\A\\B\\", root + "\\A\\B"}, // exists already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(installer::ForceFolder(c.path));
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_directory(installer::Utf8Path(c.made), ec));
    }
    // A drive, with or without its backslash, needs nothing.
    const std::string drive = root.substr(0, 2);
    EXPECT_TRUE(installer::ForceFolder(drive));
    EXPECT_TRUE(installer::ForceFolder(drive + "\\"));
    // Below a file nothing can be made.
    const std::string file = root + "\\file.txt";
    std::filesystem::copy_file(installer::Utf8Path(test::ChildPath()), installer::Utf8Path(file));
    EXPECT_FALSE(installer::ForceFolder(file + "\\sub\\"));
}

} // namespace
} // namespace qav::platform::win32
