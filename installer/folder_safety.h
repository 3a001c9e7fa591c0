#pragma once

// Whether an install folder may be used at all: it must be absolute, and it must not hold a
// character that a shell would act on. The folder reaches shells that the installer does not
// control (initdb's probe of its server program, pg_ctl starting the server, cmd.exe on
// Windows), so it is judged before anything is extracted or started.

#include <string>

namespace qav::installer {

/// The command rules a folder must survive.
enum class TCommandRules {
    crPosix,   ///< /bin/sh, the folder inside double quotes: $ ` " \ act there
    crWindows, ///< cmd.exe: & | < > ^ % and double quotes act there
};

#ifdef _WIN32
inline constexpr TCommandRules kPlatformCommandRules = TCommandRules::crWindows;
#else
inline constexpr TCommandRules kPlatformCommandRules = TCommandRules::crPosix;
#endif

/// The characters of `folder` that the rules refuse, each once, in order of appearance;
/// control characters are named as "\xNN". Empty when there is none.
std::string UnsafeFolderCharacters(const std::string& folder, TCommandRules rules);

/// True for an absolute folder: "/..." under POSIX rules, "X:\..." or "\\server\..." under
/// Windows rules.
bool IsAbsoluteFolder(const std::string& folder, TCommandRules rules);

/// True when `folder` holds a character outside ASCII (a Vietnamese letter, say).
bool HasNonAsciiLetters(const std::string& folder);

/// The message that refuses a folder with letters outside ASCII, which PostgreSQL for Windows
/// cannot take; empty for an ASCII folder.
std::string AsciiFolderRefusal(const std::string& folder);

/// The message that refuses `folder`, empty when it may be used.
std::string InstallFolderRefusal(const std::string& folder, TCommandRules rules = kPlatformCommandRules);

} // namespace qav::installer
