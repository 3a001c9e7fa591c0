#pragma once

// The POSIX implementations of every interface the installer window needs, in one place, so
// that the console front end and end-to-end tests drive the same platform.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "apps/qav-setup/posix_cluster_setup.h"
#include "installer/install_window.h"
#include "installer/resources.h"
#include "platform/posix/system/posix_command_runner.h"
#include "platform/posix/system/posix_processes.h"
#include "platform/posix/system/posix_run_lock.h"
#include "platform/posix/system/posix_shell.h"
#include "platform/posix/system/posix_version_info.h"

namespace qav::setup {

/// Resources read from files on disk: each (name, type) pair stands for one file.
class TFileResources final : public installer::IResources {
public:
    /// Makes the file at `path` the resource `name` of type `type`.
    void Add(const std::string& name, const std::string& type, const std::string& path);

    /// The file's bytes; nothing when no file stands for the resource. Throws when the file
    /// cannot be read.
    std::optional<std::vector<unsigned char>> FindResource(const std::string& name,
                                                           const std::string& type) override;

private:
    std::map<std::pair<std::string, std::string>, std::string> m_files;
};

/// The POSIX platform of the installer.
class TPosixInstallerPlatform {
public:
    /// `resources` holds the payload; qav-svc is looked for beside the running program.
    explicit TPosixInstallerPlatform(installer::IResources& resources);

    /// The interfaces for a window whose visible part is `view`; wait windows from `waitWindows`
    /// (empty: the installed factory).
    installer::TInstallerInterfaces Interfaces(installer::IInstallView& view,
                                               wait::TWaitWindowFactory waitWindows = {});

    /// Programs run without a shell: a path reaches them as one argument, never as code.
    platform::TPosixCommandRunner commands = platform::TPosixCommandRunner::WithoutShell();
    platform::TPosixProcesses processes;
    platform::TPosixShell shell;
    platform::TPosixVersionInfo version;
    TPosixClusterSetup cluster;
    platform::TPosixRunLock runLock;

private:
    installer::IResources& m_resources;
};

/// The path of qav-svc beside the executable at `executablePath`.
std::string ServiceToolBeside(const std::string& executablePath);

} // namespace qav::setup
