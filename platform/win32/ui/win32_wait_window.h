#pragma once

// The wait windows a runner shows while its task runs on a worker thread (styles 1 to 3), and
// the hidden window "MyWait" through which another process asks the running task to stop.

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/common/win_handle.h"
#include "platform/win32/ui/activity_indicator.h"
#include "platform/win32/ui/ui_support.h"
#include "wait/wait_window.h"

namespace qav::platform::win32 {

/// The label of every wait window holds the text under this control ID.
inline constexpr int kWaitLabelId = 2001;
inline constexpr const wchar_t* kWaitHiddenWindowClass = L"TWaitHiddenWindow";
inline constexpr const wchar_t* kWaitHiddenWindowTitle = L"MyWait";

/// The client width of a style-1 or style-3 window whose text measures `textWidth`: the design
/// width of 340 unless the text with 130 beside it needs more (all at `dpi`). `designWidth` is
/// the window's own width when the rule leaves it.
int WaitWindowWidthFor(int textWidth, int designWidth, UINT dpi);

/// The hidden top-level window "MyWait" of one runner: a WM_COPYDATA sent to it asks the most
/// recently started task to stop.
class TWaitHiddenWindow {
public:
    TWaitHiddenWindow();
    HWND Handle() const { return m_window.get(); }
    /// Destroys the window now.
    void Release() { m_window.reset(); }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    UniqueWindow m_window;
};

/// A wait window of style 1 ("TFrmKvWait1": activity sign and text), 2 ("TFrmKvWait2": red bold
/// text at the owner's top-left) or 3 ("TFrmKvWait3": small, red text). While shown it disables
/// `owner`; Close enables it again.
class TWin32WaitWindow final : public wait::IWaitWindow {
public:
    /// Makes the window (hidden) and its runner's "MyWait" window. Throws for another style.
    TWin32WaitWindow(int style, HWND owner);
    ~TWin32WaitWindow() override;
    TWin32WaitWindow(const TWin32WaitWindow&) = delete;
    TWin32WaitWindow& operator=(const TWin32WaitWindow&) = delete;

    void SetContent(const std::string& text) override;
    void Show() override;
    void Idle() override;
    void Close() override;
    void ShowError(const std::string& message) override;

    HWND Handle() const { return m_window.get(); }
    HWND Label() const { return m_label; }
    const TGravityDots& Indicator() const { return m_dots; }

    /// How a style looks and where it sits.
    struct TStyle;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HWND window);
    RECT indicatorRect() const;

    const TStyle& m_style;
    HWND m_owner;
    UINT m_dpi;
    UniqueFont m_font;
    UniqueWindow m_window;
    HWND m_label = nullptr;
    TWaitHiddenWindow m_hidden;
    TGravityDots m_dots;
    bool m_ownerDisabled = false;
};

/// Makes the wait windows of styles 1 to 3 owned by `owner` (may be null); none for other styles.
wait::TWaitWindowFactory Win32WaitWindowFactory(HWND owner);

} // namespace qav::platform::win32
