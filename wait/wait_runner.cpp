#include "wait/wait_runner.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace qav::wait {

namespace {

/// Stands in when a style has no window: nothing to show, errors go to standard error.
class TNoWaitWindow final : public IWaitWindow {
public:
    void SetContent(const std::string&) override {}
    void Show() override {}
    void Idle() override {}
    void Close() override {}
    void ShowError(const std::string& message) override { std::cerr << message << '\n'; }
};

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

TWaitWindowFactory& installedFactory() {
    static TWaitWindowFactory factory;
    return factory;
}

// The termination flag of the most recently started task, and that of the task running on this
// thread.
std::mutex g_currentMutex;
std::shared_ptr<std::atomic<bool>> g_currentTerminated;
thread_local std::shared_ptr<std::atomic<bool>> t_taskTerminated;

constexpr std::chrono::milliseconds kLoopTurn{50};

} // namespace

void SetWaitWindowFactory(TWaitWindowFactory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}

TWaitWindowFactory WaitWindowFactory() {
    std::lock_guard lock(factoryMutex());
    return installedFactory();
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

void RequestTerminateCurrentTask() {
    std::lock_guard lock(g_currentMutex);
    if (g_currentTerminated) g_currentTerminated->store(true);
}

bool TaskTerminated() {
    return t_taskTerminated && t_taskTerminated->load();
}

TWait::TWait(const std::string& content, int style)
    : TWait(content, style, WaitWindowFactory(), TInterfaceQueue::Main()) {}

TWait::TWait(const std::string& content, int style, const TWaitWindowFactory& factory, TInterfaceQueue& queue)
    : m_queue(queue), m_style(style), m_content(content) {
    if (factory) m_window = factory(style);
    if (m_window) m_window->SetContent(content);
}

TWait::~TWait() = default;

std::string TWait::Content() const {
    std::lock_guard lock(m_contentMutex);
    return m_content;
}

TWait& TWait::SetContent(const std::string& content) {
    {
        std::lock_guard lock(m_contentMutex);
        m_content = content;
    }
    if (m_window) m_queue.Send([this, content] { m_window->SetContent(content); });
    return *this;
}

void TWait::Start1(TTask process) {
    run(windowOfStyle(1), std::move(process));
}

void TWait::Start2(TTask process) {
    run(windowOfStyle(2), std::move(process));
}

IWaitWindow* TWait::windowOfStyle(int style) {
    return m_style == style ? m_window.get() : nullptr;
}

void TWait::run(IWaitWindow* window, TTask process) {
    if (m_started) throw std::logic_error("a wait runner runs one task");
    m_started = true;
    TNoWaitWindow noWindow;
    if (window == nullptr) window = &noWindow;

    m_queue.BindToCurrentThread();
    auto terminated = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> failed{false};
    bool closed = false; // only touched on this thread, by the worker's last hand-over

    window->Show();
    // Joined on every path out of this function, an error of the loop included.
    std::jthread worker([&, terminated] {
        t_taskTerminated = terminated;
        std::string message;
        bool showMessage = true;
        try {
            process();
        } catch (const SilentAbort&) {
            failed = true;
            showMessage = false;
        } catch (const std::exception& e) {
            failed = true;
            message = e.what();
        } catch (...) {
            failed = true;
            message = "Unknown error";
        }
        // The error box and the closing both happen on the interface thread, in this order, so
        // the caller reads the final error flag once its loop has ended.
        if (failed && showMessage) {
            try {
                m_queue.Send([&] { window->ShowError(ErrorBoxText(message)); });
            } catch (...) {
                // The error box itself failed; the task's failure still reaches the caller.
            }
        }
        m_queue.Post([&] {
            closed = true;
            window->Close();
        });
        t_taskTerminated.reset();
    });
    {
        std::lock_guard lock(g_currentMutex);
        g_currentTerminated = terminated;
    }

    // The modal loop: serve hand-overs until the worker's last step has closed the window. An
    // error of a handed-over step must not leave the worker waiting, so it is kept for later.
    // The window's idle step may fail too: the loop still serves the worker until it is done,
    // and the error is raised afterwards.
    std::exception_ptr loopError;
    bool idleFailed = false;
    while (!closed) {
        try {
            m_queue.ProcessPending(kLoopTurn);
        } catch (...) {
            if (!loopError) loopError = std::current_exception();
        }
        if (closed || idleFailed) continue;
        try {
            window->Idle();
        } catch (...) {
            idleFailed = true;
            if (!loopError) loopError = std::current_exception();
        }
    }
    worker.join();

    if (failed) throw SilentAbort();
    if (loopError) std::rethrow_exception(loopError);
}

} // namespace qav::wait
