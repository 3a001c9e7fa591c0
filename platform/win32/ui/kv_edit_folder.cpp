/*
 * Builds the folder box. The constructor makes an edit and an icon button as siblings in the
 * parent, then subclasses the parent so the button's BN_CLICKED reaches ButtonClick. ButtonClick
 * calls the picker with the edit's text and writes back a chosen folder. Layout lays the button
 * over the right end of the edit's client area and sets the text margin to clear it. PickFolder
 * opens a COM apartment and picks the file dialog or the classic browser by system version. The
 * parent subclass is removed by the destructor or by the parent's WM_NCDESTROY, whichever comes
 * first.
 */
#include "platform/win32/ui/kv_edit_folder.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <versionhelpers.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"
#include "platform/win32/ui/ui_support.h"

namespace qav::platform::win32 {

namespace {

// The side of the folder bitmap in pixels. It is also the base of the button's minimum width at 96
// DPI, plus 2.
constexpr int kImageSize = 20;
const wchar_t* const kPickerTitle = L"Chọn thư mục";

/// The folder image every box shows: "MYBMP" of the program's resources drawn transparent (the
/// bottom-left pixel's colour is the see-through one). Made once; null when the resource is
/// missing.
HICON folderIcon() {
    // A function-local static, so it is built on the first call only. The icon is kept for the
    // life of the process.
    static const HICON icon = []() -> HICON {
        const HINSTANCE module = ::GetModuleHandleW(nullptr);
        const auto bitmap =
            static_cast<HBITMAP>(::LoadImageW(module, L"MYBMP", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (bitmap == nullptr) return nullptr;
        HDC dc = ::CreateCompatibleDC(nullptr);
        const HGDIOBJ previous = ::SelectObject(dc, bitmap);
        // (0, kImageSize - 1) is the bottom-left pixel only when the bitmap is kImageSize pixels
        // high.
        const COLORREF transparent = ::GetPixel(dc, 0, kImageSize - 1);
        ::SelectObject(dc, previous);
        ::DeleteDC(dc);
        HIMAGELIST images = ::ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 1, 1);
        HICON made = nullptr;
        if (images != nullptr && ::ImageList_AddMasked(images, bitmap, transparent) >= 0)
            made = ::ImageList_GetIcon(images, 0, ILD_TRANSPARENT);
        // ImageList_GetIcon makes a separate icon, so destroying the list and the bitmap leaves
        // the icon usable.
        if (images != nullptr) ::ImageList_Destroy(images);
        ::DeleteObject(bitmap);
        return made;
    }();
    return icon;
}

std::wstring windowText(HWND window) {
    // One extra character for the terminating null that GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // The text may turn out shorter than the length first reported; a return of 0 or less leaves
    // the text empty.
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

std::optional<std::string> pickWithFileDialog(HWND owner, const std::string& current) {
    TComPtr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.put()))))
        ThrowLastError("CoCreateInstance(FileOpenDialog)");
    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's existing options are kept, and folder picking plus file-system-only are added,
    // so a virtual location cannot be returned.
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(kPickerTitle);
    dialog->SetOkButtonLabel(L"Chọn");
    const std::wstring start = Widen(current);
    if (!start.empty()) {
        TComPtr<IShellItem> folder;
        // If the current text does not parse as an existing item, the default folder stays the
        // dialog's own. The text still appears in the name field through SetFileName.
        if (SUCCEEDED(::SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(folder.put()))))
            dialog->SetDefaultFolder(folder.get());
        dialog->SetFileName(start.c_str());
    }
    // Any failure of Show, cancellation included, returns nothing.
    if (FAILED(dialog->Show(owner))) return std::nullopt; // cancelled
    TComPtr<IShellItem> result;
    if (FAILED(dialog->GetResult(result.put()))) return std::nullopt;
    PWSTR path = nullptr;
    // The path is allocated by COM and is freed with CoTaskMemFree only after it has been
    // converted.
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
    std::string chosen = Narrow(path);
    ::CoTaskMemFree(path);
    return chosen;
}

