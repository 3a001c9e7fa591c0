#include "platform/win32/ui/win32_install_window.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

namespace {

constexpr int kClientWidth = 595;
constexpr int kClientHeight = 408;
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

/// Design bounds at 96 DPI: left, top, width, height.
struct TBounds {
    int left, top, width, height;
    RECT at(UINT dpi) const {
        const int x = ScaleForDpi(left, dpi);
        const int y = ScaleForDpi(top, dpi);
        return RECT{x, y, x + ScaleForDpi(width, dpi), y + ScaleForDpi(height, dpi)};
    }
};
constexpr TBounds kLabel1{16, 21, 57, 14};
constexpr TBounds kTxtPath{80, 18, 505, 22};
constexpr TBounds kButton1{424, 375, 75, 25};
constexpr TBounds kButton2{510, 375, 75, 25};
constexpr TBounds kMLog{8, 46, 577, 323};

HWND makeControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                 int id) {
    HWND control = ::CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                     parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) ThrowLastError("CreateWindowExW");
    return control;
}

void place(HWND control, const RECT& r) {
    ::MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

HICON programIcon() {
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

} // namespace

std::wstring MemoLineText(const std::string& text) {
    const std::wstring wide = Widen(text);
    std::wstring out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\r' || wide[i] == L'\n') {
            out += L"\r\n";
            if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') ++i;
        } else {
            out += wide[i];
        }
    }
    return out;
}

TWin32InstallWindow::~TWin32InstallWindow() {
    if (m_window != nullptr) ::DestroyWindow(m_window);
}

void TWin32InstallWindow::Create(const std::string& caption, const std::string& folder) {
    if (m_window != nullptr) throw std::logic_error("The installer window exists already");
    RegisterWindowClass(kInstallWindowClass, windowProc, ::GetSysColorBrush(COLOR_BTNFACE), programIcon());
    m_dpi = WindowDpi(nullptr);
    const SIZE size = WindowSizeForClient(ScaleForDpi(kClientWidth, m_dpi), ScaleForDpi(kClientHeight, m_dpi),
                                          kStyle, kExStyle, m_dpi);
    const POINT at = CentredPosition(size, nullptr);
    HWND window = ::CreateWindowExW(kExStyle, kInstallWindowClass, Widen(caption).c_str(), kStyle, at.x, at.y,
                                    size.cx, size.cy, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) ThrowLastError("CreateWindowExW(TForm16)");
    try {
        // Controls in tab order.
        m_label1 = makeControl(window, L"STATIC", L"Nơi cài đặt", SS_LEFT, 0, kLabel1Id);
        m_folder = std::make_unique<TKvEditFolder>(window, kTxtPathId, kTxtPathButtonId);
        m_folder->SetText(folder);
        // "Cài đặt" is the default button. Both tell when they take or lose the focus, so that
        // the focused one shows as the one Enter presses.
        m_button1 = makeControl(window, L"BUTTON", L"Cài đặt", WS_TABSTOP | BS_DEFPUSHBUTTON | BS_NOTIFY, 0,
                                kButton1Id);
        m_button2 =
            makeControl(window, L"BUTTON", L"Hủy bỏ", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, kButton2Id);
        m_log = makeControl(window, L"EDIT", L"",
                            WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                            WS_EX_CLIENTEDGE, kMLogId);
        // Without this the memo stops taking text at 32,767 characters.
        ::SendMessageW(m_log, EM_SETLIMITTEXT, 0, 0);
        // A multi-line edit takes Tab and Esc for itself; here they belong to the window.
        ::SetWindowSubclass(m_log, memoProc, 0, reinterpret_cast<DWORD_PTR>(this));
        // The window may sit on a monitor of another DPI than the one it was sized for.
        const UINT dpi = WindowDpi(window);
        if (dpi != m_dpi) {
            m_dpi = dpi;
            const SIZE scaled = WindowSizeForClient(ScaleForDpi(kClientWidth, dpi),
                                                    ScaleForDpi(kClientHeight, dpi), kStyle, kExStyle, dpi);
            const POINT centred = CentredPosition(scaled, window);
            ::SetWindowPos(window, nullptr, centred.x, centred.y, scaled.cx, scaled.cy, SWP_NOZORDER);
        }
        layout(m_dpi);
    } catch (...) {
        ::DestroyWindow(window);
        throw;
    }
}

