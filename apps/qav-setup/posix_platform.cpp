/*
 * Maps (name, type) pairs to files on disk and reads a file's whole content on request, and
 * gathers the POSIX installer's interfaces into one bundle. The platform object owns the command
 * runner, processes, shell, version info, cluster setup and run lock. Interfaces hands out
 * pointers to these members, so the platform must outlive the bundle it returns. The cluster setup
 * is built from the command runner and the shell's executable path, which are declared before it
 * and so are already constructed.
 */
#include "apps/qav-setup/posix_platform.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/posix/svc/posix_service_control.h"
#include "platform/posix/svc/service_account.h"

namespace qav::setup {

void TFileResources::Add(const std::string& name, const std::string& type, const std::string& path) {
    // Adding the same pair again replaces the earlier path.
    m_files[{name, type}] = path;
}

std::optional<std::vector<unsigned char>> TFileResources::FindResource(const std::string& name,
                                                                       const std::string& type) {
    const auto it = m_files.find({name, type});
    if (it == m_files.end()) return std::nullopt;
    std::ifstream in(it->second, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + it->second);
    // Binary mode with istreambuf_iterator copies every byte unchanged; an empty file gives an
    // empty vector, not nullopt.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is expected; only badbit marks a failed read.
    if (in.bad()) throw std::runtime_error("Cannot read " + it->second);
    return bytes;
}

std::string ServiceToolBeside(const std::string& executablePath) {
    // For example, "/opt/qav/bin/qav-setup" gives "/opt/qav/bin/qav-svc".
    return (std::filesystem::path(executablePath).parent_path() / "qav-svc").string();
}

TPosixInstallerPlatform::TPosixInstallerPlatform(installer::IResources& resources)
    : cluster(commands, ServiceToolBeside(shell.ExecutablePath()), ::geteuid() == 0,
              platform::kServiceAccount),
      m_resources(resources) {}

installer::TInstallerInterfaces TPosixInstallerPlatform::Interfaces(installer::IInstallView& view,
                                                                    wait::TWaitWindowFactory waitWindows) {
    installer::TInstallerInterfaces i;
    i.view = &view;
    i.resources = &m_resources;
    i.commands = &commands;
    i.processes = &processes;
    i.shell = &shell;
    i.version = &version;
    i.cluster = &cluster;
    i.runLock = &runLock;
    // Each call makes a new service control object.
    i.serviceControl = [] { return platform::newServiceControl(); };
    i.waitWindows = std::move(waitWindows);
    return i;
}

} // namespace qav::setup
