#pragma once

// The POSIX counterparts of the Windows cluster commands: no runtime package; initdb run
// directly (as root: under the unprivileged service account, since PostgreSQL refuses root);
// "qav-svc register" and "qav-svc start" in place of "pg_ctl register" and "net start".

#include <string>

#include "installer/cluster_setup.h"
#include "platform/posix/svc/run_program.h"

namespace qav::setup {

class TPosixClusterSetup final : public installer::IClusterSetup {
public:
    /// `runner` quotes the arguments; `serviceTool` is the path of qav-svc. As root, initdb runs
    /// under `account` (created when missing), which must be able to reach the install folder.
    TPosixClusterSetup(const installer::ICommandRunner& runner, std::string serviceTool, bool runningAsRoot,
                       std::string account);

    /// Empty: Linux needs no runtime package.
    std::string RuntimeCommand(const installer::TClusterPaths& paths) override;
    /// As root: makes sure the account exists and reaches the install folder, creates the data
    /// folder (0700) and gives it and the password file to the account. Otherwise nothing.
    void PrepareCluster(const installer::TClusterPaths& paths) override;
    std::string InitdbCommand(const installer::TClusterPaths& paths) override;
    std::string RegisterServiceCommand(const installer::TClusterPaths& paths, const std::string& serviceName,
                                       int port) override;
    std::string StartServiceCommand(const std::string& serviceName) override;

private:
    std::string q(const std::string& argument) const { return m_runner.QuoteArgument(argument); }

    const installer::ICommandRunner& m_runner;
    std::string m_serviceTool;
    bool m_root;
    std::string m_account;
};

/// The first folder on the way to `path` (itself included) that the account `ids` may not
/// enter, judged by the owner, group and other search bits; empty when it can reach `path`.
std::string FirstUnreachableFolder(const std::string& path, const platform::AccountIds& ids);

} // namespace qav::setup
