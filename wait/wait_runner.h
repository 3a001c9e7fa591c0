#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "wait/interface_queue.h"
#include "wait/silent_abort.h"
#include "wait/wait_window.h"

namespace qav::wait {

/// A parameterless procedure run on a worker thread.
using TTask = std::function<void()>;

/// Runs a task on a worker thread while the calling (interface) thread shows a wait window in a
/// modal loop that serves the steps handed over by the task. A runner serves one start.
///
/// Usage: `TWait("Đang thực hiện...", 1).Start1(task);` returns when the task has ended; when the
/// task raised, its message has been shown once and SilentAbort is raised in the caller.
class TWait {
public:
    /// Makes the runner and the wait window of `style` through the installed factory.
    TWait(const std::string& content, int style);
    /// The same with an explicit factory and hand-over queue (tests, nested front ends).
    TWait(const std::string& content, int style, const TWaitWindowFactory& factory, TInterfaceQueue& queue);
    ~TWait();

    TWait(const TWait&) = delete;
    TWait& operator=(const TWait&) = delete;

    /// The text of the wait window.
    std::string Content() const;

    /// Sets the text of the wait window; from a worker thread the change is handed to the
    /// interface thread and this call waits until it has been made.
    TWait& SetContent(const std::string& content);

    /// Runs `process` on a worker thread behind the style-1 window until it ends.
    void Start1(TTask process);

    /// The same with the style-2 window.
    void Start2(TTask process);

private:
    void run(IWaitWindow* window, TTask process);
    IWaitWindow* windowOfStyle(int style);

    TInterfaceQueue& m_queue;
    int m_style;
    std::unique_ptr<IWaitWindow> m_window;
    mutable std::mutex m_contentMutex;
    std::string m_content;
    bool m_started = false;
};

/// The text of a task's error box: the message with a full stop appended when its last character
/// sorts after the full stop (so "…failed" and "…5" get one, "…!" and "…)" do not).
std::string ErrorBoxText(const std::string& message);

/// Asks the most recently started task to stop (the "MyWait" termination request). Tasks may
/// poll TaskTerminated; none of the installer's tasks does.
void RequestTerminateCurrentTask();

/// True inside a task whose termination was requested.
bool TaskTerminated();

} // namespace qav::wait
