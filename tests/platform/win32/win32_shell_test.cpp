/*
 * Tests TWin32Shell's folder lookups, shortcut creation and new-file writing against real folders
 * under a TempFolder with Vietnamese letters and blanks. Shortcuts are checked by loading the
 * saved link back through the shell link COM interfaces in readLink, which compares the resolved
 * target and working folder rather than only the file's existence.
 */
#include "platform/win32/system/win32_shell.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"
#include "tests/platform/win32/win32_test_support.h"

namespace qav::platform::win32 {
namespace {

using installer::Utf8Path;

bool isFolder(const std::string& path) {
    std::error_code ec;
    // Passing an error_code makes a missing or unreadable path give false instead of throwing.
    return std::filesystem::is_directory(Utf8Path(path), ec);
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(Utf8Path(path), ec);
}

/// Target and working folder of a saved shell link.
struct LinkContent {
    std::string target;
    std::string workingFolder;
};

// Each failed COM step returns the content so far, so a link that cannot be loaded shows empty
// target and working folder.
LinkContent readLink(const std::string& linkFile) {
    TComApartment apartment;
    TComPtr<IShellLinkW> link;
    TComPtr<IPersistFile> file;
    LinkContent content;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.put()))) ||
        FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))) ||
        FAILED(file->Load(Widen(linkFile).c_str(), STGM_READ)))
        return content;
    wchar_t text[MAX_PATH] = {};
    // The target as the shell opens it: through the link's item list.
    PIDLIST_ABSOLUTE items = nullptr;
    if (SUCCEEDED(link->GetIDList(&items)) && items != nullptr) {
        if (::SHGetPathFromIDListW(items, text)) content.target = Narrow(text);
        ::CoTaskMemFree(items);
    }
    // The buffer is cleared so target text cannot be read back as the working folder.
    text[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) content.workingFolder = Narrow(text);
    return content;
}

// The temporary folder ends with a backslash while special folders do not; unknown codes such as
// -1 or 0x7fff give empty text.
TEST(Win32Shell, FoldersAndOwnPath) {
    TWin32Shell shell;
    const std::string temp = shell.GetTempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '\\');
    EXPECT_TRUE(isFolder(temp));

    for (auto folder : {installer::TSpecialFolder::sfDesktop, installer::TSpecialFolder::sfAppData,
                        installer::TSpecialFolder::sfPersonal}) {
        const std::string path = shell.SpecialFolderPath(static_cast<int>(folder));
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        EXPECT_NE(path.back(), '\\');
    }
    EXPECT_EQ(shell.SpecialFolderPath(-1), "");
    EXPECT_EQ(shell.SpecialFolderPath(0x7fff), "");

    const std::string self = shell.ExecutablePath();
    EXPECT_TRUE(isFile(self)) << self;
    EXPECT_EQ(self.substr(self.find_last_of('\\') + 1), "test_platform_win32.exe");
}

// With an empty caption the link is named after the target with only its last extension replaced,
// so "Chương trình QAV.v12.exe" gives "Chương trình QAV.v12.lnk". A folder with or without its
// trailing backslash works, and the working folder is the target's folder ending in a backslash.
TEST(Win32Shell, ShortcutIsSavedInAFolderOrOnTheDesktop) {
    TWin32Shell shell;
    test::TempFolder place("lối tắt");
    // The target lives in a folder with Vietnamese letters and blanks too.
    const std::string target = place.path() + "\\Chương trình QAV.v12.exe";
    std::filesystem::copy_file(Utf8Path(test::ChildPath()), Utf8Path(target));
    const std::string targetFolder = place.path() + "\\";
    const std::string links = place.path() + "\\Liên kết";
    std::filesystem::create_directory(Utf8Path(links));

    struct Case {
        std::string caption;
        std::string folder;
        std::string linkFile;
    };
    const Case cases[] = {
        {"", links, links + "\\Chương trình QAV.v12.lnk"},
        {"Kế toán QAV 12", links + "\\", links + "\\Kế toán QAV 12.lnk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkFile);
        EXPECT_TRUE(shell.CreateShortcut(target, c.caption, c.folder, -1));
        ASSERT_TRUE(isFile(c.linkFile));
        const LinkContent content = readLink(c.linkFile);
        EXPECT_EQ(content.target, target);
        EXPECT_EQ(content.workingFolder, targetFolder);
    }

    // An empty folder with no code, and the desktop's code, both mean the desktop.
    const std::string caption = installer::UniqueFileName("QAV kiểm tra");
    const std::string onDesktop =
        shell.SpecialFolderPath(static_cast<int>(installer::TSpecialFolder::sfDesktop)) + "\\" + caption +
        ".lnk";
    for (int code : {-1, 0}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(shell.CreateShortcut(target, caption, "", code));
        EXPECT_TRUE(isFile(onDesktop));
        EXPECT_EQ(readLink(onDesktop).target, target);
        // Removing it after each code means the second round must create the link afresh.
        std::filesystem::remove(Utf8Path(onDesktop));
    }
}

// A missing target, a folder given as target and a missing link folder all fail, and no "QAV.lnk"
// is left behind.
TEST(Win32Shell, ShortcutNeedsAnExistingTargetAndFolder) {
    TWin32Shell shell;
    test::TempFolder place("thiếu");
    const std::string target = place.path() + "\\app.exe";
    std::filesystem::copy_file(Utf8Path(test::ChildPath()), Utf8Path(target));
    struct Case {
        std::string target;
        std::string folder;
    };
    const Case cases[] = {
        {place.path() + "\\missing.exe", place.path()},
        {place.path(), place.path()}, // a folder is not a target file
        {target, place.path() + "\\no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " -> " + c.folder);
        EXPECT_FALSE(shell.CreateShortcut(c.target, "QAV", c.folder, -1));
    }
    EXPECT_FALSE(isFile(place.path() + "\\QAV.lnk"));
}

std::string readAll(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes hold a zero, CR and LF and must be read back exactly, so readAll opens the file in
// binary mode. A second write to the same path throws Win32Error and leaves the first content; a
// missing parent folder also throws.
TEST(Win32Shell, NewFileNeverReplacesWhatIsThere) {
    TWin32Shell shell;
    test::TempFolder place("tệp mới");
    const std::string file = place.path() + "\\p.txt";
    const std::string bytes("secret\0\r\n", 9);
    shell.WriteNewFile(file, bytes);
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_THROW(shell.WriteNewFile(file, "other"), Win32Error);
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_THROW(shell.WriteNewFile(place.path() + "\\no such folder\\p.txt", "x"), Win32Error);
}

} // namespace
} // namespace qav::platform::win32
