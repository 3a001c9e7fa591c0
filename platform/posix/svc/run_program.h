#pragma once
// Running a program without a shell, optionally under another account, with its output caught.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qav::platform {

/// An account resolved before forking (the child may only make system calls).
struct AccountIds {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::string home;
};

/// The account named @p name; nothing when it does not exist.
std::optional<AccountIds> lookupAccount(const std::string& name);

struct ProgramResult {
    int exitCode = -1;  ///< exit status, or 128 + signal number
    std::string output; ///< standard output and error together (the last 64 KiB)
};

/// Runs @p argv (argv[0] an absolute path; no shell) with standard input from /dev/null and
/// waits for it. With @p runAs the program runs under that account (the caller must be root),
/// with HOME, USER and LOGNAME set to it. Throws std::runtime_error when it cannot be started.
ProgramResult runProgram(const std::vector<std::string>& argv, const AccountIds* runAs = nullptr);

} // namespace qav::platform
