#include "apps/qav-setup/win32/win32_platform.h"

#include <memory>
#include <utility>

#include "platform/win32/svc/win32_service_control.h"

namespace qav::setup {

installer::TInstallerInterfaces TWin32InstallerPlatform::Interfaces(installer::IInstallView& view,
                                                                    wait::TWaitWindowFactory waitWindows) {
    installer::TInstallerInterfaces i;
    i.view = &view;
    i.resources = &resources;
    i.commands = &commands;
    i.processes = &processes;
    i.shell = &shell;
    i.version = &version;
    i.cluster = &cluster;
    i.runLock = &runLock;
    i.serviceControl = [] { return std::make_shared<platform::win32::TWin32ServiceControl>(); };
    i.waitWindows = std::move(waitWindows);
    return i;
}

} // namespace qav::setup
