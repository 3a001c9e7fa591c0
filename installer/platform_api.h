#pragma once

// Interfaces through which the installer reaches the operating system. The install sequence is
// written against these; each platform layer (POSIX, Win32) implements them.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "installer/command_runner.h"
#include "installer/install_folder_check.h"

namespace qav::installer {

/// Runs an external command line hidden and feeds its console output to a line callback.
class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;

    /// Runs `commandLine` and waits for it without a time limit. Output goes line by line to
    /// `onLine` (on the calling thread) or, without a callback, into `output`. Returns the exit
    /// code, kNoExitCode when the command could not be started, kAbortedExitCode after `abort`
    /// was set. Never throws by itself; an error raised by `onLine` ends the command and goes on.
    virtual std::uint32_t RunCommandLine(const std::string& commandLine, std::string& output,
                                         const LineCallback& onLine = {}, bool rawOutput = false,
                                         std::atomic<bool>* abort = nullptr,
                                         const std::string& workingFolder = {}) = 0;

    /// `argument` quoted for a command line of this runner, so that blanks, quotes and other
    /// special characters (in a path, say) reach the program as one unchanged argument.
    virtual std::string QuoteArgument(const std::string& argument) const = 0;
};

/// Running processes, found by the file name of their executable.
class IProcesses {
public:
    virtual ~IProcesses() = default;

    /// Process id of the first running process whose executable file name equals the file name
    /// part of `exePath` (ASCII letters compared without case); 0 when none.
    virtual std::uint32_t FindProcessByExeName(const std::string& exePath) = 0;

    /// Terminates the first match of FindProcessByExeName. True when a process was found, whether
    /// or not it could be terminated.
    virtual bool KillProcessByExeName(const std::string& exePath) = 0;
};

/// Special folder codes understood by IShell::SpecialFolderPath (the Windows CSIDL values).
enum class TSpecialFolder : int {
    sfDesktop = 0x0000,
    sfPrograms = 0x0002,
    sfPersonal = 0x0005,
    sfAppData = 0x001a,
    sfLocalAppData = 0x001c,
    sfProfile = 0x0028,
};

/// The desktop shell: shortcuts, special folders, the temporary folder, the program's own path.
class IShell {
public:
    virtual ~IShell() = default;

    /// The user's temporary folder with its trailing path delimiter.
    virtual std::string GetTempFolder() = 0;

    /// Path of a special folder (code as in TSpecialFolder) without a trailing delimiter; empty
    /// when the code is unknown or the folder cannot be told.
    virtual std::string SpecialFolderPath(int code) = 0;

    /// Places a shortcut to `target` named after `caption` (the target's file name without its
    /// extension when empty) in `folder`, or in the special folder `code` when `code` >= 0; an
    /// empty folder with code -1 means the desktop. True when the shortcut file was saved.
    virtual bool CreateShortcut(const std::string& target, const std::string& caption,
                                const std::string& folder, int code) = 0;

    /// Full path of the running program's executable.
    virtual std::string ExecutablePath() = 0;

    /// Creates `path` as a new file (on POSIX readable and writable by its owner only) and writes
    /// `data` into it. A file or link already there makes the call fail rather than be written
    /// through; on any failure nothing of the new file is left. Throws a std::runtime_error
    /// (std::system_error on POSIX, Win32Error on Windows) naming the path.
    virtual void WriteNewFile(const std::string& path, std::string_view data) = 0;

    /// Why the drive of `folder` cannot hold an installation (it does not exist, is a CD or DVD
    /// drive or a network drive), as a Vietnamese sentence naming the drive; empty when it can.
    virtual std::string DriveProblem(const std::string& folder) {
        (void)folder;
        return {};
    }

    /// True when the drive of `folder` exists and is a fixed disk of this computer.
    virtual bool IsFixedDisk(const std::string& folder) { return DriveProblem(folder).empty(); }

    /// Free bytes for this process on the disk of `folder` (or of its nearest existing parent);
    /// nothing when it cannot be told.
    virtual std::optional<std::uint64_t> FreeBytes(const std::string& folder) { return FreeBytesOf(folder); }
};

/// Keeps a second installer from running while this one does.
class IRunLock {
public:
    virtual ~IRunLock() = default;

    /// Takes the installers' common lock (a file in `tempFolder` on POSIX, a named mutex on
    /// Windows) and holds it until Release. False when another process holds it; throws when the
    /// lock cannot be made.
    virtual bool TryAcquire(const std::string& tempFolder) = 0;

    /// Lets the lock go; nothing when it is not held.
    virtual void Release() = 0;
};

/// What the installer needs to know about the operating system.
class IVersionInfo {
public:
    virtual ~IVersionInfo() = default;

    /// The system's name and edition, such as "Windows 11" or "Debian GNU/Linux 12 (bookworm)".
    virtual std::string SystemName() = 0;

    /// The major version number as the system records it (10 also on Windows 11; the kernel's
    /// major number on Linux).
    virtual int MajorVersion() = 0;

    /// True when the system is 64-bit.
    virtual bool Is64Bit() = 0;

    /// True when the system's version is one the installer supports (Windows: major version 10
    /// or later; Linux: any). The 64-bit test is separate.
    virtual bool MeetsMinimumVersion() = 0;
};

} // namespace qav::installer
