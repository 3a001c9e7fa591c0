#pragma once

// The installer's daily log file: error details go here, progress goes to the memo.

#include <functional>
#include <string>
#include <vector>

namespace qav::installer {

class IShell;

/// A local date and time as the log file writes it.
struct TLogTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// Gives the current local time.
using TLogClock = std::function<TLogTime()>;

/// The current local time.
TLogTime LocalNow();

/// Where the log file goes and which clock stamps its entries.
struct TLogFileSettings {
    std::string executablePath; ///< the installer's executable: its folder holds "LOG"
    std::string tempFolder;     ///< the fallback: this folder's "LOG"
    TLogClock clock;            ///< LocalNow when empty
};

/// Settings for the running program: its own executable and the shell's temporary folder.
TLogFileSettings LogFileSettingsFor(IShell& shell);

/// A daily log file: folder "LOG" beside the executable (the temporary folder's "LOG" when that
/// can be neither found nor created), named after the executable's file name and the day
/// ("Setup.exe.2026_12_12.log"), one entry per call: "yyyy-mm-dd hh:nn:ss.zzz; " + text + CR LF,
/// UTF-8 without byte-order mark. Every write of every instance holds one process-wide lock.
/// Off Windows the file is opened without following a link, and a folder is passed over for the
/// next one when another account could plant a link in it: a folder (or a link in its place)
/// that is not ours or root's, that its group or others may write, or whose parent they may
/// write without the sticky bit; and a day's file that is a link, another account's, or has a
/// second name.

class TLogFile {
public:
    explicit TLogFile(TLogFileSettings settings);

    /// Appends one entry to the file of the current day. Never throws: a log that cannot be
    /// written has nowhere to report that.
    void WriteLogEntry(const std::string& text) const;

    /// The folder the next entry goes to, created when missing; empty when no folder can be
    /// made or used (see above).
    std::string LogFolder() const;

    /// The file the next entry goes to (today's file in LogFolder); empty when no folder can be
    /// made.
    std::string LogFilePath() const;

    /// The file name (without folder) for a day.
    std::string LogFileName(const TLogTime& time) const;

    /// One entry, time prefix and CR LF included.
    static std::string FormatEntry(const TLogTime& time, const std::string& text);

private:
    /// "LOG" beside the executable, then "LOG" in the temporary folder.
    std::vector<std::string> candidateFolders() const;

    TLogFileSettings m_settings;
};

/// Switches the process's log file on with these settings. Before this, WriteLogEntry writes
/// nothing.
void EnableFileLog(TLogFileSettings settings);

/// Switches the process's log file off again.
void DisableFileLog();

/// The file the process's next log entry goes to; empty while the log is off.
std::string LogFilePath();

/// A line for a message box that tells where the details are (a carriage return, then "Xem chi
/// tiết trong file log: " and the path); empty while the log is off.
std::string LogFileHint();

/// Appends one entry to the process's log file when it is switched on; safe from any thread.
void WriteLogEntry(const std::string& text);

} // namespace qav::installer
