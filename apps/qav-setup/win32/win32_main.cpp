// qav-setup.exe: the installer's window on Windows. The process's exit code tells how the last
// install run ended (0 when none ran); see "qav-setup exit codes" in README.md.

#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <string>

#include "apps/qav-setup/win32/win32_platform.h"
#include "installer/install_settings.h"
#include "installer/install_window.h"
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

constexpr int kExitFrontEndFailure = 1;

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    using namespace qav;
    namespace win32 = platform::win32;
    try {
        // DLLs named without a path come from System32 only; libpq.dll is bound later from the
        // installed server (BindClientLibrary), never from this folder, the current one or PATH.
        win32::RestrictDllSearchToSystem32();
        // The folder picker and the desktop shortcut are COM objects of this thread.
        win32::TComApartment com;
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);

        installer::TInstallSettings settings = installer::DefaultInstallSettings();
        installer::ApplyEnvironment(settings);
        wait::TInterfaceQueue::Main().BindToCurrentThread();

        win32::TWin32InstallWindow window;
        setup::TWin32InstallerPlatform platform;
        installer::TForm16 form(settings, platform.Interfaces(window));
        window.Create(form.Caption, form.txtPath);
        wait::SetWaitWindowFactory(win32::Win32WaitWindowFactory(window.Handle()));
        structure::SetMessageBoxHandler([&window](const std::string& text) { window.ShowMessage(text); });

        int exitCode = 0;
        window.SetOnInstall([&](const std::string& folder) {
            form.txtPath = folder;
            exitCode = installer::ExitCodeOf(form.Button1Click());
        });
        window.Show(showCommand);
        form.FormCreate();
        window.RunMessageLoop();

        structure::SetMessageBoxHandler({});
        wait::SetWaitWindowFactory({});
        return exitCode;
    } catch (const std::exception& error) {
        win32::ShowErrorBox(nullptr, error.what());
        return kExitFrontEndFailure;
    }
}
