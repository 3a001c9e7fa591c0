#pragma once

// The Win32 implementations of every interface the installer window needs, in one place: the
// counterpart of the POSIX bundle of the console front end.

#include "installer/cluster_setup.h"
#include "installer/install_window.h"
#include "platform/win32/system/win32_command_runner.h"
#include "platform/win32/system/win32_processes.h"
#include "platform/win32/system/win32_resources.h"
#include "platform/win32/system/win32_run_lock.h"
#include "platform/win32/system/win32_shell.h"
#include "platform/win32/system/win32_version_info.h"

namespace qav::setup {

/// The Windows platform of the installer: the payload from the program's own resources, commands
/// through cmd.exe, the service control manager of this computer.
class TWin32InstallerPlatform {
public:
    TWin32InstallerPlatform() = default;
    TWin32InstallerPlatform(const TWin32InstallerPlatform&) = delete;
    TWin32InstallerPlatform& operator=(const TWin32InstallerPlatform&) = delete;

    /// The interfaces for a window whose visible part is `view`; wait windows from `waitWindows`
    /// (empty: the installed factory).
    installer::TInstallerInterfaces Interfaces(installer::IInstallView& view,
                                               wait::TWaitWindowFactory waitWindows = {});

    platform::win32::TWin32CommandRunner commands;
    platform::win32::TWin32Processes processes;
    platform::win32::TWin32Shell shell;
    platform::win32::TWin32VersionInfo version;
    platform::win32::TWin32RunLock runLock;
    platform::win32::TWin32Resources resources;
    installer::TWin32ClusterSetup cluster{commands};
};

} // namespace qav::setup
