/*
 * Holds helpers shared by the installer's windows. They cover DPI lookup and scaling from 96 DPI,
 * font creation and text measuring, window sizing and centring, class registration, the error box,
 * and a message pump. Functions missing from older systems are looked up at runtime, and their
 * pointers are kept in statics after the first call.
 */
#include "platform/win32/ui/ui_support.h"

#include <filesystem>
#include <string>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

std::string ApplicationTitle() {
    // The buffer doubles (260, 520, ...) while GetModuleFileNameW fills all of it, since a full
    // buffer means the path was cut short.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Example: "C:\Tools\setup.exe" gives "setup".
    return Narrow(std::filesystem::path(path).stem().wstring());
}

UINT WindowDpi(HWND window) {
    // GetDpiForWindow exists from Windows 10 1607 on; older systems have one DPI for the screen.
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up once per process; the pointer is null on systems without the function.
    static const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (window != nullptr && getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        // A result of 0 means no DPI was obtained, so the screen's DPI is used instead.
        if (dpi != 0) return dpi;
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    // Falls back to 96 when no screen DC or DPI can be had.
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

int ScaleForDpi(int value, UINT dpi) {
    // MulDiv rounds the result: 4 at 144 DPI gives 6, and 22 at 120 DPI gives 27.5, which rounds
    // to 28.
    return ::MulDiv(value, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

UniqueFont MakeFont(const wchar_t* face, int pixels, UINT dpi, bool bold) {
    // A negative height asks for the character height rather than the cell height: 12 px at 144
    // DPI gives -18.
    UniqueFont font(::CreateFontW(-ScaleForDpi(pixels, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                                  FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face));
    if (!font) ThrowLastError("CreateFontW");
    return font;
}

int MeasureTextWidth(HFONT font, const std::wstring& text) {
    HDC screen = ::GetDC(nullptr);
    // Without a screen DC the width comes back as 0.
    if (screen == nullptr) return 0;
    const HGDIOBJ previous = ::SelectObject(screen, font);
    SIZE size{};
    ::GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    return size.cx;
}

SIZE WindowSizeForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    RECT rect{0, 0, width, height};
    using TAdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<TAdjustForDpi>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    // The DPI-aware call sizes the frame for the given DPI. AdjustWindowRectEx, used when that
    // call is missing or fails, uses the system's frame metrics.
    if (adjustForDpi == nullptr || !adjustForDpi(&rect, style, FALSE, exStyle, dpi))
        ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

POINT CentredPosition(SIZE size, HWND nearWindow) {
    const HMONITOR monitor = nearWindow != nullptr
                                 ? ::MonitorFromWindow(nearWindow, MONITOR_DEFAULTTOPRIMARY)
                                 : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The whole screen is used when GetMonitorInfoW fails.
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (::GetMonitorInfoW(monitor, &info)) area = info.rcWork;
    // A window larger than the work area gets a corner before the area's start, so it overhangs
    // both edges equally.
    return POINT{area.left + (area.right - area.left - size.cx) / 2,
                 area.top + (area.bottom - area.top - size.cy) / 2};
}

void RegisterWindowClass(const wchar_t* className, WNDPROC procedure, HBRUSH background, HICON icon) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = className;
    // Registering the same name again is accepted, so every window creation may call this.
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        ThrowLastError("RegisterClassExW");
}

void ShowErrorBox(HWND owner, const std::string& text) {
    ::MessageBoxW(owner, Widen(text).c_str(), Widen(ApplicationTitle()).c_str(), MB_OK | MB_ICONERROR);
}

void PumpPendingMessages(const TMessageFilter& filter) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Reposting WM_QUIT lets the outer message loop see it as well and end.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // A message the filter handles skips both TranslateMessage and DispatchMessageW.
        if (filter && filter(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

} // namespace qav::platform::win32
