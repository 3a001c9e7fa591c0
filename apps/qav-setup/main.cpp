// qav-setup: the installer on a Linux console.
//   qav-setup [--dir DIR] [--port N] [--yes] [--payload FILE]
// Standard output: the memo lines exactly as the installer writes them, "[Thông báo] " lines
// for its message boxes and "[Chờ] " lines for its wait windows (a spinner on a terminal).
// Standard error: "[Lỗi] " lines for the errors it shows. The database password comes from
// QAV_DB_PASSWORD or the built-in default; the embedded payload opens with the passwords it was
// packed with, a --payload file with QAV_PAYLOAD_PASSWORD and QAV_ARCHIVE_PASSWORD when set.
// Exit codes: see "qav-setup exit codes" in README.md.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "apps/qav-setup/console_ui.h"
#include "apps/qav-setup/posix_platform.h"
#include "apps/qav-setup/setup_options.h"
#include "installer/cluster_setup.h"
#include "installer/install_settings.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "payload/embedded_resources.h"
#include "structure/types.h"
#include "wait/interface_queue.h"
#include "wait/wait_runner.h"

namespace {

constexpr int kExitFrontEndFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 20;

/// Asks before installing into `dir`; true to go on.
bool confirm(const std::string& dir) {
    std::cout << "Cài đặt QAV 12.0\nNơi cài đặt: " << dir << "\nCài đặt (C) hay Hủy bỏ (H)? [C] "
              << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return !(answer == "h" || answer == "H" || answer == "k" || answer == "K");
}

} // namespace

int main(int argc, char** argv) {
    using namespace qav;
    std::string error;
    const auto options = setup::ParseSetupOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "qav-setup: " << error << '\n' << setup::SetupUsage();
        return kExitUsage;
    }
    if (options->help) {
        std::cout << setup::SetupUsage();
        return 0;
    }

    try {
        installer::TInstallSettings settings = installer::DefaultInstallSettings();
        installer::ApplyEnvironment(settings);
        if (!options->dir.empty())
            settings.installDir = setup::ExpandHome(options->dir, installer::ProcessEnvironment("HOME"));
        // A relative folder is taken from the current folder, once, before anything runs.
        settings.installDir = std::filesystem::absolute(settings.installDir).lexically_normal().string();
        if (options->port != 0) settings.port = options->port;

        // The payload built into the program, or the zip that --payload names.
        payload::TEmbeddedResources embeddedResources;
        setup::TFileResources fileResources;
        installer::IResources* resources = &embeddedResources;
        if (!options->payload.empty()) {
            installer::ApplyPayloadFileEnvironment(settings);
            fileResources.Add(settings.resourceName, settings.resourceType,
                              std::filesystem::absolute(options->payload).string());
            resources = &fileResources;
        }

        if (!options->yes && ::isatty(STDIN_FILENO) != 0 && !confirm(settings.installDir))
            return kExitCancelled;

        setup::TConsole console(std::cout, std::cerr, ::isatty(STDOUT_FILENO) != 0);
        setup::TConsoleView view(console);
        wait::TInterfaceQueue::Main().BindToCurrentThread();
        wait::SetWaitWindowFactory(setup::ConsoleWaitWindows(console));
        structure::SetMessageBoxHandler([&view](const std::string& text) { view.ShowMessage(text); });

        // Ended by Ctrl-C or kill while initdb runs: the password file goes with the run.
        installer::InstallPasswordFileSignalCleanup();
        setup::TPosixInstallerPlatform platform(*resources);
        const installer::TInstallEnd end = installer::runInstaller(settings, platform.Interfaces(view));
        if (end != installer::TInstallEnd::ieDone) {
            const std::string logFolder =
                installer::TLogFile(installer::LogFileSettingsFor(platform.shell)).LogFolder();
            if (!logFolder.empty()) std::cerr << "qav-setup: log folder " << logFolder << '\n';
        }
        return installer::ExitCodeOf(end);
    } catch (const std::exception& e) {
        std::cerr << "qav-setup: " << e.what() << '\n';
        return kExitFrontEndFailure;
    }
}
