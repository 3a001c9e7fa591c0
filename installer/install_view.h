#pragma once

// The visible part of the installer window as the install sequence drives it: the log memo,
// the plain message box and the framework's error display. The folder box's text is the
// window's txtPath. Every call comes on the interface thread.

#include <string>

namespace qav::installer {

class IInstallView {
public:
    virtual ~IInstallView() = default;

    /// Empties the log memo `mLog`.
    virtual void ClearMemo() = 0;

    /// Appends one line to the log memo.
    virtual void AppendMemoLine(const std::string& text) = 0;

    /// Lets the interface process its pending messages (the memo repaints).
    virtual void ProcessMessages() = 0;

    /// A modal message box with one OK button; returns when it is dismissed. Lines are
    /// separated by a carriage return.
    virtual void ShowMessage(const std::string& text) = 0;

    /// The framework's error display: shows an error that ended a handler.
    virtual void ShowError(const std::string& text) = 0;
};

} // namespace qav::installer
