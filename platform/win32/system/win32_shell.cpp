/*
 * Shell services for the installer: the temporary folder, special folders, shell links, the
 * program's path, writing a new file and judging an install folder's drive. Small wide-string path
 * helpers are shared by the methods; paths cross the interface as narrow strings and go through
 * Widen and Narrow. CreateShortcut places its link either in a special folder given by code or in
 * an existing folder. DriveProblem and IsFixedDisk both reduce the folder to its root with
 * driveRoot before asking GetDriveTypeW.
 */
#include "platform/win32/system/win32_shell.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

namespace {

bool isDelim(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool fileExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool folderExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/// The folder part of a path, with its trailing delimiter ("C:\A\b.exe" -> "C:\A\").
std::wstring folderPart(const std::wstring& path) {
    // A colon counts as a delimiter too, so "C:b.exe" gives "C:"; a bare name gives an empty
    // folder.
    const std::size_t delim = path.find_last_of(L"\\/:");
    return delim == std::wstring::npos ? std::wstring() : path.substr(0, delim + 1);
}

/// The file name of a path without its extension ("C:\A\b.c.exe" -> "b.c").
std::wstring baseName(const std::wstring& path) {
    std::wstring name = path.substr(folderPart(path).size());
    // Only the file name is searched, so a dot in a folder name never cuts it; a name without a
    // dot stays whole.
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

std::wstring withoutTrailingDelim(std::wstring path) {
    if (!path.empty() && isDelim(path.back())) path.pop_back();
    return path;
}

std::wstring specialFolder(int code) {
    wchar_t path[MAX_PATH] = {};
    // A negative code gives an empty path without calling the shell, and so does a failed lookup.
    if (code < 0 || FAILED(::SHGetFolderPathW(nullptr, code, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return withoutTrailingDelim(path);
}

} // namespace

std::string TWin32Shell::GetTempFolder() {
    // Asked with no buffer, it returns the size needed including the terminating null; the second
    // call returns the length without it.
    const DWORD needed = ::GetTempPathW(0, nullptr);
    if (needed == 0) return {};
    std::wstring path(needed, L'\0');
    const DWORD length = ::GetTempPathW(needed, path.data());
    // A length not below the first answer means the path grew between the calls, so nothing is
    // returned.
    if (length == 0 || length >= needed) return {};
    path.resize(length);
    if (!isDelim(path.back())) path += L'\\';
    return Narrow(path);
}

std::string TWin32Shell::SpecialFolderPath(int code) {
    return Narrow(specialFolder(code));
}

bool TWin32Shell::CreateShortcut(const std::string& target, const std::string& caption,
                                 const std::string& folder, int code) {
    const std::wstring targetPath = Widen(target);
    if (!fileExists(targetPath)) return false;
    const std::wstring name = caption.empty() ? baseName(targetPath) : Widen(caption);

    // Declared before the COM pointers, the apartment is destroyed after them, so they are
    // released while COM is still initialised.
    TComApartment apartment;
    TComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.put()))))
        return false;
    if (FAILED(link->SetPath(targetPath.c_str())) ||
        FAILED(link->SetWorkingDirectory(folderPart(targetPath).c_str())))
        return false;

    // With neither a folder nor a code, special folder code 0 is used. Any code from 0 up wins
    // over the folder; only a negative code uses the folder, which must already exist.
    if (folder.empty() && code == -1) code = 0;
    std::wstring linkFolder;
    if (code >= 0) {
        linkFolder = specialFolder(code);
        if (linkFolder.empty()) return false;
    } else {
        linkFolder = withoutTrailingDelim(Widen(folder));
        if (!folderExists(linkFolder)) return false;
    }
    const std::wstring linkFile = linkFolder + L"\\" + name + L".lnk";

    TComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put())))) return false;
    return SUCCEEDED(file->Save(linkFile.c_str(), FALSE));
}

std::string TWin32Shell::ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // Tried at 260 characters, then 520, 1040 and so on until the path fits.
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A full buffer means the path was cut.
        if (length < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

void TWin32Shell::WriteNewFile(const std::string& path, std::string_view data) {
    const std::wstring widePath = Widen(path);
    UniqueFileHandle file(::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowLastError("Cannot write " + path);
    DWORD error = ERROR_SUCCESS;
    std::size_t written = 0;
    while (written < data.size()) {
        // Each write is capped at 1 GiB so that the count fits a DWORD.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(file.get(), data.data() + written, chunk, &done, nullptr)) {
            error = ::GetLastError();
            break;
        }
        written += done;
    }
    // The handle is released so that it is closed only once. A close failure is reported only when
    // every write succeeded, so the first error is kept.
    if (!::CloseHandle(file.release()) && error == ERROR_SUCCESS) error = ::GetLastError();
    if (error != ERROR_SUCCESS) {
        ::DeleteFileW(widePath.c_str());
        throw Win32Error("Cannot write " + path, error);
    }
}

namespace {

/// The root of a folder's volume as GetDriveTypeW takes it: "D:\" or "\\server\share\";
/// empty for a relative folder.
std::wstring driveRoot(const std::wstring& folder) {
    // "D:\Apps" and "D:" both give "D:\".
    if (folder.size() >= 2 && folder[1] == L':') return folder.substr(0, 2) + L"\\";
    if (folder.size() > 2 && isDelim(folder[0]) && isDelim(folder[1])) {
        // For "\\server\share\dir" the first delimiter after "server" and the one after "share"
        // are found, giving "\\server\share\"; "\\server\share" without a delimiter after it is
        // taken whole and gets a backslash.
        std::size_t at = folder.find_first_of(L"\\/", 2);
        if (at != std::wstring::npos) at = folder.find_first_of(L"\\/", at + 1);
        return (at == std::wstring::npos ? folder : folder.substr(0, at)) + L"\\";
    }
    return {};
}

} // namespace

std::string TWin32Shell::DriveProblem(const std::string& folder) {
    const std::wstring root = driveRoot(Widen(folder));
    if (root.empty()) return {};
    // The root without its backslash, such as "D:", is named in the messages.
    const std::string drive = Narrow(root.substr(0, root.size() - 1));
    switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_NO_ROOT_DIR:
    case DRIVE_UNKNOWN:
        return "Không có ổ đĩa " + drive + " trên máy này (thư mục cài đặt " + folder +
               "). Hãy chọn thư mục trên ổ đĩa khác, ví dụ C:\\QAV12.";
    case DRIVE_CDROM:
        return "Ổ đĩa " + drive + " là ổ CD/DVD, không cài đặt được vào thư mục " + folder +
               ". Hãy chọn thư mục trên ổ đĩa cứng, ví dụ C:\\QAV12.";
    case DRIVE_REMOTE:
        return "Thư mục cài đặt " + folder +
               " nằm trên ổ đĩa mạng; PostgreSQL cần thư mục trên ổ đĩa của máy này, ví dụ C:\\QAV12.";
    // Fixed, removable and RAM drives give no message.
    default:
        return {};
    }
}

bool TWin32Shell::IsFixedDisk(const std::string& folder) {
    const std::wstring root = driveRoot(Widen(folder));
    return !root.empty() && ::GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
}

} // namespace qav::platform::win32
