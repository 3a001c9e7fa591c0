#pragma once
// Runs a program of the build (qav-schema) as a child process, the way a user runs it: its own
// environment, its output captured.

#include <filesystem>
#include <string>
#include <vector>

namespace qav::test {

/// What a program left behind.
struct CapturedRun {
    int exitCode = -1;
    std::string out; ///< stdout, byte for byte
    std::string err; ///< stderr, byte for byte
};

/// Runs @p argv (argv[0] a full path, no shell) in folder @p cwd (empty: the current folder) with
/// only the variables @p env ("NAME=value") besides those the system needs to start a program
/// (PATH; on Windows SystemRoot too). stdin is empty; stdout and stderr are captured.
CapturedRun runCaptured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::filesystem::path& cwd = {});

/// @p text with each CR LF line end made LF: what a program prints in text mode on Windows, read
/// as it reads on Linux.
std::string withLfLineEnds(std::string text);

} // namespace qav::test
