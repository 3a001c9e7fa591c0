#include "installer/log_file.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "installer/folders.h"
#include "installer/platform_api.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qav::installer {

namespace {

/// The one lock of the process: entries from the worker and the interface thread never
/// interleave, whichever TLogFile writes them.
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const TLogFile>& processLog() {
    static std::shared_ptr<const TLogFile> log;
    return log;
}

std::mutex& processLogMutex() {
    static std::mutex mutex;
    return mutex;
}

#ifndef _WIN32

/// True for an owner that may write our folders: this process's account or root.
bool trustedOwner(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

/// True when no other account can put a file or a link into @p folder or swap it for another:
/// the folder is a real folder (not a link) of ours or root's that only its owner may write,
/// and its parent, when others may write there, has the sticky bit (as /tmp has), so that the
/// folder cannot be renamed away by them.
bool folderClosedToOthers(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!trustedOwner(st.st_uid) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    const std::string parent = PathToUtf8(Utf8Path(folder).parent_path());
    struct stat up {};
    if (::stat(parent.c_str(), &up) != 0) return false;
    return (up.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (up.st_mode & S_ISVTX) != 0;
}

/// True for a file that is ours alone: a regular file of ours or root's with one name.
bool fileOfOurs(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && trustedOwner(st.st_uid);
}

/// True when @p path is missing or a file of ours alone (not a link, see fileOfOurs).
bool fileUsable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return fileOfOurs(st);
}

/// Appends @p entry to @p path without following a link there: a link or a file that is not
/// ours alone (another account's, or with a second name) is refused. False when nothing was
/// written.
bool appendNoFollow(const std::string& path, const std::string& entry) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && fileOfOurs(st);
    for (std::size_t done = 0; ok && done < entry.size();) {
        const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

#else

/// True when @p path is a reparse point: a symbolic link, a junction or a mount point.
bool isReparsePoint(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf8Path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

/// Appends @p entry to @p path without following a reparse point there: the link itself is
/// opened, seen and refused, as is a file with a second name. False when nothing was written.
bool appendNoFollow(const std::string& path, const std::string& entry) {
    const HANDLE opened = ::CreateFileW(
        Utf8Path(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const UniqueHandle file(opened);
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = ::GetFileInformationByHandle(opened, &info) != 0 &&
              (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
              info.nNumberOfLinks == 1;
    for (std::size_t done = 0; ok && done < entry.size();) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(entry.size() - done, 1U << 20));
        ok = ::WriteFile(opened, entry.data() + done, chunk, &written, nullptr) != 0 && written > 0;
        done += written;
    }
    return ok;
}

#endif

/// The folder made when missing and, off Windows, closed to other accounts (see
/// folderClosedToOthers); on Windows not a reparse point.
bool usableFolder(const std::string& folder) {
#ifdef _WIN32
    return ForceFolder(folder) && !isReparsePoint(folder);
#else
    // Made by us with no write right for others, whatever the umask says.
    ::mkdir(folder.c_str(), 0755);
    return ForceFolder(folder) && folderClosedToOthers(folder);
#endif
}

/// True when the file @p name in @p folder may take entries: no link is there, and off Windows
/// no file of another account's.
bool usableFile(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return !isReparsePoint(PathToUtf8(Utf8Path(folder) / Utf8Path(name)));
#else
    return fileUsable(PathToUtf8(Utf8Path(folder) / Utf8Path(name)));
#endif
}

/// Appends @p entry to the file @p name in @p folder; false when nothing could be written.
bool appendEntry(const std::string& folder, const std::string& name, const std::string& entry) {
    return appendNoFollow(PathToUtf8(Utf8Path(folder) / Utf8Path(name)), entry);
}

} // namespace

TLogTime LocalNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
}

TLogFileSettings LogFileSettingsFor(IShell& shell) {
    return {shell.ExecutablePath(), shell.GetTempFolder(), {}};
}

TLogFile::TLogFile(TLogFileSettings settings) : m_settings(std::move(settings)) {
    if (!m_settings.clock) m_settings.clock = LocalNow;
}

std::vector<std::string> TLogFile::candidateFolders() const {
    std::vector<std::string> folders;
    if (!m_settings.executablePath.empty())
        folders.push_back(PathToUtf8(Utf8Path(m_settings.executablePath).parent_path() / "LOG"));
    if (!m_settings.tempFolder.empty())
        folders.push_back(PathToUtf8(Utf8Path(m_settings.tempFolder) / "LOG"));
    return folders;
}

std::string TLogFile::LogFolder() const {
    const std::string name = LogFileName(m_settings.clock());
    for (const std::string& folder : candidateFolders())
        if (usableFolder(folder) && usableFile(folder, name)) return folder;
    return {};
}

std::string TLogFile::LogFilePath() const {
    const std::string folder = LogFolder();
    if (folder.empty()) return {};
    return PathToUtf8(Utf8Path(folder) / Utf8Path(LogFileName(m_settings.clock())));
}

std::string TLogFile::LogFileName(const TLogTime& time) const {
    char date[32];
    std::snprintf(date, sizeof date, ".%04d_%02d_%02d.log", time.year, time.month, time.day);
    return PathToUtf8(Utf8Path(m_settings.executablePath).filename()) + date;
}

std::string TLogFile::FormatEntry(const TLogTime& time, const std::string& text) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d; ", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond);
    return stamp + text + "\r\n";
}

void TLogFile::WriteLogEntry(const std::string& text) const {
    try {
        std::lock_guard lock(logMutex());
        const TLogTime now = m_settings.clock();
        const std::string entry = FormatEntry(now, text);
        const std::string name = LogFileName(now);
        // The temporary folder's LOG also takes the entry when the first folder exists but its
        // file cannot be opened (a read-only program folder), or when another account could
        // plant a link there (a folder it may write, a link at the file's name), so that no entry
        // is lost and none is written through a link.
        for (const std::string& folder : candidateFolders())
            if (usableFolder(folder) && appendEntry(folder, name, entry)) return;
    } catch (...) {
        // A log that cannot be written has nowhere to report that; the installer goes on.
    }
}

void EnableFileLog(TLogFileSettings settings) {
    auto log = std::make_shared<const TLogFile>(std::move(settings));
    std::lock_guard lock(processLogMutex());
    processLog() = std::move(log);
}

void DisableFileLog() {
    std::lock_guard lock(processLogMutex());
    processLog().reset();
}

std::string LogFilePath() {
    std::shared_ptr<const TLogFile> log;
    {
        std::lock_guard lock(processLogMutex());
        log = processLog();
    }
    return log ? log->LogFilePath() : std::string();
}

std::string LogFileHint() {
    const std::string path = LogFilePath();
    return path.empty() ? "" : std::string(1, '\r') + "Xem chi tiết trong file log: " + path;
}

void WriteLogEntry(const std::string& text) {
    std::shared_ptr<const TLogFile> log;
    {
        std::lock_guard lock(processLogMutex());
        log = processLog();
    }
    if (log) log->WriteLogEntry(text);
}

} // namespace qav::installer