/// Before Windows Vista: the classic browser, rooted at the drive of the current text.
std::optional<std::string> pickWithFolderBrowser(HWND owner, const std::string& current) {
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = kPickerTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE root = nullptr;
    // Example: "D:\Games\X" gives "D:\". A relative or empty text gives an empty root, and the
    // browser then starts at its default root.
    const std::wstring drive = std::filesystem::path(Widen(current)).root_path().wstring();
    if (!drive.empty() && SUCCEEDED(::SHParseDisplayName(drive.c_str(), nullptr, &root, 0, nullptr)))
        info.pidlRoot = root;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    std::optional<std::string> result;
    if (chosen != nullptr) {
        // SHGetPathFromIDListW writes into a buffer of at least MAX_PATH characters.
        std::vector<wchar_t> path(MAX_PATH + 1, L'\0');
        if (::SHGetPathFromIDListW(chosen, path.data())) result = Narrow(path.data());
        ::CoTaskMemFree(chosen);
    }
    // The root ID list is referenced by info throughout the browse, so it is freed only after the
    // browser has returned.
    if (root != nullptr) ::CoTaskMemFree(root);
    return result;
}

} // namespace

std::optional<std::string> PickFolder(HWND owner, const std::string& current) {
    // The apartment stays up for the whole call, covering the COM work of both pickers.
    TComApartment apartment;
    if (!::IsWindowsVistaOrGreater()) return pickWithFolderBrowser(owner, current);
    return pickWithFileDialog(owner, current);
}

TKvEditFolder::TKvEditFolder(HWND parent, int id, int buttonId) : m_parent(parent), m_buttonId(buttonId) {
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    m_edit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"D:\\",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | ES_AUTOHSCROLL, 0, 0, 0,
                               0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
    if (m_edit == nullptr) ThrowLastError("CreateWindowExW(folder box)");
    // The button is the edit's sibling laid over its right end (an edit control does not always
    // leave room for a child of its own when it paints); the edit clips it out.
    // A tab stop of its own: Space or Enter on it opens the picker as a click does.
    m_button = ::CreateWindowExW(
        0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttonId)), module, nullptr);
    if (m_button == nullptr) ThrowLastError("CreateWindowExW(folder box button)");
    ::SetWindowPos(m_edit, m_button, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Without the bitmap resource the button stays blank, since it has no caption.
    if (const HICON icon = folderIcon())
        ::SendMessageW(m_button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    // The parent's window procedure receives the button's clicks; they are taken here first.
    ::SetWindowSubclass(parent, subclassProc, reinterpret_cast<UINT_PTR>(this),
                        reinterpret_cast<DWORD_PTR>(this));
}

TKvEditFolder::~TKvEditFolder() {
    // When the parent is already gone, its WM_NCDESTROY has removed the subclass.
    if (::IsWindow(m_parent))
        ::RemoveWindowSubclass(m_parent, subclassProc, reinterpret_cast<UINT_PTR>(this));
}

std::string TKvEditFolder::Text() const {
    return Narrow(windowText(m_edit));
}

void TKvEditFolder::SetText(const std::string& text) {
    ::SetWindowTextW(m_edit, Widen(text).c_str());
}

void TKvEditFolder::Layout(const RECT& bounds, UINT dpi) {
    ::MoveWindow(m_edit, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 TRUE);
    // The client area of the edit, in the parent's coordinates.
    RECT client{};
    ::GetClientRect(m_edit, &client);
    ::MapWindowPoints(m_edit, m_parent, reinterpret_cast<POINT*>(&client), 2);
    const int height = client.bottom - client.top;
    // The button is as tall as the edit's client area and at least 22 px wide at 96 DPI; for
    // example 33 px at 144 DPI.
    const int width = std::max(height, ScaleForDpi(kImageSize + 2, dpi));
    ::MoveWindow(m_button, client.right - width, client.top, width, height, TRUE);
    // The text stops short of the button.
    ::SendMessageW(m_edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width + 2));
}

void TKvEditFolder::ButtonClick() {
    if (m_picker) {
        // A cancelled picker leaves the text unchanged, and an empty picker does nothing.
        if (const auto chosen = m_picker(m_parent, Text())) SetText(*chosen);
    }
    ::InvalidateRect(m_edit, nullptr, TRUE);
}

LRESULT CALLBACK TKvEditFolder::subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR self) {
    auto* box = reinterpret_cast<TKvEditFolder*>(self);
    switch (message) {
    case WM_COMMAND:
        // Only this box's own button click is taken. Every other command goes on to the parent's
        // procedure.
        if (LOWORD(wParam) == box->m_buttonId && HIWORD(wParam) == BN_CLICKED) {
            // No error may cross the system's window procedure.
            try {
                box->ButtonClick();
            } catch (const std::exception& error) {
                ShowErrorBox(window, error.what());
            }
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, subclassProc, reinterpret_cast<UINT_PTR>(box));
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

} // namespace qav::platform::win32
