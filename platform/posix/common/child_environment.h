#pragma once

// The environment a child program gets: the caller's, without the installer's secrets, so that
// no program it starts (initdb, the service tool, the database server) holds them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qav::platform {

/// Variables that hold the installer's passwords.
inline constexpr std::array<std::string_view, 3> kSecretVariables = {
    "QAV_DB_PASSWORD", "QAV_PAYLOAD_PASSWORD", "QAV_ARCHIVE_PASSWORD"};

/// True when the "NAME=value" entry sets one of kSecretVariables.
inline bool isSecretEntry(std::string_view entry) {
    for (std::string_view name : kSecretVariables)
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') return true;
    return false;
}

/// The entries of `env` (a null-terminated list such as environ) without the secrets.
inline std::vector<std::string> childEnvironment(char* const* env) {
    std::vector<std::string> out;
    for (char* const* e = env; e && *e; ++e)
        if (!isSecretEntry(*e)) out.emplace_back(*e);
    return out;
}

} // namespace qav::platform