void TWin32InstallWindow::layout(UINT dpi) {
    // The controls take the new font before the old one is deleted.
    UniqueFont font = MakeFont(L"Tahoma", 12, dpi);
    for (HWND control : {m_label1, m_folder->Handle(), m_button1, m_button2, m_log})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    m_font = std::move(font);
    // The label grows with its caption, whatever the font's width on this system.
    RECT label = kLabel1.at(dpi);
    label.right = std::max<LONG>(label.right, label.left + MeasureTextWidth(m_font.get(), textOf(m_label1)));
    place(m_label1, label);
    m_folder->Layout(kTxtPath.at(dpi), dpi);
    place(m_button1, kButton1.at(dpi));
    place(m_button2, kButton2.at(dpi));
    place(m_log, kMLog.at(dpi));
}

void TWin32InstallWindow::Show(int showCommand) {
    ::ShowWindow(m_window, showCommand);
    ::UpdateWindow(m_window);
}

void TWin32InstallWindow::RunMessageLoop() {
    MSG msg;
    while (m_window != nullptr && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (TranslateDialogMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

bool TWin32InstallWindow::TranslateDialogMessage(MSG& msg) {
    if (m_window == nullptr) return false;
    if (msg.hwnd != m_window && !::IsChild(m_window, msg.hwnd)) return false;
    // The folder button lies over the folder box, above it in the z-order that the dialog
    // manager's own Tab follows; this order puts the box first.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && ::GetKeyState(VK_CONTROL) >= 0 &&
        ::GetKeyState(VK_MENU) >= 0) {
        moveFocus(msg.hwnd, ::GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    return ::IsDialogMessageW(m_window, &msg) != FALSE;
}

void TWin32InstallWindow::moveFocus(HWND from, bool backwards) {
    const HWND order[] = {m_folder->Handle(), m_folder->Button(), m_button1, m_button2, m_log};
    constexpr int kCount = static_cast<int>(sizeof order / sizeof order[0]);
    const auto indexOf = [&](HWND control) {
        for (int i = 0; i < kCount; ++i)
            if (order[i] == control) return i;
        return -1;
    };
    int at = indexOf(from);
    if (at < 0) at = indexOf(::GetFocus());
    if (at < 0) at = backwards ? 0 : kCount - 1;
    for (int step = 1; step <= kCount; ++step) {
        const HWND next = order[((at + (backwards ? -step : step)) % kCount + kCount) % kCount];
        // The control's own visibility: the window itself may still be hidden.
        if ((::GetWindowLongPtrW(next, GWL_STYLE) & WS_VISIBLE) == 0 || !::IsWindowEnabled(next)) continue;
        ::SetFocus(next);
        // As in a dialog, the folder box is entered with its text selected.
        if (next == m_folder->Handle()) ::SendMessageW(next, EM_SETSEL, 0, -1);
        return;
    }
}

HWND TWin32InstallWindow::defaultButton() const {
    const HWND focus = ::GetFocus();
    if (focus != nullptr &&
        (focus == m_button1 || focus == m_button2 || (m_folder && focus == m_folder->Button())))
        return focus;
    return m_button1;
}

void TWin32InstallWindow::markDefault(HWND button) {
    for (HWND each : {m_button1, m_button2})
        ::SendMessageW(each, BM_SETSTYLE, each == button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TWin32InstallWindow::Close() {
    if (m_window != nullptr) ::SendMessageW(m_window, WM_CLOSE, 0, 0);
}

std::string TWin32InstallWindow::MemoText() const {
    if (m_log == nullptr) return {};
    return Narrow(textOf(m_log));
}

void TWin32InstallWindow::ClearMemo() {
    if (m_log != nullptr) ::SetWindowTextW(m_log, L"");
}

void TWin32InstallWindow::AppendMemoLine(const std::string& text) {
    if (m_log == nullptr) return;
    const int length = ::GetWindowTextLengthW(m_log);
    const std::wstring line = (length > 0 ? L"\r\n" : L"") + MemoLineText(text);
    // The caret goes to the end and the line replaces the empty selection there. Then the caret
    // goes to the start of the last line and the memo scrolls to show it from its left edge:
    // after a long line the memo must not stay scrolled to the right.
    ::SendMessageW(m_log, EM_SETSEL, static_cast<WPARAM>(length), length);
    ::SendMessageW(m_log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    const LRESULT lastLine = ::SendMessageW(m_log, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT lastStart = ::SendMessageW(m_log, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    ::SendMessageW(m_log, EM_SETSEL, static_cast<WPARAM>(lastStart), lastStart);
    ::SendMessageW(m_log, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(m_log, WM_HSCROLL, SB_LEFT, 0);
}

void TWin32InstallWindow::ProcessMessages() {
    PumpPendingMessages([this](MSG& msg) { return TranslateDialogMessage(msg); });
}

void TWin32InstallWindow::ShowMessage(const std::string& text) {
    // The sequence separates a message's lines with a carriage return alone; the box breaks
    // lines at CR LF.
    ::MessageBoxW(m_window, MemoLineText(text).c_str(), Widen(ApplicationTitle()).c_str(), MB_OK);
}

void TWin32InstallWindow::ShowError(const std::string& text) {
    ShowErrorBox(m_window, text);
}

void TWin32InstallWindow::button1Click() {
    if (m_running || !m_onInstall) return;
    m_running = true;
    struct TRunning {
        TWin32InstallWindow& window;
        ~TRunning() { window.m_running = false; }
    } running{*this};
    m_onInstall(m_folder->Text());
}

void TWin32InstallWindow::closeIfRequested() {
    if (m_closeRequested && !m_running && m_window != nullptr) ::DestroyWindow(m_window);
}

LRESULT CALLBACK TWin32InstallWindow::memoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR, DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE: {
        // Enter still makes a new line in the memo; Tab moves on and Esc is the window's.
        LRESULT code = ::DefSubclassProc(window, message, wParam, lParam);
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        const bool enter = msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
                           msg->wParam == VK_RETURN;
        code &= ~static_cast<LRESULT>(DLGC_WANTTAB);
        if (!enter) code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
        return code;
    }
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, memoProc, 0);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK TWin32InstallWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<TWin32InstallWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TWin32InstallWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    // No error may cross the system's window procedure.
    try {
        return self->handle(message, wParam, lParam);
    } catch (const std::exception& error) {
        ShowErrorBox(window, error.what());
    } catch (...) {
        ShowErrorBox(window, "Unknown error");
    }
    return 0;
}

LRESULT TWin32InstallWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == kButton1Id) {
                try {
                    button1Click();
                } catch (...) {
                    closeIfRequested();
                    throw;
                }
                closeIfRequested();
                return 0;
            }
            if (LOWORD(wParam) == kButton2Id) {
                Close();
                return 0;
            }
            // Esc, through the dialog manager: nothing while an install runs.
            if (LOWORD(wParam) == IDCANCEL) {
                if (!m_running) Close();
                return 0;
            }
        }
        // The focused push button is the one Enter presses, and shows it.
        if (HIWORD(wParam) == BN_SETFOCUS && reinterpret_cast<HWND>(lParam) == m_button2) {
            markDefault(m_button2);
            return 0;
        }
        if (HIWORD(wParam) == BN_KILLFOCUS && reinterpret_cast<HWND>(lParam) == m_button2) {
            markDefault(m_button1);
            return 0;
        }
        break;
    case DM_GETDEFID:
        return MAKELRESULT(::GetDlgCtrlID(defaultButton()), DC_HASDEFID);
    case WM_ACTIVATE:
        // The focus comes back to where it was when the window is active again (after a wait
        // window or a message box).
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus != nullptr && ::IsChild(m_window, focus)) m_lastFocus = focus;
        }
        break;
    case WM_SETFOCUS:
        // Before its controls exist (while it is made) the window keeps the focus itself.
        if (m_lastFocus != nullptr && ::IsWindow(m_lastFocus))
            ::SetFocus(m_lastFocus);
        else if (m_folder)
            ::SetFocus(m_folder->Handle());
        return 0;
    case WM_CLOSE:
        // A running install keeps its window until it has ended; the memo says so once.
        if (m_running) {
            if (!m_closeRequested) AppendMemoLine(kCloseAfterRunText);
            m_closeRequested = true;
            return 0;
        }
        ::DestroyWindow(m_window);
        return 0;
    case WM_DPICHANGED: {
        m_dpi = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        layout(m_dpi);
        return 0;
    }
    case WM_NCDESTROY: {
        HWND window = m_window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        m_label1 = m_button1 = m_button2 = m_log = m_lastFocus = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace qav::platform::win32
