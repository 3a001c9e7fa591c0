#pragma once

// Is the database server behind the service the one of this installation? Told from the
// service's command line (its data folder and port) and from the running server itself.

#include <optional>
#include <string>

namespace qav::installer {

/// What a service's command line says about its server.
struct TServiceServer {
    std::string dataDir;     ///< the folder after -D; empty when the line names none
    std::optional<int> port; ///< the -p inside the -o options; nothing when not given there
};

/// Reads the data folder and port from a pg_ctl command line ("pg_ctl runservice ... -D DIR
/// -o "-p N"" on Windows, "pg_ctl start -w -D DIR -o "-p N" ..." on POSIX); double quotes group.
TServiceServer ParseServiceCommandLine(const std::string& commandLine);

/// True when both texts name the same folder: the same file when both exist, otherwise the same
/// path once made normal (no trailing delimiter).
bool SameFolder(const std::string& a, const std::string& b);

/// The message that stops the run: the service, its data folder and its port ("?" unknown).
std::string WrongServerText(const std::string& serviceName, const std::string& dataDir,
                            const std::optional<int>& port, const std::string& installDataDir,
                            int installPort);

/// The message that stops the run when the server on `port` serves `foundDataDir`.
std::string OtherServerOnPortText(const std::string& serviceName, int port, const std::string& foundDataDir,
                                  const std::string& installDataDir);

/// Why the server behind `serviceName` is not this installation's, or nothing when it is (or
/// cannot be told from the line: the running server is checked later).
std::optional<std::string> CheckServiceCommandLine(const std::string& serviceName,
                                                   const std::string& commandLine,
                                                   const std::string& installDataDir, int installPort);

} // namespace qav::installer
