#include "apps/qav-setup/win32/win32_platform.h"

#include <memory>
#include <string>
#include <utility>

#include "installer/log_file.h"
#include "platform/win32/common/win_error.h"
#include "platform/win32/svc/win32_service_control.h"
#include "platform/win32/system/win32_client_library.h"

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
    // libpq.dll of the installed server, after the runtime it needs; the error shown to the user
    // is Vietnamese, the log keeps the system's error code as well.
    i.bindDatabaseClient = [](const std::string& installDir) {
        const std::string path = installDir + installer::DefaultPayloadNames().clientLibrary;
        try {
            platform::win32::BindClientLibrary(path);
        } catch (const platform::win32::Win32Error& error) {
            installer::WriteLogEntry("Cannot load the PostgreSQL client library " + path + ": Win32 error " +
                                     std::to_string(error.code()));
            throw;
        }
    };
    i.waitWindows = std::move(waitWindows);
    return i;
}

} // namespace qav::setup
