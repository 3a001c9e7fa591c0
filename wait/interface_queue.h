#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qav::wait {

/// Steps handed from worker threads to the interface thread, which runs them in the order they
/// came while it waits in a modal loop. This is how a task's memo lines, label changes and its
/// final "close the wait window" step reach the interface thread.
class TInterfaceQueue {
public:
    /// The queue of the process's interface thread.
    static TInterfaceQueue& Main();

    /// Makes the calling thread the interface thread.
    void BindToCurrentThread();

    /// True on the interface thread, and on any thread while none has been bound.
    bool OnInterfaceThread() const;

    /// Queues a step for the interface thread and returns at once.
    void Post(std::function<void()> step);

    /// Runs a step on the interface thread and waits until it has run; an error it raises comes
    /// back to the caller. On the interface thread the step runs at once. Blocks for as long as
    /// the interface thread does not process the queue.
    void Send(std::function<void()> step);

    /// On the interface thread: waits up to `timeout` for a step, then runs every queued step in
    /// order. Returns the number of steps run. An error of a posted step is raised here after the
    /// rest of the batch has run.
    std::size_t ProcessPending(std::chrono::milliseconds timeout);

private:
    struct SyncState;
    struct Item {
        std::function<void()> step;
        std::shared_ptr<SyncState> sync; // set for Send
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Item> m_items;
    std::thread::id m_interfaceThread;
};

} // namespace qav::wait
