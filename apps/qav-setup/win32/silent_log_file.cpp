#include "apps/qav-setup/win32/silent_log_file.h"

#include <stdexcept>

#include "installer/log_file.h"
#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_text.h"

namespace qav::setup {

namespace win32 = platform::win32;

TSilentLogFile::TSilentLogFile(const std::string& path) : m_path(path) {
    // Append-only access: every write lands at the end, whoever else appends. A reparse point
    // (symbolic link, junction) is opened as itself, not followed, and refused below.
    m_file.reset(::CreateFileW(win32::Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!m_file) throw win32::Win32Error("/LOG=" + path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(m_file.get(), &info))
        throw win32::Win32Error("/LOG=" + path, ::GetLastError());
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks > 1) {
        m_file.reset();
        throw std::runtime_error("/LOG=" + path + ": is a link or a folder, not a file of its own");
    }
}

void TSilentLogFile::WriteLine(const std::string& line) {
    if (m_failed) return;
    const std::string bytes = line + "\r\n";
    DWORD written = 0;
    if (!::WriteFile(m_file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        m_failed = true;
        installer::WriteLogEntry(win32::Win32Error("/LOG=" + m_path, ::GetLastError()).what());
    }
}

namespace {

/// `text` with every LF made CR LF.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool writeTo(HANDLE handle, const std::string& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    // A console takes UTF-16 whatever its code page; a file or pipe gets UTF-8. A handle value
    // the program did not really inherit is neither and is left alone.
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = win32::Widen(text);
        DWORD written = 0;
        return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return false;
    DWORD written = 0;
    return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

} // namespace

bool WriteToStartingConsole(const std::string& text, bool error) {
    const std::string lines = withCrLf(text);
    // Redirected by the caller (a batch file writing to a file): the handle it gave.
    if (writeTo(::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), lines)) return true;
    // A program for the window has no console of its own; the one of cmd.exe that started it
    // takes the text (after the prompt that cmd.exe has already written).
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    win32::UniqueFileHandle console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
    const bool written = writeTo(console.get(), "\r\n" + lines);
    ::FreeConsole();
    return written;
}

} // namespace qav::setup
