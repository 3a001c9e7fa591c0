/*
 * Renders the installer's view and wait windows on a console. TConsole owns the one terminal: a
 * spinner line that memo and error lines must step around, redrawn by Tick at most every 100 ms,
 * or plain "[Chờ] " lines when spinning is off. TConsoleView and TConsoleWaitWindow only forward
 * to a shared TConsole, so the console must outlive every view and window made from it.
 */
#include "apps/qav-setup/console_ui.h"

#include "apps/qav-setup/silent_ui.h"

#include <sstream>

namespace qav::setup {

namespace {

// Braille dots turning round; one frame every 100 ms.
constexpr const char* kFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr std::size_t kFrameCount = sizeof(kFrames) / sizeof(kFrames[0]);
constexpr std::chrono::milliseconds kFrameTime{100};

} // namespace

std::string PrefixedLines(const std::string& prefix, const std::string& text) {
    std::string result;
    bool first = true;
    for (const std::string& line : SplitLines(text)) {
        if (!first) result += '\n';
        result += prefix + line;
        first = false;
    }
    return result;
}

TConsole::TConsole(std::ostream& out, std::ostream& err, bool spinner)
    : m_out(out), m_err(err), m_spinner(spinner) {}

void TConsole::clearSpinner() {
    // Carriage return plus erase-to-end-of-line wipes the spinner so the next text starts on a
    // clean line.
    if (m_spinner && m_waiting) m_out << "\r\033[K";
}

void TConsole::drawSpinner() {
    if (!m_spinner || !m_waiting) return;
    m_out << '\r' << kFrames[m_frame % kFrameCount] << ' ' << m_waitText << "\033[K" << std::flush;
}

// Clearing, writing, then redrawing keeps the spinner on the last line, below every memo line.
void TConsole::Line(const std::string& text) {
    clearSpinner();
    m_out << text << '\n';
    drawSpinner();
    m_out << std::flush;
}

void TConsole::ErrorLine(const std::string& text) {
    clearSpinner();
    // Standard output is flushed before writing to standard error, so the spinner is gone before
    // the error text shows on a shared terminal.
    m_out << std::flush;
    m_err << text << '\n' << std::flush;
    drawSpinner();
}

void TConsole::ShowWait(const std::string& text) {
    m_waitText = text;
    m_waiting = true;
    m_frame = 0;
    m_lastFrame = std::chrono::steady_clock::now();
    if (m_spinner)
        drawSpinner();
    else
        m_out << "[Chờ] " << text << '\n' << std::flush;
}

void TConsole::SetWaitText(const std::string& text) {
    // An unchanged text does nothing, so without a spinner the same "[Chờ] " line is not printed
    // twice.
    if (m_waitText == text) return;
    m_waitText = text;
    if (!m_waiting) return;
    if (m_spinner)
        drawSpinner();
    else
        m_out << "[Chờ] " << text << '\n' << std::flush;
}

void TConsole::Tick() {
    if (!m_spinner || !m_waiting) return;
    const auto now = std::chrono::steady_clock::now();
    // Calls faster than the frame time are ignored; the frame counter wraps through the ten frames
    // by modulo when drawn.
    if (now - m_lastFrame < kFrameTime) return;
    m_lastFrame = now;
    ++m_frame;
    drawSpinner();
}

void TConsole::HideWait() {
    clearSpinner();
    m_out << std::flush;
    m_waiting = false;
}

void TConsoleView::AppendMemoLine(const std::string& text) {
    m_console.Line(text);
}

void TConsoleView::ShowMessage(const std::string& text) {
    m_console.Line(PrefixedLines("[Thông báo] ", text));
}

void TConsoleView::ShowError(const std::string& text) {
    m_console.ErrorLine(PrefixedLines("[Lỗi] ", text));
}

void TConsoleWaitWindow::SetContent(const std::string& text) {
    // The text is kept while hidden so a later Show displays the latest content.
    m_text = text;
    if (m_shown) m_console.SetWaitText(text);
}

void TConsoleWaitWindow::Show() {
    m_shown = true;
    m_console.ShowWait(m_text);
}

void TConsoleWaitWindow::Idle() {
    m_console.Tick();
}

void TConsoleWaitWindow::Close() {
    // A window closed twice, or never shown, leaves the console's wait state alone.
    if (!m_shown) return;
    m_shown = false;
    m_console.HideWait();
}

void TConsoleWaitWindow::ShowError(const std::string& message) {
    m_console.ErrorLine(PrefixedLines("[Lỗi] ", message));
}

wait::TWaitWindowFactory ConsoleWaitWindows(TConsole& console) {
    // The window-style argument is ignored; the lambda holds the console by reference.
    return [&console](int) -> std::unique_ptr<wait::IWaitWindow> {
        return std::make_unique<TConsoleWaitWindow>(console);
    };
}

} // namespace qav::setup
