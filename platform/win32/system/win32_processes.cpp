/*
 * Finds a running process by the file name part of an executable path, and ends it.
 * FindProcessByExeName walks a tool-help snapshot of all processes, compares each entry's file
 * name with the wanted one while ignoring ASCII case, and returns the id of the first match. It
 * returns 0 when nothing matches, when the path has no file name or when the snapshot fails.
 * KillProcessByExeName builds on it: it terminates that one process and waits up to kKillWaitMs
 * for it when the handle allows waiting.
 */
#include "platform/win32/system/win32_processes.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>

#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

namespace {

constexpr DWORD kKillWaitMs = 5000;

std::wstring fileNamePart(const std::wstring& path) {
    const std::size_t delim = path.find_last_of(L"\\/");
    return delim == std::wstring::npos ? path : path.substr(delim + 1);
}

// Only A to Z are folded, so "Setup.EXE" equals "setup.exe" but other letters must match exactly;
// different lengths never match.
bool equalsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

} // namespace

std::uint32_t TWin32Processes::FindProcessByExeName(const std::string& exePath) {
    const std::wstring wanted = fileNamePart(Widen(exePath));
    // A path ending in a backslash or slash has no file name, so nothing is searched for.
    if (wanted.empty()) return 0;
    UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        // The snapshot names the executable's file; some systems give its whole path.
        if (equalsIgnoringAsciiCase(fileNamePart(entry.szExeFile), wanted)) return entry.th32ProcessID;
    }
    return 0;
}

bool TWin32Processes::KillProcessByExeName(const std::string& exePath) {
    const std::uint32_t pid = FindProcessByExeName(exePath);
    // Zero covers both "no such process" and a failed snapshot.
    if (pid == 0) return false;
    // A process ends some time after TerminateProcess; its executable stays locked until then.
    UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (process) {
        if (::TerminateProcess(process.get(), 0)) ::WaitForSingleObject(process.get(), kKillWaitMs);
        return true;
    }
    // Without SYNCHRONIZE access it cannot wait, so it retries with terminate access only; a match
    // found counts as true even when this open fails too.
    process.reset(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (process) ::TerminateProcess(process.get(), 0);
    return true;
}

} // namespace qav::platform::win32
