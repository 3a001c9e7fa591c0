#pragma once

// What the installer's windows share: the application title, DPI scaling from the 96-DPI design
// sizes, fonts, centring and the message pump that runs while the interface thread works.

#include <windows.h>

#include <functional>
#include <string>

#include "platform/win32/common/win_handle.h"

namespace qav::platform::win32 {

/// A font deleted with its owner.
using UniqueFont = TUniqueWinHandle<HFONT, deleteGdiObject>;

/// The design DPI of every position and size below.
inline constexpr UINT kDesignDpi = 96;

/// The application title: the executable's file name without its extension.
std::string ApplicationTitle();

/// The DPI of `window` (of the screen when it is null or the system cannot tell).
UINT WindowDpi(HWND window);

/// `value` given at 96 DPI, at `dpi`.
int ScaleForDpi(int value, UINT dpi);

/// A font of `pixels` character height at 96 DPI, scaled to `dpi`. Throws when it cannot be made.
UniqueFont MakeFont(const wchar_t* face, int pixels, UINT dpi, bool bold = false);

/// Width in pixels of `text` drawn in `font`, measured on the screen.
int MeasureTextWidth(HFONT font, const std::wstring& text);

/// The window rectangle of a window whose client area is `width` × `height` with the given
/// styles, at `dpi`.
SIZE WindowSizeForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi);

/// The top-left corner that centres a window of `size` on the work area of the monitor that
/// holds `nearWindow` (the primary monitor when it is null).
POINT CentredPosition(SIZE size, HWND nearWindow);

/// Registers a window class once per process; throws when the system refuses it.
void RegisterWindowClass(const wchar_t* className, WNDPROC procedure, HBRUSH background,
                         HICON icon = nullptr);

/// The application's error box: `text` with an error sign and one OK button, owned by `owner`.
void ShowErrorBox(HWND owner, const std::string& text);

/// Handles one message before it is dispatched (a window's keyboard interface); true when it
/// was handled and must not be dispatched.
using TMessageFilter = std::function<bool(MSG&)>;

/// Dispatches every message waiting for this thread, each first offered to `filter` when one is
/// given. A quit request found on the way is posted again and ends the pump.
void PumpPendingMessages(const TMessageFilter& filter = {});

} // namespace qav::platform::win32
