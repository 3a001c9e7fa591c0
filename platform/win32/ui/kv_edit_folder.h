#pragma once

// TKvEditFolder, the folder box: an edit with an embedded button on its right that opens a
// folder picker; confirming the picker puts the chosen folder into the edit.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace qav::platform::win32 {

/// Asks the user for a folder, starting at `current`; nothing when the user cancels.
using TFolderPicker = std::function<std::optional<std::string>(HWND owner, const std::string& current)>;

/// The system's folder picker: the file dialog in pick-folders mode titled "Chọn thư mục" with
/// the OK label "Chọn", or before Windows Vista the classic folder browser.
std::optional<std::string> PickFolder(HWND owner, const std::string& current);

class TKvEditFolder {
public:
    /// Makes the edit `id` and its right button `buttonId` as children of `parent`, holding "D:\",
    /// the button over the edit's right end.
    TKvEditFolder(HWND parent, int id, int buttonId);
    ~TKvEditFolder();
    TKvEditFolder(const TKvEditFolder&) = delete;
    TKvEditFolder& operator=(const TKvEditFolder&) = delete;

    HWND Handle() const { return m_edit; }
    HWND Button() const { return m_button; }

    std::string Text() const;
    void SetText(const std::string& text);

    /// Replaces the picker the right button opens (PickFolder by default).
    void SetPicker(TFolderPicker picker) { m_picker = std::move(picker); }

    /// Places the box at `bounds` of its parent and its button inside its right end.
    void Layout(const RECT& bounds, UINT dpi);

    /// What pressing the right button does: pick a folder from the current text and take it.
    void ButtonClick();

private:
    static LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);

    HWND m_parent;
    HWND m_edit = nullptr;
    HWND m_button = nullptr;
    int m_buttonId;
    TFolderPicker m_picker = PickFolder;
};

} // namespace qav::platform::win32
