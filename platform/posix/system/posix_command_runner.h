#pragma once

#include <string>

#include "installer/platform_api.h"

namespace qav::platform {

/// Runs command lines through the shell (`/bin/sh -c`) or, made by WithoutShell(), as a program
/// with its arguments split from the line by the quoting of QuoteArgument and no shell at all.
/// Standard output and standard error of the command in one pipe, standard input the caller's
/// own; the environment the caller's without the installer's passwords. Output is read at most 255 bytes
/// at a time and split into lines by installer::TOutputSplitter; the line callback runs on the
/// calling thread. Exit codes: the command's own; installer::kNoExitCode when the shell cannot
/// be started (or the wait fails); installer::kAbortedExitCode when the abort flag ended it;
/// 128 + the signal number when something else killed it; the error number when the pipe
/// cannot be made.
class TPosixCommandRunner final : public installer::ICommandRunner {
public:
    explicit TPosixCommandRunner(std::string shellPath = "/bin/sh");

    /// A runner that starts programs without a shell: words separated by blanks, a word's
    /// characters literal inside single quotes and after a backslash. A line holding anything
    /// else a shell would act on ($ ` " ; & | < > ( ) * ? [ # ~ or a line break) outside quotes,
    /// or an unclosed quote, is not started (kNoExitCode). The program is looked up in PATH.
    static TPosixCommandRunner WithoutShell() { return TPosixCommandRunner(std::string()); }

    std::uint32_t RunCommandLine(const std::string& commandLine, std::string& output,
                                 const installer::LineCallback& onLine = {}, bool rawOutput = false,
                                 std::atomic<bool>* abort = nullptr,
                                 const std::string& workingFolder = {}) override;

    /// Single quotes around the text, each single quote inside written as '\''.
    std::string QuoteArgument(const std::string& argument) const override;

private:
    std::string m_shellPath; ///< empty: no shell
};

} // namespace qav::platform
