#include <gtest/gtest.h>

#include <windows.h>

#include <libpq-fe.h>

#include <filesystem>
#include <fstream>

#include "installer/folders.h"
#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_text.h"
#include "platform/win32/system/win32_client_library.h"
#include "tests/platform/win32/win32_test_support.h"

// The binding is once per process: these cases rely on ctest running each in a process of its
// own, and the failures come first for a run of the whole program.

namespace qav::platform::win32 {
namespace {

/// The folder of the test program, where the build copies libpq.dll and its DLLs.
std::string programFolder() {
    TWin32Shell shell;
    const std::string self = shell.ExecutablePath();
    return self.substr(0, self.find_last_of("\\/") + 1);
}

TEST(Win32ClientLibrary, ALibraryThatCannotBeLoadedIsNamedInTheError) {
    test::TempFolder folder("libpq");
    const std::string empty = folder.path() + "\\trống\\libpq.dll";
    std::filesystem::create_directories(installer::Utf8Path(folder.path() + "\\trống"));
    const std::string notADll = folder.path() + "\\libpq.dll";
    std::ofstream(installer::Utf8Path(notADll)) << "not a library";
    struct Case {
        std::string path;
        unsigned long code;
    };
    const Case cases[] = {
        {empty, ERROR_MOD_NOT_FOUND},
        {notADll, ERROR_BAD_EXE_FORMAT},
        // Never looked for in the current folder or on PATH.
        {"libpq.dll", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            BindClientLibrary(c.path);
            ADD_FAILURE() << "bound";
        } catch (const Win32Error& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(
                std::string(error.what()).rfind("Không nạp được thư viện PostgreSQL " + c.path + ": ", 0), 0u)
                << error.what();
        }
        EXPECT_EQ(BoundClientLibrary(), "");
    }
}

TEST(Win32ClientLibrary, TheDelayLoadedImportsGoToTheLibraryBoundByPath) {
    // As in the installer: beside this program and in the current folder, libpq.dll is no longer
    // found by its name.
    RestrictDllSearchToSystem32();
    EXPECT_EQ(::LoadLibraryW(Widen(kClientLibraryName).c_str()), nullptr);

    const std::string path = programFolder() + kClientLibraryName;
    BindClientLibrary(path);
    std::error_code ec;
    EXPECT_TRUE(
        std::filesystem::equivalent(installer::Utf8Path(BoundClientLibrary()), installer::Utf8Path(path), ec))
        << BoundClientLibrary();
    // The first call through the delay-load import library finds it loaded.
    EXPECT_GE(PQlibVersion(), 170000);
    EXPECT_EQ(::GetModuleHandleW(Widen(kClientLibraryName).c_str()), ::GetModuleHandleW(Widen(path).c_str()));

    // Bound once: a later call, even from a folder without the library, keeps it.
    EXPECT_NO_THROW(BindClientLibrary("C:\\nowhere\\libpq.dll"));
    EXPECT_NO_THROW(BindClientLibrary(path));
    EXPECT_TRUE(std::filesystem::equivalent(installer::Utf8Path(BoundClientLibrary()),
                                            installer::Utf8Path(path), ec));
}

} // namespace
} // namespace qav::platform::win32
