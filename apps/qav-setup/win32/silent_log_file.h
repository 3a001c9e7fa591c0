#pragma once

// What qav-setup.exe needs beyond its window: the file of /LOG=, and text for the console it was
// started from (/? and command-line errors).

#include <string>

#include "platform/win32/common/win_handle.h"

namespace qav::setup {

/// The file of /LOG=: opened once, created when missing and appended to otherwise; UTF-8 lines
/// ending in CR LF. The installer runs as administrator, so a link at that path (symbolic link,
/// junction or a second hard link) is refused rather than written through into a file the
/// caller may not be allowed to change.
class TSilentLogFile {
public:
    /// Opens `path` (UTF-8); throws a std::runtime_error naming it when it cannot.
    explicit TSilentLogFile(const std::string& path);

    /// Appends `line` and CR LF. The first failure is noted in the installer's log, then the
    /// file is left alone: the install goes on.
    void WriteLine(const std::string& line);

private:
    std::string m_path;
    platform::win32::UniqueFileHandle m_file;
    bool m_failed = false;
};

/// Writes `text` (UTF-8, LF line ends) to the standard output (`error`: standard error) the
/// program was given, else to the console of the process that started it. False when there is
/// neither: a program started from Explorer.
bool WriteToStartingConsole(const std::string& text, bool error);

} // namespace qav::setup
