// qav-setup.exe: the installer's window on Windows, or with /S the same install sequence without
// any window for scripted deployments.
//   qav-setup.exe [/S] [/DIR=folder] [/LOG=file] [/?]
// The process's exit code tells how the last install run ended (0 when none ran), 2 for a
// command line it cannot read; see "qav-setup exit codes" in README.md.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "apps/qav-setup/silent_ui.h"
#include "apps/qav-setup/win32/silent_log_file.h"
#include "apps/qav-setup/win32/win32_platform.h"
#include "apps/qav-setup/windows_options.h"
#include "installer/install_settings.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"
#include "platform/win32/system/win32_client_library.h"
#include "platform/win32/ui/ui_support.h"
#include "platform/win32/ui/win32_install_window.h"
#include "platform/win32/ui/win32_wait_window.h"
#include "structure/types.h"
#include "wait/interface_queue.h"
#include "wait/wait_window.h"

namespace {

using namespace qav;
namespace win32 = platform::win32;

constexpr int kExitFrontEndFailure = 1;

/// The arguments after the program's name, split as every Windows program splits them.
std::vector<std::string> commandLineArguments() {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (argv == nullptr) return args;
    for (int i = 1; i < count; ++i)
        args.push_back(win32::Narrow(argv[i]));
    ::LocalFree(argv);
    return args;
}

/// The options text for /? and for a command line that cannot be read: on the console that
/// started the program, else in a message box.
int showUsage(const setup::TWindowsOptions& options, const std::string& defaultDir) {
    const bool error = options.run == setup::TWindowsRun::wrUsageError;
    const std::string text =
        (error ? options.error + "\n\n" : std::string()) + setup::WindowsUsage(defaultDir);
    if (!setup::WriteToStartingConsole(text, error))
        ::MessageBoxW(nullptr, win32::Widen(text).c_str(), win32::Widen(win32::ApplicationTitle()).c_str(),
                      static_cast<UINT>(MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION)));
    return error ? setup::kExitUsage : 0;
}

/// The installer window; its folder box holds `folder`.
int runWindow(installer::TInstallSettings settings, const std::string& folder, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    if (!folder.empty()) settings.installDir = folder;

    win32::TWin32InstallWindow window;
    setup::TWin32InstallerPlatform platform;
    installer::TForm16 form(settings, platform.Interfaces(window));
    window.Create(form.Caption, form.txtPath);
    wait::SetWaitWindowFactory(win32::Win32WaitWindowFactory(window.Handle()));
    structure::SetMessageBoxHandler([&window](const std::string& text) { window.ShowMessage(text); });

    int exitCode = 0;
    window.SetOnInstall([&](const std::string& installFolder) {
        form.txtPath = installFolder;
        exitCode = installer::ExitCodeOf(form.Button1Click());
    });
    window.Show(showCommand);
    form.FormCreate();
    window.RunMessageLoop();

    structure::SetMessageBoxHandler({});
    wait::SetWaitWindowFactory({});
    return exitCode;
}

/// The install sequence once, as a press of "Cài đặt" on `folder` (empty: the default), with no
/// window and no message box: its lines go to the log file and to the file of `logPath`.
int runSilent(installer::TInstallSettings settings, const std::string& folder, const std::string& logPath) {
    if (!folder.empty()) settings.installDir = folder;
    // The thread's own messages (COM of the desktop shortcut) are served while tasks run.
    const setup::TPump pump = [] { win32::PumpPendingMessages(); };

    std::unique_ptr<setup::TSilentLogFile> logFile;
    setup::TSilentOutput output([&logFile](const std::string& line) {
        if (logFile) logFile->WriteLine(line);
    });
    setup::TSilentView view(output, pump);
    setup::TWin32InstallerPlatform platform;
    installer::TForm16 form(settings, platform.Interfaces(view, setup::SilentWaitWindows(output, pump)));
    wait::SetWaitWindowFactory(setup::SilentWaitWindows(output, pump));
    structure::SetMessageBoxHandler([&view](const std::string& text) { view.ShowMessage(text); });
    form.FormCreate();

    int exitCode = kExitFrontEndFailure;
    try {
        if (!logPath.empty()) logFile = std::make_unique<setup::TSilentLogFile>(logPath);
        installer::WriteLogEntry("Cài đặt không hiện cửa sổ (/S) vào " + form.txtPath);
        exitCode = installer::ExitCodeOf(form.Button1Click());
    } catch (const std::exception& error) {
        // Nothing may show a box: the log and the starting console say it.
        installer::WriteLogEntry(error.what());
        setup::WriteToStartingConsole(std::string("qav-setup: ") + error.what() + "\n", true);
    }
    structure::SetMessageBoxHandler({});
    wait::SetWaitWindowFactory({});
    return exitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    const setup::TWindowsOptions options = setup::ParseWindowsOptions(commandLineArguments());
    const bool silent = options.run == setup::TWindowsRun::wrSilent;
    try {
        // DLLs named without a path come from System32 only; libpq.dll is bound later from the
        // installed server (BindClientLibrary), never from this folder, the current one or PATH.
        win32::RestrictDllSearchToSystem32();
        installer::TInstallSettings settings = installer::DefaultInstallSettings();
        installer::ApplyEnvironment(settings);
        {
            // Most laptops have no drive D:: the default folder moves to C:.
            platform::win32::TWin32Shell shell;
            installer::ProposeInstallFolder(settings, shell);
        }
        if (options.run == setup::TWindowsRun::wrHelp || options.run == setup::TWindowsRun::wrUsageError)
            return showUsage(options, settings.installDir);

        // The folder picker and the desktop shortcut are COM objects of this thread.
        win32::TComApartment com;
        wait::TInterfaceQueue::Main().BindToCurrentThread();
        if (silent) return runSilent(settings, options.dir, options.log);
        return runWindow(settings, options.dir, showCommand);
    } catch (const std::exception& error) {
        if (silent)
            setup::WriteToStartingConsole(std::string("qav-setup: ") + error.what() + "\n", true);
        else
            win32::ShowErrorBox(nullptr, error.what());
        return kExitFrontEndFailure;
    }
}
