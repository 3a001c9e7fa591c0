#pragma once
// Throwaway PostgreSQL 17 cluster for the tests: initdb in a temp folder under an unprivileged
// account, scram-sha-256 with a generated password, a free port on 127.0.0.1.

#include <string>
#include <vector>

namespace qav::test {

/// Connection settings of a running test cluster, as written to its state folder.
struct ClusterInfo {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string dataDir;
    std::string binDir;
    std::string runAs; ///< account the server runs under; empty for the current one

    /// libpq conninfo for database @p dbname.
    std::string conninfo(const std::string& dbname) const;
};

/// Runs a program (no shell) and returns its exit code; output goes to @p logFile when given.
/// With @p runAs non-empty the program runs under that account (the caller must be root).
int runProgram(const std::vector<std::string>& argv, const std::string& runAs = {},
               const std::string& logFile = {});

/// The account that owns PostgreSQL processes when the tests run as root; created when missing.
std::string ensureServiceAccount();

/// Returns a TCP port on 127.0.0.1 that was free a moment ago.
int freeTcpPort();

/// Creates and starts a cluster; the settings are stored in @p stateDir.
ClusterInfo startCluster(const std::string& stateDir, const std::string& pgDir);

/// Stops the cluster recorded in @p stateDir and removes its data folder.
void stopCluster(const std::string& stateDir);

/// Reads the settings of the cluster recorded in @p stateDir; throws when there is none.
ClusterInfo readCluster(const std::string& stateDir);

} // namespace qav::test
