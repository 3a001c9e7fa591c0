#pragma once

// The silent front end's window: nothing on the screen. Memo lines, message boxes
// ("[Thông báo] " lines) and the errors the installer shows ("[Lỗi] " lines) go to the
// installer's log file and, when one is given, to a file of the caller's (/LOG=). Wait windows
// show nothing: the wait runner's own loop serves the task's hand-overs until it ends.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer/install_view.h"
#include "wait/wait_window.h"

namespace qav::setup {

/// The lines of `text`, split at every line break (LF, CR or CR LF); one empty line for "".
std::vector<std::string> SplitLines(const std::string& text);

/// Where a silent run's lines go: each one to the installer's log file (WriteLogEntry) and to
/// `extra` when set. Used on the interface thread only.
class TSilentOutput {
public:
    /// Receives one line without its line end.
    using TLineSink = std::function<void(const std::string& line)>;

    explicit TSilentOutput(TLineSink extra = {}) : m_extra(std::move(extra)) {}

    /// Writes every line of `text` with `prefix` in front.
    void Write(const std::string& prefix, const std::string& text) const;

private:
    TLineSink m_extra;
};

/// Lets the interface process what waits for it (the Win32 messages of the thread); may be empty.
using TPump = std::function<void()>;

class TSilentView final : public installer::IInstallView {
public:
    explicit TSilentView(const TSilentOutput& output, TPump pump = {})
        : m_output(output), m_pump(std::move(pump)) {}

    void ClearMemo() override {}
    void AppendMemoLine(const std::string& text) override;
    void ProcessMessages() override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;

private:
    const TSilentOutput& m_output;
    TPump m_pump;
};

/// A wait window that shows nothing; a task's error becomes a "[Lỗi] " line.
class TSilentWaitWindow final : public wait::IWaitWindow {
public:
    explicit TSilentWaitWindow(const TSilentOutput& output, TPump pump = {})
        : m_output(output), m_pump(std::move(pump)) {}

    void SetContent(const std::string&) override {}
    void Show() override {}
    void Idle() override;
    void Close() override {}
    void ShowError(const std::string& message) override;

private:
    const TSilentOutput& m_output;
    TPump m_pump;
};

/// Silent wait windows of every style on `output`.
wait::TWaitWindowFactory SilentWaitWindows(const TSilentOutput& output, TPump pump = {});

/// The prefixes of the lines of message boxes and of errors.
inline constexpr const char* kMessageLinePrefix = "[Thông báo] ";
inline constexpr const char* kErrorLinePrefix = "[Lỗi] ";

} // namespace qav::setup
