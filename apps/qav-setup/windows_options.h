#pragma once

// The command line of qav-setup.exe: the installer window, or the same install sequence without
// any window for technicians who deploy by script.
//   qav-setup.exe [/S] [/DIR=folder] [/LOG=file] [/?]
// Portable so that its tests run on every build.

#include <string>
#include <vector>

namespace qav::setup {

/// What qav-setup.exe is asked to do.
enum class TWindowsRun {
    wrWindow,     ///< the installer window; its folder box holds `dir` when one is given
    wrSilent,     ///< the install sequence with no window and no message box
    wrHelp,       ///< show the options and end with exit code 0
    wrUsageError, ///< show `error` and the options and end with kExitUsage
};

struct TWindowsOptions {
    TWindowsRun run = TWindowsRun::wrWindow;
    std::string dir;   ///< /DIR=: the install folder; empty: the settings' default
    std::string log;   ///< /LOG=: a file that a silent run's lines are appended to; empty: none
    std::string error; ///< wrUsageError: what is wrong, for the user
};

/// The exit code of a command line that cannot be read.
inline constexpr int kExitUsage = 2;

/// Reads the arguments after the program's name, as CommandLineToArgvW splits them (UTF-8).
/// Option names are case-insensitive; /DIR= and /LOG= take the rest of their argument; a later
/// option replaces an earlier one. A wrong argument wins over /?, and /? over /S.
TWindowsOptions ParseWindowsOptions(const std::vector<std::string>& args);

/// The options text (UTF-8, LF line ends), naming `defaultDir` as the default install folder.
std::string WindowsUsage(const std::string& defaultDir);

} // namespace qav::setup
