/*
 * Sends each memo line to the interface thread: appended there at once, or posted through the
 * queue from any other thread.
 */
#include "installer/memo_log.h"

#include <utility>

namespace qav::installer {

TMemoLog::TMemoLog(std::function<void(const std::string&)> append, std::function<void()> processMessages,
                   wait::TInterfaceQueue& queue)
    : m_append(std::move(append)), m_processMessages(std::move(processMessages)), m_queue(queue) {}

void TMemoLog::LogLine(const std::string& text) const {
    if (m_queue.OnInterfaceThread()) {
        m_append(text);
        if (m_processMessages) m_processMessages();
        return;
    }
    m_queue.Post([append = m_append, text] { append(text); });
}

LineCallback TMemoLog::AsLineCallback() const {
    // Captures this, so the returned callback must not run after this TMemoLog is destroyed.
    return [this](const std::string& line) { LogLine(line); };
}

} // namespace qav::installer
