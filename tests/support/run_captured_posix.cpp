/*
 * Runs a program in a forked child with stdin from /dev/null and stdout and stderr written to
 * files in a private temporary folder, then reads both files after the child ends. The child's
 * environment is exactly the given variables plus a fixed PATH. The exit code stays -1 when fork
 * fails or the child ends by a signal.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace qav::test {
namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

CapturedRun runCaptured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const fs::path& cwd) {
    TempFolder capture("qav-run-");
    const std::string outPath = (capture.path() / "stdout").string();
    const std::string errPath = (capture.path() / "stderr").string();

    // The copies give execve the non-const char pointers it needs; they must outlive the exec.
    std::vector<std::string> argvText = argv;
    std::vector<char*> args;
    for (auto& a : argvText)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envText = env;
    envText.emplace_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = cwd.string();

    CapturedRun result;
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int inFd = open("/dev/null", O_RDONLY);
        const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 reports a failed setup and 127 a failed exec; the caller sees either like an exit
        // code of the program itself.
        if (inFd < 0 || outFd < 0 || errFd < 0 || (!dir.empty() && chdir(dir.c_str()) != 0)) _exit(126);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // execve does not search PATH, so argv[0] must be a path to the program.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The files are read only after the child ended, so they are complete. The TempFolder deletes
    // them on return.
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

} // namespace qav::test
