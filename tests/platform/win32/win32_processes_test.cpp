/*
 * Checks that TWin32Processes finds and kills a process by its exe file name, in any letter case
 * and with any folder in front. startSleeper runs a uniquely named copy of the child in "sleep"
 * mode and keeps its process handle, so the test can see that the process really ended and read
 * its exit code.
 */
#include "platform/win32/system/win32_processes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>

#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"
#include "tests/platform/win32/win32_test_support.h"

namespace qav::platform::win32 {
namespace {

/// Starts the child program waiting until it is ended; its process handle is kept.
UniqueHandle startSleeper(const std::string& path) {
    TWin32CommandRunner quoting;
    std::wstring line = Widen(quoting.QuoteArgument(path) + " sleep");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The path is quoted because the copy lives in a folder with blanks; CreateProcessW may write
    // into the command line, so it gets the string's own buffer.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
        return {};
    ::CloseHandle(info.hThread);
    return UniqueHandle(info.hProcess);
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(Win32Processes, FindsAndKillsByExeNameInAnyCaseAndPathForm) {
    test::UniqueChild child;
    TWin32Processes processes;
    EXPECT_EQ(processes.FindProcessByExeName(child.name()), 0u);
    EXPECT_FALSE(processes.KillProcessByExeName(child.name()));

    UniqueHandle process = startSleeper(child.path());
    ASSERT_TRUE(process);
    const std::uint32_t pid = ::GetProcessId(process.get());
    for (const std::string& name : {child.name(), upper(child.name()), child.path(),
                                    "C:/any/where/" + child.name(), "D:\\QAV12\\" + upper(child.name())}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(processes.FindProcessByExeName(name), pid);
    }
    // Only the file name part counts, and all of it.
    EXPECT_EQ(processes.FindProcessByExeName(child.name().substr(1)), 0u);
    EXPECT_EQ(processes.FindProcessByExeName(child.path() + "\\"), 0u);

    EXPECT_TRUE(processes.KillProcessByExeName(upper(child.path())));
    // It has ended once the kill returns.
    EXPECT_EQ(::WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(::GetExitCodeProcess(process.get(), &code));
    // The process killed by name reports exit code 0.
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(processes.FindProcessByExeName(child.name()), 0u);
    EXPECT_FALSE(processes.KillProcessByExeName(child.name()));
}

} // namespace
} // namespace qav::platform::win32
