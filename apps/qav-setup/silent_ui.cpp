/*
 * Sends a silent run's text, line by line, to the installer's log and to an optional extra sink.
 * The silent view and the silent wait window both write through a shared TSilentOutput, each with
 * its own prefix, and call the pump so the thread can serve waiting work. They hold the output by
 * reference, so it must outlive them and every factory closure.
 */
#include "apps/qav-setup/silent_ui.h"

#include "installer/log_file.h"

namespace qav::setup {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n", start);
        // When no break remains, the rest of the text becomes the last line, so "a\n" gives "a"
        // and "".
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
        // A CR followed by an LF counts as one break, so "a\r\nb" gives two lines, not three.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

void TSilentOutput::Write(const std::string& prefix, const std::string& text) const {
    for (const std::string& line : SplitLines(text)) {
        installer::WriteLogEntry(prefix + line);
        if (m_extra) m_extra(prefix + line);
    }
}

void TSilentView::AppendMemoLine(const std::string& text) {
    m_output.Write("", text);
}

void TSilentView::ProcessMessages() {
    if (m_pump) m_pump();
}

void TSilentView::ShowMessage(const std::string& text) {
    m_output.Write(kMessageLinePrefix, text);
}

void TSilentView::ShowError(const std::string& text) {
    m_output.Write(kErrorLinePrefix, text);
}

void TSilentWaitWindow::Idle() {
    if (m_pump) m_pump();
}

void TSilentWaitWindow::ShowError(const std::string& message) {
    m_output.Write(kErrorLinePrefix, message);
}

wait::TWaitWindowFactory SilentWaitWindows(const TSilentOutput& output, TPump pump) {
    // The output is captured by reference, and the style argument is ignored, so every style gets
    // the same window.
    return [&output, pump = std::move(pump)](int) -> std::unique_ptr<wait::IWaitWindow> {
        return std::make_unique<TSilentWaitWindow>(output, pump);
    };
}

} // namespace qav::setup
