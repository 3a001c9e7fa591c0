/*
 * Runs one command line as a child process through posix_spawnp, with the child's standard output
 * and standard error joined into one pipe. The parent reads that pipe and feeds it through
 * TOutputSplitter. With a shell path, the line goes to "shell -c". Without one, splitCommandLine
 * turns it into argv under a small quoting grammar that QuoteArgument's output satisfies. After
 * spawning, the parent closes its write end, reads until end of file or abort, kills the child
 * when aborting, then reaps it and maps its wait status to an exit code.
 */
#include "platform/posix/system/posix_command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/posix/common/child_environment.h"
#include "platform/posix/common/unique_fd.h"

// The caller's environment, passed to childEnvironment to build the child's environment.
extern char** environ;

namespace qav::platform {

namespace {

/// Owns posix_spawn's list of file actions.
class SpawnActions {
public:
    // m_ok records whether init succeeded, so the destructor never destroys an uninitialised
    // object and callers can stop before adding actions.
    SpawnActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnActions() {
        if (m_ok) ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

/// The words of `line` by the rules of TPosixCommandRunner::WithoutShell; false when the line
/// holds something only a shell could take.
bool splitCommandLine(const std::string& line, std::vector<std::string>& words) {
    // Characters that would need a shell; any of them outside single quotes rejects the line.
    // Blanks and tabs separate words.
    static const std::string kShellOnly = "$`\";&|<>()*?[#~\n\r";
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            // Quoted text is taken literally and joins the current word: "'a b'c" gives "a bc",
            // and "''" alone gives one empty word because inWord is set.
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) return false;
            word.append(line, i + 1, close - i - 1);
            i = close;
            inWord = true;
        } else if (c == '\\') {
            // A backslash at the very end has nothing to escape, so the line is rejected.
            if (++i >= line.size()) return false;
            word += line[i];
            inWord = true;
        } else if (kShellOnly.find(c) != std::string::npos) {
            return false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    // A blank line gives no words and is rejected, which also keeps words.front() from being used
    // on an empty vector.
    return !words.empty();
}

/// Waits for the child without a time limit; false when the wait itself fails.
bool waitForChild(pid_t pid, int& status) {
    for (;;) {
        // A wait interrupted by a signal is retried. Any other failure returns false and leaves
        // the exit code as kNoExitCode.
        if (::waitpid(pid, &status, 0) == pid) return true;
        if (errno != EINTR) return false;
    }
}

} // namespace

TPosixCommandRunner::TPosixCommandRunner(std::string shellPath) : m_shellPath(std::move(shellPath)) {}

std::uint32_t TPosixCommandRunner::RunCommandLine(const std::string& commandLine, std::string& output,
                                                  const installer::LineCallback& onLine, bool rawOutput,
                                                  std::atomic<bool>* abort,
                                                  const std::string& workingFolder) {
    std::uint32_t exitCode = installer::kNoExitCode;
    installer::TOutputSplitter splitter(onLine, rawOutput);

    int fds[2];
    // A pipe failure returns errno itself as the exit code, without starting anything.
    if (::pipe2(fds, O_CLOEXEC) != 0) return static_cast<std::uint32_t>(errno);
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    pid_t pid = -1;
    {
        SpawnActions actions;
        // The dup2 copies onto descriptors 1 and 2 do not carry O_CLOEXEC, so in the child only
        // these copies survive exec; the original pipe ends close.
        bool prepared = actions.ok() &&
                        ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1) == 0 &&
                        ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 2) == 0;
        if (prepared && !workingFolder.empty())
            prepared = ::posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()) == 0;
        std::vector<std::string> words;
        if (m_shellPath.empty())
            prepared = prepared && splitCommandLine(commandLine, words);
        else
            words = {m_shellPath, "-c", commandLine};
        // argv points into the strings of words, which stay alive in this scope until posix_spawnp
        // returns; the same holds for envp and environment.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = childEnvironment(environ);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // posix_spawnp looks the program up in PATH when it has no slash. A failed start returns
        // kNoExitCode with whatever output the splitter finishes with.
        if (!prepared || ::posix_spawnp(&pid, words.front().c_str(), actions.get(), nullptr, argv.data(),
                                        envp.data()) != 0) {
            // Not started: no output, no exit code.
            splitter.Finish(output);
            return exitCode;
        }
    }

    // Only the child holds the write end now, so reading ends when it (and whatever it started)
    // has closed its output.
    writeEnd.reset();
    // Clears the flag so that a value left over from an earlier command does not stop this one.
    if (abort) *abort = false;
    try {
        char buffer[installer::kOutputBufferSize] = {};
        for (;;) {
            // The abort flag is looked at before each read.
            if (abort && *abort) break;
            // read returns 0 once every holder of the write end has closed it, including
            // grandchildren that inherited it.
            const ssize_t count = ::read(readEnd.get(), buffer, installer::kMaxOutputChunk);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            splitter.SplitOutputChunk(buffer, static_cast<std::size_t>(count));
        }
    } catch (...) {
        // The callback failed: end the command, reap it and let the error go on.
        readEnd.reset();
        ::kill(pid, SIGKILL);
        int status = 0;
        waitForChild(pid, status);
        throw;
    }

    const bool aborting = abort && *abort;
    // The child is killed before waiting so that waitpid does not block on a command that is still
    // running.
    if (aborting) ::kill(pid, SIGKILL);
    int status = 0;
    if (waitForChild(pid, status)) {
        // A normal exit gives its own code. A signal gives 128 + its number, so SIGTERM (15) gives
        // 143, unless it was this runner's SIGKILL after an abort. Any other status leaves
        // kNoExitCode.
        if (WIFEXITED(status))
            exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            exitCode = aborting && WTERMSIG(status) == SIGKILL
                           ? installer::kAbortedExitCode
                           : static_cast<std::uint32_t>(128 + WTERMSIG(status));
    }
    readEnd.reset();

    splitter.Finish(output);
    return exitCode;
}

// Example: it's becomes 'it'\''s'. splitCommandLine reads the backslash-escaped quote back, so the
// text round-trips without a shell.
std::string TPosixCommandRunner::QuoteArgument(const std::string& argument) const {
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace qav::platform
