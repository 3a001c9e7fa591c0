#include "installer/log_file.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "installer/folders.h"
#include "installer/platform_api.h"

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
    for (const std::string& folder : candidateFolders())
        if (ForceFolder(folder)) return folder;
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
        // file cannot be opened (a read-only program folder), so that no entry is lost.
        for (const std::string& folder : candidateFolders()) {
            if (!ForceFolder(folder)) continue;
            std::ofstream file(Utf8Path(folder) / Utf8Path(name), std::ios::binary | std::ios::app);
            if (!file) continue;
            file.write(entry.data(), static_cast<std::streamsize>(entry.size()));
            return;
        }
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
