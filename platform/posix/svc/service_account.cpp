/*
 * Creates the unprivileged system account when running as root and hands files to it.
 * ensureServiceAccount returns an empty name when not root, and giveToAccount then does nothing,
 * so callers can chain the two calls without checking privileges. An account counts as made only
 * when lookupAccount finds it afterwards.
 */
#include "platform/posix/svc/service_account.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/posix/svc/run_program.h"

namespace qav::platform {
namespace fs = std::filesystem;

std::string ensureServiceAccount(const std::string& name) {
    if (geteuid() != 0) return {};
    // An existing account is used as it is; useradd is not run again.
    if (lookupAccount(name)) return name;
    std::string useradd = "/usr/sbin/useradd";
    // Prefers /usr/sbin/useradd and falls back to /sbin/useradd when the first is not executable.
    if (access(useradd.c_str(), X_OK) != 0) useradd = "/sbin/useradd";
    const ProgramResult r = runProgram({useradd, "--system", "--user-group", "--no-create-home", "--home-dir",
                                        "/nonexistent", "--shell", "/usr/sbin/nologin", name});
    // Success is judged by looking the account up again, not by useradd's exit code. The message
    // carries useradd's output, or its exit code when the output is empty.
    if (!lookupAccount(name))
        throw std::runtime_error(
            "Cannot create the account " + name + ": " +
            (r.output.empty() ? "useradd exit code " + std::to_string(r.exitCode) : r.output));
    return name;
}

void giveToAccount(const std::string& path, const std::string& account, bool recursive) {
    if (account.empty()) return;
    const auto ids = lookupAccount(account);
    if (!ids) throw std::runtime_error("No such account: " + account);
    auto give = [&](const fs::path& p) {
        // lchown changes a symbolic link itself rather than what it points to.
        if (lchown(p.c_str(), ids->uid, ids->gid) != 0)
            throw std::runtime_error("Cannot give " + p.string() + " to " + account + ": " +
                                     std::strerror(errno));
    };
    give(path);
    // Descends only when the path itself is a real directory, not a link to one. The path is
    // always given first, then everything found below it.
    if (recursive && fs::is_directory(fs::symlink_status(path)))
        for (const auto& item : fs::recursive_directory_iterator(path))
            give(item.path());
}

} // namespace qav::platform
