#pragma once

// The installer's main window TForm16 in plain Win32: the folder box, the two buttons and the
// log memo, at the design positions scaled to the window's DPI. It is the installer's visible
// part (IInstallView); pressing "Cài đặt" hands the folder box's text to the install handler.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "installer/install_view.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/ui/kv_edit_folder.h"
#include "platform/win32/ui/ui_support.h"

namespace qav::platform::win32 {

/// Window class and control IDs of the main window; other programs find the window by them.
inline constexpr const wchar_t* kInstallWindowClass = L"TForm16";
inline constexpr int kLabel1Id = 1001;
inline constexpr int kTxtPathId = 1002;
inline constexpr int kTxtPathButtonId = 1003;
inline constexpr int kButton1Id = 1004;
inline constexpr int kButton2Id = 1005;
inline constexpr int kMLogId = 1006;

class TWin32InstallWindow final : public installer::IInstallView {
public:
    /// Nothing is made until Create.
    TWin32InstallWindow() = default;
    ~TWin32InstallWindow() override;
    TWin32InstallWindow(const TWin32InstallWindow&) = delete;
    TWin32InstallWindow& operator=(const TWin32InstallWindow&) = delete;

    /// Makes the window, hidden, with `caption` and `folder` in the folder box. Throws when the
    /// system cannot make it.
    void Create(const std::string& caption, const std::string& folder);

    /// Called when "Cài đặt" is pressed (or Enter, its default button), with the folder box's
    /// text. Presses while it runs are ignored; a close asked for meanwhile ("Hủy bỏ", the
    /// window's own close) is noted in the memo and happens once it has returned, and Esc does
    /// nothing until then.
    void SetOnInstall(std::function<void(const std::string& folder)> handler) {
        m_onInstall = std::move(handler);
    }

    void Show(int showCommand);

    /// Runs the message loop until the window is closed.
    void RunMessageLoop();

    /// The window's keyboard interface for one message taken from the thread's queue: Tab and
    /// Shift+Tab move through the folder box, its folder button, the two buttons and the memo;
    /// Enter presses the default button ("Cài đặt", or the push button that has the focus); Esc
    /// closes the window when no install runs. True when the message was handled and must not
    /// be dispatched.
    bool TranslateDialogMessage(MSG& msg);

    /// Closes the window (as "Hủy bỏ" does).
    void Close();

    HWND Handle() const { return m_window; }
    /// True from Create until the window is closed.
    bool IsOpen() const { return m_window != nullptr; }
    TKvEditFolder& FolderBox() { return *m_folder; }
    std::string MemoText() const;

    void ClearMemo() override;
    void AppendMemoLine(const std::string& text) override;
    void ProcessMessages() override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK memoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layout(UINT dpi);
    void button1Click();
    /// Destroys the window when a close was asked for while an install ran.
    void closeIfRequested();
    /// Moves the focus to the next (or previous) control of the tab order from `from`.
    void moveFocus(HWND from, bool backwards);
    /// The push button Enter presses: the focused one, else "Cài đặt".
    HWND defaultButton() const;
    /// Shows `button` as the default push button and the other one as an ordinary one.
    void markDefault(HWND button);

    HWND m_window = nullptr;
    UINT m_dpi = kDesignDpi;
    UniqueFont m_font;
    HWND m_label1 = nullptr;
    std::unique_ptr<TKvEditFolder> m_folder;
    HWND m_button1 = nullptr;
    HWND m_button2 = nullptr;
    HWND m_log = nullptr;
    std::function<void(const std::string&)> m_onInstall;
    /// The control that had the focus when the window was last deactivated.
    HWND m_lastFocus = nullptr;
    bool m_running = false;
    bool m_closeRequested = false;
};

/// The memo line that tells a close asked for during an install will come after it.
inline constexpr const char* kCloseAfterRunText = "Cửa sổ sẽ đóng khi cài đặt xong.";

/// `text` as memo text: every line break (LF, CR or CR LF) made CR LF, as the edit control needs.
std::wstring MemoLineText(const std::string& text);

} // namespace qav::platform::win32
