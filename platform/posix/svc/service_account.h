#pragma once
// The unprivileged account that PostgreSQL runs under when the installer runs as root
// (the server refuses to run as root).

#include <string>

namespace qav::platform {

/// Name of the service account created by the installer.
inline constexpr const char* kServiceAccount = "qavpg";

/// When running as root: makes sure the system account @p name exists (created with its own
/// group, no home folder and no login shell) and returns its name. Otherwise returns an empty
/// text: programs then run under the current account. Throws when the account cannot be made.
std::string ensureServiceAccount(const std::string& name = kServiceAccount);

/// Gives @p path (and, with @p recursive, everything below it) to @p account and its group.
/// Does nothing when @p account is empty. Throws on failure.
void giveToAccount(const std::string& path, const std::string& account, bool recursive = false);

} // namespace qav::platform
