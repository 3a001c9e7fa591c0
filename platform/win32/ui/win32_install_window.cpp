#include "platform/win32/ui/win32_install_window.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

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
        m_button1 = makeControl(window, L"BUTTON", L"Cài đặt", WS_TABSTOP | BS_PUSHBUTTON, 0, kButton1Id);
        m_button2 = makeControl(window, L"BUTTON", L"Hủy bỏ", WS_TABSTOP | BS_PUSHBUTTON, 0, kButton2Id);
        m_log = makeControl(window, L"EDIT", L"",
                            WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                            WS_EX_CLIENTEDGE, kMLogId);
        // Without this the memo stops taking text at 32,767 characters.
        ::SendMessageW(m_log, EM_SETLIMITTEXT, 0, 0);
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
    m_font = MakeFont(L"Tahoma", 12, dpi);
    for (HWND control : {m_label1, m_folder->Handle(), m_button1, m_button2, m_log})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), TRUE);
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
        if (m_window != nullptr && ::IsDialogMessageW(m_window, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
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
    // The caret goes to the end, the line replaces the empty selection there, and the memo
    // scrolls to show it.
    ::SendMessageW(m_log, EM_SETSEL, static_cast<WPARAM>(length), length);
    ::SendMessageW(m_log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    ::SendMessageW(m_log, EM_SCROLLCARET, 0, 0);
}

void TWin32InstallWindow::ProcessMessages() {
    PumpPendingMessages(m_window);
}

void TWin32InstallWindow::ShowMessage(const std::string& text) {
    ::MessageBoxW(m_window, Widen(text).c_str(), Widen(ApplicationTitle()).c_str(), MB_OK);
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
                button1Click();
                if (m_closeRequested && m_window != nullptr) ::DestroyWindow(m_window);
                return 0;
            }
            if (LOWORD(wParam) == kButton2Id) {
                Close();
                return 0;
            }
        }
        break;
    case WM_CLOSE:
        // A running install keeps its window until it has ended.
        if (m_running) {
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
        m_label1 = m_button1 = m_button2 = m_log = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace qav::platform::win32
