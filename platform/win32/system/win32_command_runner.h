#pragma once

#include <cstddef>
#include <string>

#include "installer/platform_api.h"

namespace qav::platform::win32 {

/// Turns console output read in chunks from a code page into UTF-8. A character whose bytes
/// are split between two chunks (a double-byte character, or a UTF-8 sequence) is held back
/// until its last byte has come, so that no character is broken at a chunk's end.
class TCodePageChunkDecoder {
public:
    /// `codePage` 0 stands for the system's ANSI code page.
    explicit TCodePageChunkDecoder(unsigned codePage = 0);

    /// UTF-8 of the complete characters received so far that were not yet returned.
    std::string Decode(const char* bytes, std::size_t count);

    /// UTF-8 of what is still held back (an incomplete character at the very end).
    std::string Flush();

    unsigned CodePage() const { return m_codePage; }

private:
    /// How many bytes at the end of `bytes` begin a character that is not complete yet.
    std::size_t incompleteTail(const std::string& bytes) const;

    unsigned m_codePage;
    bool m_doubleByte = false;
    unsigned char m_leadRanges[12] = {};
    std::string m_held;
};

/// Runs command lines hidden with CreateProcessW: standard output and standard error of the
/// command in one anonymous pipe, standard input the caller's own. Output is read at most 255
/// bytes at a time, converted from the output code page (the ANSI code page by default) to
/// UTF-8 and split into lines by installer::TOutputSplitter; the line callback runs on the
/// calling thread. The child gets the caller's environment without the installer's passwords.
/// Exit codes: the command's own; installer::kNoExitCode when the process cannot be created (a
/// missing program) or its exit code cannot be read; installer::kAbortedExitCode when the abort
/// flag ended it; the system's error code when the pipe cannot be made. An unknown command run
/// through cmd.exe ends with cmd's own 9009.
class TWin32CommandRunner final : public installer::ICommandRunner {
public:
    /// `outputCodePage` 0 stands for the system's ANSI code page.
    explicit TWin32CommandRunner(unsigned outputCodePage = 0);

    std::uint32_t RunCommandLine(const std::string& commandLine, std::string& output,
                                 const installer::LineCallback& onLine = {}, bool rawOutput = false,
                                 std::atomic<bool>* abort = nullptr,
                                 const std::string& workingFolder = {}) override;

    /// The argument as CommandLineToArgvW and the C runtime read it back: unchanged when it is
    /// not empty and holds no blank, tab, line break or double quote; otherwise in double quotes,
    /// each quote inside escaped with a backslash and the backslashes before a quote (or before
    /// the closing quote) doubled.
    std::string QuoteArgument(const std::string& argument) const override;

private:
    unsigned m_outputCodePage;
};

} // namespace qav::platform::win32
