/*
 * Hands steps from worker threads to one interface thread. Post and Send append to a mutex-guarded
 * deque, and ProcessPending, called by the bound thread, drains it in batches. A Send item carries
 * a shared SyncState that ProcessPending marks finished, together with any exception, so the
 * sending thread wakes and rethrows it.
 */
#include "wait/interface_queue.h"

#include <utility>

namespace qav::wait {

struct TInterfaceQueue::SyncState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
};

TInterfaceQueue& TInterfaceQueue::Main() {
    static TInterfaceQueue queue;
    return queue;
}

void TInterfaceQueue::BindToCurrentThread() {
    std::lock_guard lock(m_mutex);
    m_interfaceThread = std::this_thread::get_id();
}

bool TInterfaceQueue::OnInterfaceThread() const {
    std::lock_guard lock(m_mutex);
    // Until BindToCurrentThread has run, every thread counts as the interface thread, so Send runs
    // its steps inline.
    return m_interfaceThread == std::thread::id() || m_interfaceThread == std::this_thread::get_id();
}

void TInterfaceQueue::Post(std::function<void()> step) {
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back({std::move(step), nullptr});
    }
    m_ready.notify_all();
}

void TInterfaceQueue::Send(std::function<void()> step) {
    // Queuing the step here would wait forever, since only this thread drains the queue.
    if (OnInterfaceThread()) {
        step();
        return;
    }
    auto sync = std::make_shared<SyncState>();
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back({std::move(step), sync});
    }
    m_ready.notify_all();
    std::unique_lock lock(sync->mutex);
    sync->done.wait(lock, [&] { return sync->finished; });
    if (sync->error) std::rethrow_exception(sync->error);
}

std::size_t TInterfaceQueue::ProcessPending(std::chrono::milliseconds timeout) {
    std::deque<Item> batch;
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, timeout, [&] { return !m_items.empty(); });
        // Steps run after the mutex is released, so a step may Post or Send again. Those new steps
        // land in the next batch.
        batch.swap(m_items);
    }
    std::exception_ptr postError;
    for (Item& item : batch) {
        std::exception_ptr error;
        try {
            item.step();
        } catch (...) {
            error = std::current_exception();
        }
        if (item.sync) {
            {
                std::lock_guard lock(item.sync->mutex);
                item.sync->finished = true;
                item.sync->error = error;
            }
            item.sync->done.notify_all();
        } else if (error && !postError) {
            postError = error;
        }
    }
    if (postError) std::rethrow_exception(postError);
    return batch.size();
}

} // namespace qav::wait
