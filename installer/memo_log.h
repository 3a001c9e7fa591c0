#pragma once

#include <functional>
#include <string>

#include "installer/command_runner.h"
#include "wait/interface_queue.h"

namespace qav::installer {

/// The log memo as the installer's steps and tasks see it. The memo belongs to the interface
/// thread: a line passed there is appended at once and the interface then processes its pending
/// messages so that the memo repaints; a line passed on a worker thread is handed over to the
/// interface thread, which appends the lines in the order they came.
class TMemoLog {
public:
    /// `append` adds one line to the memo; `processMessages` (may be empty) lets the interface
    /// repaint. Both run on the interface thread only.
    explicit TMemoLog(std::function<void(const std::string&)> append,
                      std::function<void()> processMessages = {},
                      wait::TInterfaceQueue& queue = wait::TInterfaceQueue::Main());

    /// Appends `text` as a new line of the memo; safe from any thread.
    void LogLine(const std::string& text) const;

    /// LogLine as a command runner's line callback.
    LineCallback AsLineCallback() const;

private:
    std::function<void(const std::string&)> m_append;
    std::function<void()> m_processMessages;
    wait::TInterfaceQueue& m_queue;
};

} // namespace qav::installer
