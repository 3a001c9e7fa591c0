#pragma once

// The platform's part of setting up a new cluster and its service: the command lines of the
// runtime package, initdb, the service registration and the service start, and what the data
// folder and the password file need before initdb runs. No command line carries a password:
// initdb reads the superuser's from the password file.

#include <string>

#include "installer/platform_api.h"

namespace qav::installer {

/// Absolute paths of a new cluster, all below the install folder, and initdb's locale.
struct TClusterPaths {
    std::string installDir;       ///< normalised, with its trailing delimiter
    std::string initdb;           ///< the initdb program
    std::string pgCtl;            ///< the pg_ctl program
    std::string runtimeInstaller; ///< the runtime package
    std::string dataDir;          ///< the data folder, without a trailing delimiter
    std::string passwordFile;     ///< the superuser password file
    std::string initdbLocale;     ///< initdb's --locale; empty: no option (a platform may ignore it)
    /// The data folder already holds a whole cluster kept from an earlier installation: no
    /// password file, no initdb; the service is registered on it.
    bool keptCluster = false;
};

class IClusterSetup {
public:
    virtual ~IClusterSetup() = default;

    /// Why the cluster's programs cannot take `installDir` (a Vietnamese sentence for the user);
    /// empty when they can. Asked before anything is copied.
    virtual std::string FolderRefusal(const std::string& installDir) {
        (void)installDir;
        return {};
    }

    /// The command that installs the runtime package the server needs; empty when the platform
    /// needs none (the step's memo line stays, nothing runs).
    virtual std::string RuntimeCommand(const TClusterPaths& paths) = 0;

    /// Called after the password file was written and before initdb runs: makes the data
    /// folder and the password file usable by the account that runs initdb. For a kept cluster
    /// (no password file, no initdb) it makes the data folder usable by the server's account.
    /// Throws on failure.
    virtual void PrepareCluster(const TClusterPaths& paths) = 0;

    /// The initdb command: UTF8, superuser "postgres", password authentication (scram-sha-256)
    /// and the password read from the password file.
    virtual std::string InitdbCommand(const TClusterPaths& paths) = 0;

    /// The command that registers the cluster as service `serviceName` on `port`.
    virtual std::string RegisterServiceCommand(const TClusterPaths& paths, const std::string& serviceName,
                                               int port) = 0;

    /// The command that starts service `serviceName`.
    virtual std::string StartServiceCommand(const std::string& serviceName) = 0;
};

/// The Windows command lines, run through cmd.exe. The whole command after /C is enclosed in
/// one more pair of double quotes, which cmd.exe takes away, so that the quoted paths inside
/// survive.
class TWin32ClusterSetup final : public IClusterSetup {
public:
    /// `runner` quotes the arguments.
    explicit TWin32ClusterSetup(const ICommandRunner& runner) : m_runner(runner) {}

    /// PostgreSQL for Windows takes its paths in the ANSI code page: a folder with letters
    /// outside ASCII is refused (AsciiFolderRefusal).
    std::string FolderRefusal(const std::string& installDir) override;
    std::string RuntimeCommand(const TClusterPaths& paths) override;
    /// Nothing to do: the installer's own account runs initdb and owns both.
    void PrepareCluster(const TClusterPaths&) override {}
    std::string InitdbCommand(const TClusterPaths& paths) override;
    std::string RegisterServiceCommand(const TClusterPaths& paths, const std::string& serviceName,
                                       int port) override;
    std::string StartServiceCommand(const std::string& serviceName) override;

private:
    std::string q(const std::string& argument) const { return m_runner.QuoteArgument(argument); }

    const ICommandRunner& m_runner;
};

/// Writes the password file through IShell::WriteNewFile: an existing file is removed first, the
/// new one is created exclusively (owner only on POSIX) and holds `password` and CR LF. Throws
/// what WriteNewFile throws when it cannot be written, and std::invalid_argument for a password
/// holding a line break or a zero byte (initdb reads one line).
void WritePasswordFile(IShell& shell, const std::string& path, const std::string& password);

/// Removes the password file when it exists; never throws.
void RemovePasswordFile(const std::string& path) noexcept;

/// Removes the password file when it goes out of scope, whatever ended the scope, and while it
/// lives also when the process is ended by a signal that InstallPasswordFileSignalCleanup
/// handles.
class TPasswordFileGuard {
public:
    explicit TPasswordFileGuard(std::string path);
    ~TPasswordFileGuard();
    TPasswordFileGuard(const TPasswordFileGuard&) = delete;
    TPasswordFileGuard& operator=(const TPasswordFileGuard&) = delete;

private:
    std::string m_path;
};

/// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the password file of a living
/// TPasswordFileGuard before they end the process as they would have. Nothing on Windows.
void InstallPasswordFileSignalCleanup();

} // namespace qav::installer
