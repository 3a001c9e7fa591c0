#pragma once

// The platform-independent half of the command runner: how console output read in chunks becomes
// lines. Each platform layer reads the child's output and feeds the chunks to TOutputSplitter.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qav::installer {

/// Receives one line of a command's output, without its line-break characters.
using LineCallback = std::function<void(const std::string& line)>;

/// Exit code of a command that could not be started or whose exit code could not be read.
inline constexpr std::uint32_t kNoExitCode = 4294967295u;
/// Exit code of a command that was ended through the abort flag.
inline constexpr std::uint32_t kAbortedExitCode = 1223u;
/// Size of the runner's read buffer; one read takes at most one byte less.
inline constexpr std::size_t kOutputBufferSize = 256;
inline constexpr std::size_t kMaxOutputChunk = kOutputBufferSize - 1;

/// Splits a command's output, arriving in chunks, into lines for a line callback.
///
/// A CR LF pair or a bare LF ends a line; a CR not directly followed by LF also ends one, but
/// such a line is dropped unless raw output is asked for (it is a console progress line that the
/// next output overwrites). A CR at the very end of the pending text waits for the next chunk,
/// since its LF may still come. A zero byte cuts its chunk.
class TOutputSplitter {
public:
    TOutputSplitter(LineCallback onLine, bool rawOutput);

    /// Appends one chunk (its text up to the first zero byte) and passes every complete line on.
    void SplitOutputChunk(const char* bytes, std::size_t count);

    /// After the command has ended: passes the rest on as the last line, or, without a line
    /// callback, appends all the output to `collected` (unchanged with raw output, else through
    /// CollapseCarriageReturns).
    void Finish(std::string& collected);

    /// Text received so far that does not yet form a complete line.
    const std::string& Pending() const { return m_pending; }

private:
    /// Passes the first `end` characters of `line` (`end` is 1-based and points at the line's
    /// last character) to the callback without trailing CR and LF; drops a line ending in a CR.
    void EmitOutputLine(const std::string& line, std::size_t end);

    LineCallback m_onLine;
    bool m_rawOutput;
    std::string m_pending;
};

/// Applies carriage returns as a console would: text after a bare CR overwrites its line from
/// the start (and cuts what the line had beyond), every line ends with CR LF, and a last line
/// that ends with a bare CR disappears.
std::string CollapseCarriageReturns(const std::string& raw);

} // namespace qav::installer
