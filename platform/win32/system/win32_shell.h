#pragma once

#include <string>

#include "installer/platform_api.h"

namespace qav::platform::win32 {

/// The Windows shell: the temporary folder, special folders by their CSIDL code, shell links and
/// the program's own path.
class TWin32Shell final : public installer::IShell {
public:
    /// GetTempPathW, with its trailing backslash.
    std::string GetTempFolder() override;

    /// SHGetFolderPathW of the code, without a trailing backslash; empty for an unknown code.
    std::string SpecialFolderPath(int code) override;

    /// Saves "<folder>\<caption>.lnk", a shell link to `target` that starts in the target's
    /// folder; no description, arguments, icon or hot key. COM is initialised for the call.
    bool CreateShortcut(const std::string& target, const std::string& caption, const std::string& folder,
                        int code) override;

    /// GetModuleFileNameW of the program, however long its path.
    std::string ExecutablePath() override;

    /// CreateFileW(CREATE_NEW), then WriteFile until all is written; the file is deleted again
    /// when a write fails.
    void WriteNewFile(const std::string& path, std::string_view data) override;

    /// GetDriveTypeW of the folder's root ("D:\", "\\server\share\"): a drive that does not
    /// exist, a CD or DVD drive and a network drive cannot hold the cluster that the service
    /// account runs.
    std::string DriveProblem(const std::string& folder) override;

    /// A fixed disk (DRIVE_FIXED) of this computer.
    bool IsFixedDisk(const std::string& folder) override;
};

} // namespace qav::platform::win32
