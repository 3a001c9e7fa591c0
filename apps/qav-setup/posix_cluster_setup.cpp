/*
 * Supplies the POSIX cluster-setup steps: building the initdb, service register and start command
 * lines and, when running as root, preparing the service account and data folder. Every argument
 * goes through the runner's QuoteArgument. PrepareCluster checks that the account can search each
 * folder down to the install folder before it creates anything, and InitdbCommand later starts
 * initdb from that same folder.
 */
#include "apps/qav-setup/posix_cluster_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/posix/svc/service_account.h"

namespace qav::setup {

namespace fs = std::filesystem;

namespace {

/// runuser from util-linux: runs the program under another account without a login shell.
std::string runuserPath() {
    // The first executable candidate wins; with none, the bare name is returned.
    for (const char* candidate : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return "runuser";
}

/// env from coreutils: runs the program in another folder (-C) without a shell.
std::string envPath() {
    for (const char* candidate : {"/usr/bin/env", "/bin/env"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return "env";
}

std::string withoutTrailingSlash(std::string path) {
    // Example: "/opt/qav//" becomes "/opt/qav", while "/" stays "/" because a single character is
    // never removed.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Only one permission class applies, as in the kernel's check: an owner is judged by the owner bit
// alone and a group member by the group bit alone, even when the others bit would allow entry.
bool mayEnter(const struct stat& st, const platform::AccountIds& ids) {
    if (st.st_uid == ids.uid) return (st.st_mode & S_IXUSR) != 0;
    const bool inGroup = st.st_gid == ids.gid ||
                         std::find(ids.groups.begin(), ids.groups.end(), st.st_gid) != ids.groups.end();
    if (inGroup) return (st.st_mode & S_IXGRP) != 0;
    return (st.st_mode & S_IXOTH) != 0;
}

} // namespace

std::string FirstUnreachableFolder(const std::string& path, const platform::AccountIds& ids) {
    fs::path current = fs::path(path).lexically_normal();
    std::vector<fs::path> chain;
    // Example: "/opt/qav/bin" gives "/opt/qav/bin", "/opt/qav", "/opt", "/"; the equality test
    // stops at the root, whose parent is itself, and a relative path stops when the parent becomes
    // empty.
    for (fs::path p = current; !p.empty(); p = p.parent_path()) {
        chain.push_back(p);
        if (p == p.parent_path()) break;
    }
    // Checked from the root down so the outermost blocking folder is reported.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        struct stat st {};
        if (::stat(it->c_str(), &st) != 0) break; // not there yet: created below a reachable one
        if (!S_ISDIR(st.st_mode) || !mayEnter(st, ids)) return it->string();
    }
    return {};
}

TPosixClusterSetup::TPosixClusterSetup(const installer::ICommandRunner& runner, std::string serviceTool,
                                       bool runningAsRoot, std::string account)
    : m_runner(runner), m_serviceTool(std::move(serviceTool)), m_root(runningAsRoot),
      m_account(std::move(account)) {}

std::string TPosixClusterSetup::RuntimeCommand(const installer::TClusterPaths&) {
    return {};
}

void TPosixClusterSetup::PrepareCluster(const installer::TClusterPaths& paths) {
    if (!m_root) return;
    const std::string account = platform::ensureServiceAccount(m_account);
    const auto ids = platform::lookupAccount(account);
    if (!ids) throw std::runtime_error("No such account: " + account);
    const std::string installDir = withoutTrailingSlash(paths.installDir);
    // The reachability check runs before any folder is created, so a refusal leaves nothing
    // behind.
    if (const std::string blocked = FirstUnreachableFolder(installDir, *ids); !blocked.empty())
        throw std::runtime_error("The account " + account + " that runs PostgreSQL cannot enter " + blocked +
                                 "; choose an installation folder it can reach (for example below /opt)");
    const std::string dataDir = withoutTrailingSlash(paths.dataDir);
    if (paths.keptCluster) {
        // The kept files may belong to the account's earlier number on a reinstalled system.
        platform::giveToAccount(dataDir, account, true);
        return;
    }
    // An existing data folder is accepted and reused; any other mkdir failure is reported with its
    // errno text.
    if (::mkdir(dataDir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create " + dataDir + ": " + std::strerror(errno));
    platform::giveToAccount(dataDir, account);
    platform::giveToAccount(paths.passwordFile, account);
}

std::string TPosixClusterSetup::InitdbCommand(const installer::TClusterPaths& paths) {
    // initdb runs in the install folder, which the service account can enter (the caller's own
    // current folder may be closed to it).
    std::string command = q(envPath()) + " -C " + q(withoutTrailingSlash(paths.installDir)) + " ";
    // env -C changes folder while still privileged, then runuser drops to the account and keeps
    // that folder.
    if (m_root) command += q(runuserPath()) + " -u " + q(m_account) + " -- ";
    command += q(paths.initdb) + " -D " + q(withoutTrailingSlash(paths.dataDir)) +
               " -E UTF8 -U postgres -A scram-sha-256 " + q("--pwfile=" + paths.passwordFile) +
               " --no-instructions";
    return command;
}

std::string TPosixClusterSetup::RegisterServiceCommand(const installer::TClusterPaths& paths,
                                                       const std::string& serviceName, int port) {
    // The port option is quoted as one argument, e.g. "-p 5432", so it reaches the server as a
    // single value.
    std::string command = q(m_serviceTool) + " register -N " + q(serviceName) + " -D " +
                          q(withoutTrailingSlash(paths.dataDir)) + " -o " + q("-p " + std::to_string(port)) +
                          " --pgctl " + q(paths.pgCtl);
    if (m_root) command += " -U " + q(m_account);
    return command;
}

std::string TPosixClusterSetup::StartServiceCommand(const std::string& serviceName) {
    return q(m_serviceTool) + " start " + q(serviceName);
}

} // namespace qav::setup
