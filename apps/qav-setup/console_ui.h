#pragma once

// The console front end's window: memo lines on standard output exactly as the installer
// writes them, the wait window as a spinner beside its text (a plain "[Chờ] " line when
// standard output is not a terminal), message boxes as "[Thông báo] " lines and the error
// display as "[Lỗi] " lines on standard error.

#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "installer/install_view.h"
#include "wait/wait_window.h"

namespace qav::setup {

/// The terminal both windows write to. Used on the interface thread only.
class TConsole {
public:
    /// `spinner`: draw the wait window as a spinner on `out` (a terminal).
    TConsole(std::ostream& out, std::ostream& err, bool spinner);

    /// One line on standard output; a spinner is taken away first and drawn again after.
    void Line(const std::string& text);
    /// One line on standard error.
    void ErrorLine(const std::string& text);

    void ShowWait(const std::string& text);
    void SetWaitText(const std::string& text);
    /// Moves the spinner on.
    void Tick();
    void HideWait();

private:
    void clearSpinner();
    void drawSpinner();

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_spinner;
    bool m_waiting = false;
    std::string m_waitText;
    std::size_t m_frame = 0;
    std::chrono::steady_clock::time_point m_lastFrame{};
};

/// Each line of a message (lines separated by CR or LF) with `prefix` in front.
std::string PrefixedLines(const std::string& prefix, const std::string& text);

class TConsoleView final : public installer::IInstallView {
public:
    explicit TConsoleView(TConsole& console) : m_console(console) {}

    void ClearMemo() override {}
    void AppendMemoLine(const std::string& text) override;
    void ProcessMessages() override {}
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

private:
    TConsole& m_console;
};

class TConsoleWaitWindow final : public wait::IWaitWindow {
public:
    explicit TConsoleWaitWindow(TConsole& console) : m_console(console) {}

    void SetContent(const std::string& text) override;
    void Show() override;
    void Idle() override;
    void Close() override;
    void ShowError(const std::string& message) override;

private:
    TConsole& m_console;
    std::string m_text;
    bool m_shown = false;
};

/// Wait windows of every style on `console`.
wait::TWaitWindowFactory ConsoleWaitWindows(TConsole& console);

} // namespace qav::setup
