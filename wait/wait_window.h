#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qav::wait {

/// A wait window as the runner drives it; the front end supplies the real one (a console
/// spinner, a Win32 dialog). All calls come on the interface thread.
class IWaitWindow {
public:
    virtual ~IWaitWindow() = default;

    /// Sets the text shown beside the activity sign.
    virtual void SetContent(const std::string& text) = 0;

    /// Shows the window; the runner's modal loop follows until Close.
    virtual void Show() = 0;

    /// Called on every turn of the modal loop (at least every 50 ms): move the activity sign.
    virtual void Idle() = 0;

    /// Closes the window, which ends the modal loop.
    virtual void Close() = 0;

    /// The application's error box: shows `message` (already ending with a full stop where one
    /// belongs) with an error sign and one OK button, and returns when it is dismissed.
    virtual void ShowError(const std::string& message) = 0;
};

/// Makes the wait window of a style (1, 2 or 3); may return null for a style without a window.
using TWaitWindowFactory = std::function<std::unique_ptr<IWaitWindow>(int style)>;

/// Installs the process's wait window factory. Until a front end installs one, runners show no
/// window and write task errors to standard error.
void SetWaitWindowFactory(TWaitWindowFactory factory);

/// The installed factory.
TWaitWindowFactory WaitWindowFactory();

} // namespace qav::wait
