/*
 * Builds the Win32 wait windows of styles 1 to 3 from a fixed style table, and the hidden "MyWait"
 * window through which a WM_COPYDATA asks the running task to stop. A TWin32WaitWindow is made
 * hidden at its owner's DPI, together with its own "MyWait" member. SetContent sets the label text
 * and resizes label and window to it. Show places the window (centred, or at the owner's corner
 * for style 2), paints it at once and disables the owner; Idle moves the dots and pumps messages;
 * Close enables the owner again and destroys both windows. The window procedure finds its object
 * through GWLP_USERDATA, set at WM_NCCREATE and cleared at WM_NCDESTROY.
 */
#include "platform/win32/ui/win32_wait_window.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_text.h"
#include "wait/wait_runner.h"

namespace qav::platform::win32 {

namespace {

/// Design bounds at 96 DPI.
struct TBox {
    int left, top, width, height;
};

// Right and bottom are the scaled origin plus the scaled size, so the width and height are the
// scaled design width and height whatever the origin rounds to.
RECT scaled(const TBox& box, UINT dpi) {
    const int x = ScaleForDpi(box.left, dpi);
    const int y = ScaleForDpi(box.top, dpi);
    return RECT{x, y, x + ScaleForDpi(box.width, dpi), y + ScaleForDpi(box.height, dpi)};
}

// Width rule of the centred styles, in design pixels: a window widens only past 340, and then to
// the text width plus 130.
constexpr int kWidthRuleThreshold = 340;
constexpr int kWidthRuleMargin = 130;
/// Style 2: the window is as wide as its text and this much more, and this high.
constexpr int kStyle2Margin = 120;
constexpr int kStyle2Height = 30;

} // namespace

struct TWin32WaitWindow::TStyle {
    const wchar_t* className;
    int width;
    int height;
    DWORD windowStyle;
    bool indicator;
    TBox indicatorBox;
    TBox labelBox;
    DWORD labelStyle;
    const wchar_t* fontFace;
    int fontPixels;
    bool bold;
    COLORREF colour;
    /// Styles 1 and 3 are centred and widen for a long text; style 2 sits at the owner's corner
    /// and is as wide as its text.
    bool centred;
};

// At 96 DPI, text 180 wide wants 310, which is not over 340, so the design width is kept (340 for
// style 1, 266 for style 3); text 250 wide wants 380 and gets it. The threshold is 340 for style 3
// too, so a wanted width between 266 and 340 still gives 266.
int WaitWindowWidthFor(int textWidth, int designWidth, UINT dpi) {
    const int wanted = textWidth + ScaleForDpi(kWidthRuleMargin, dpi);
    return wanted > ScaleForDpi(kWidthRuleThreshold, dpi) ? wanted : ScaleForDpi(designWidth, dpi);
}

// If CreateWindowExW fails, ThrowLastError is called with the failing call's name.
TWaitHiddenWindow::TWaitHiddenWindow() {
    RegisterWindowClass(kWaitHiddenWindowClass, windowProc, nullptr);
    // Top-level (not message-only), so that FindWindow of another process finds it by its title.
    m_window.reset(::CreateWindowExW(0, kWaitHiddenWindowClass, kWaitHiddenWindowTitle, WS_POPUP, 0, 0, 0, 0,
                                     nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
    if (!m_window) ThrowLastError("CreateWindowExW(MyWait)");
}

// Any WM_COPYDATA, whatever it carries, asks for the stop; TRUE tells the sender it was handled.
// Every other message gets the default handling.
LRESULT CALLBACK TWaitHiddenWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        wait::RequestTerminateCurrentTask();
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

namespace {

// Indexed by style minus one; fields follow TStyle's order. Style 2 has no indicator, and its
// label covers the whole design client.
const TWin32WaitWindow::TStyle kStyles[] = {
    {L"TFrmKvWait1",
     340,
     90,
     WS_POPUP | WS_BORDER | WS_CLIPCHILDREN,
     true,
     {8, 10, 65, 65},
     {120, 28, 141, 25},
     SS_LEFT | SS_NOPREFIX,
     L"Segoe UI",
     19,
     false,
     RGB(0, 0, 128),
     true},
    {L"TFrmKvWait2",
     340,
     90,
     WS_POPUP | WS_CLIPCHILDREN,
     false,
     {},
     {0, 0, 340, 90},
     SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX,
     L"Segoe UI",
     16,
     true,
     RGB(255, 0, 0),
     false},
    {L"TFrmKvWait3",
     266,
     35,
     WS_POPUP | WS_CLIPCHILDREN,
     true,
     {20, 0, 32, 32},
     {72, 2, 141, 25},
     SS_LEFT | SS_NOPREFIX,
     L"Segoe UI",
     19,
     false,
     RGB(255, 0, 0),
     true},
};

// Null for any style outside 1 to 3.
const TWin32WaitWindow::TStyle* styleOf(int style) {
    if (style < 1 || style > 3) return nullptr;
    return &kStyles[style - 1];
}

// Used in the constructor's initialiser list, so a bad style throws before any font or window is
// made.
const TWin32WaitWindow::TStyle& checkedStyle(int style) {
    const auto* found = styleOf(style);
    if (found == nullptr) throw std::invalid_argument("No wait window of style " + std::to_string(style));
    return *found;
}

} // namespace

// Members are built in declaration order, so m_hidden ("MyWait") already exists when the body
// runs; the DPI is the owner's.
TWin32WaitWindow::TWin32WaitWindow(int style, HWND owner)
    : m_style(checkedStyle(style)), m_owner(owner), m_dpi(WindowDpi(owner)) {
    RegisterWindowClass(m_style.className, windowProc, nullptr);
    m_font = MakeFont(m_style.fontFace, m_style.fontPixels, m_dpi, m_style.bold);
    // The design client size, scaled, turned into the outer size that the style's border needs.
    const SIZE size = WindowSizeForClient(ScaleForDpi(m_style.width, m_dpi),
                                          ScaleForDpi(m_style.height, m_dpi), m_style.windowStyle, 0, m_dpi);
    // `this` goes in as the create parameter that windowProc stores at WM_NCCREATE; the window
    // sits at 0,0 until Show places it.
    m_window.reset(::CreateWindowExW(0, m_style.className, L"", m_style.windowStyle, 0, 0, size.cx, size.cy,
                                     owner, nullptr, ::GetModuleHandleW(nullptr), this));
    if (!m_window) ThrowLastError("CreateWindowExW(wait window)");
    const RECT label = scaled(m_style.labelBox, m_dpi);
    // The label starts with a generic text, shown until SetContent replaces it.
    m_label = ::CreateWindowExW(
        0, L"STATIC", L"Đang thực hiện...", WS_CHILD | WS_VISIBLE | m_style.labelStyle, label.left, label.top,
        label.right - label.left, label.bottom - label.top, m_window.get(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kWaitLabelId)), ::GetModuleHandleW(nullptr), nullptr);
    if (m_label == nullptr) ThrowLastError("CreateWindowExW(wait label)");
    ::SendMessageW(m_label, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), FALSE);
}

TWin32WaitWindow::~TWin32WaitWindow() {
    Close();
}

// Does nothing once the window is gone, after Close or after its owner destroyed it.
void TWin32WaitWindow::SetContent(const std::string& text) {
    if (!m_window) return;
    const std::wstring wide = Widen(text);
    ::SetWindowTextW(m_label, wide.c_str());
    // Measured with the label's own font, so the sizes below fit the drawn text.
    const int textWidth = MeasureTextWidth(m_font.get(), wide);
    int clientWidth = 0;
    int clientHeight = ScaleForDpi(m_style.height, m_dpi);
    RECT label = scaled(m_style.labelBox, m_dpi);
    // Style 1 at 96 DPI with text 200 wide: the window stays 340 (330 is not over 340) and the
    // label grows from 141 to 200, ending at 320.
    if (m_style.centred) {
        clientWidth = WaitWindowWidthFor(textWidth, m_style.width, m_dpi);
        // The label grows with its text.
        label.right = label.left + std::max<int>(label.right - label.left, textWidth);
    } else {
        // Style 2 at 96 DPI with text 100 wide: a 220 by 30 client, all of it label, whose style
        // centres the text both ways.
        clientWidth = textWidth + ScaleForDpi(kStyle2Margin, m_dpi);
        clientHeight = ScaleForDpi(kStyle2Height, m_dpi);
        label = RECT{0, 0, clientWidth, clientHeight};
    }
    ::MoveWindow(m_label, label.left, label.top, label.right - label.left, label.bottom - label.top, TRUE);
    // SWP_NOMOVE keeps the position; Show places the window after sizing.
    const SIZE size = WindowSizeForClient(clientWidth, clientHeight, m_style.windowStyle, 0, m_dpi);
    ::SetWindowPos(m_window.get(), nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Repainted at once, also while the interface thread is busy.
    ::InvalidateRect(m_label, nullptr, TRUE);
    ::UpdateWindow(m_label);
}

// Does nothing once the window is gone.
void TWin32WaitWindow::Show() {
    if (!m_window) return;
    RECT rect{};
    ::GetWindowRect(m_window.get(), &rect);
    // The size is read back from the window, so it is the one the last SetContent gave.
    const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    POINT at = CentredPosition(size, m_owner);
    // Only style 2 with an owner sits at the owner window's top-left; style 2 without an owner
    // falls back to the centred position.
    if (!m_style.centred && m_owner != nullptr) {
        RECT owner{};
        ::GetWindowRect(m_owner, &owner);
        at = POINT{owner.left, owner.top};
    }
    ::SetWindowPos(m_window.get(), HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE);
    // Dots are advanced to now before the first paint.
    m_dots.Advance(::GetTickCount64());
    ::ShowWindow(m_window.get(), SW_SHOW);
    // The label too is painted now: the interface thread pumps messages only between hand-overs.
    ::RedrawWindow(m_window.get(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Modal: the owner takes no input until Close.
    if (m_owner != nullptr && ::IsWindowEnabled(m_owner)) {
        ::EnableWindow(m_owner, FALSE);
        // Set only when this call disabled the owner, so Close never enables an owner that was
        // already disabled.
        m_ownerDisabled = true;
    }
}

// Only the indicator area is invalidated, without erasing; PumpPendingMessages then delivers that
// WM_PAINT.
void TWin32WaitWindow::Idle() {
    if (m_window && m_style.indicator) {
        m_dots.Advance(::GetTickCount64());
        const RECT area = indicatorRect();
        ::InvalidateRect(m_window.get(), &area, FALSE);
    }
    PumpPendingMessages();
}

// Can be called repeatedly, as the destructor also calls it: the flag, Release and reset each do
// nothing the second time.
void TWin32WaitWindow::Close() {
    // The owner is enabled first, so that it becomes the active window again.
    if (m_ownerDisabled) {
        ::EnableWindow(m_owner, TRUE);
        m_ownerDisabled = false;
    }
    // "MyWait" goes too, so no other process can reach this task's runner through it after the
    // close.
    m_hidden.Release();
    m_window.reset();
    m_label = nullptr;
}

// The box is owned by the wait window while it exists, else by the owner, which may be null.
void TWin32WaitWindow::ShowError(const std::string& message) {
    ShowErrorBox(m_window ? m_window.get() : m_owner, message);
}

RECT TWin32WaitWindow::indicatorRect() const {
    return scaled(m_style.indicatorBox, m_dpi);
}

void TWin32WaitWindow::paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    RECT client{};
    ::GetClientRect(window, &client);
    // Drawn off screen and copied in one go, so the moving dots do not flicker.
    HDC memory = ::CreateCompatibleDC(dc);
    // A bitmap of the whole client; the indicator is painted into it and copied with one BitBlt.
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::FillRect(memory, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    // The button-face background matches the colour WM_CTLCOLORSTATIC gives the label.
    if (m_style.indicator) m_dots.Paint(memory, indicatorRect(), ::GetSysColor(COLOR_BTNFACE), m_dpi);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(window, &ps);
}

// Messages before WM_NCCREATE find no object and get the default handling.
LRESULT CALLBACK TWin32WaitWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TWin32WaitWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    // No exception may leave this system callback; a failed handler returns 0.
    try {
        return self->handle(window, message, wParam, lParam);
    } catch (const std::exception&) {
        // Painting and colours only; nothing to report.
    }
    return 0;
}

LRESULT TWin32WaitWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // paint fills the whole client, so the separate erase is skipped.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, m_style.colour);
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    // A WM_CLOSE from the system or another program never destroys the window.
    case WM_CLOSE:
        // Only the runner closes a wait window.
        return 0;
    // When the owner destroys this window, the handle is released without destroying it again, and
    // later messages find no object.
    case WM_NCDESTROY:
        // Destroyed with its owner: nothing left to destroy later.
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window.release();
        m_label = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Other styles give null here instead of reaching the constructor that throws; the owner is
// captured by value.
wait::TWaitWindowFactory Win32WaitWindowFactory(HWND owner) {
    return [owner](int style) -> std::unique_ptr<wait::IWaitWindow> {
        if (style < 1 || style > 3) return nullptr;
        return std::make_unique<TWin32WaitWindow>(style, owner);
    };
}

} // namespace qav::platform::win32
