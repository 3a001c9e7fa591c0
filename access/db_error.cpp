/*
 * Builds the access layer's error, keeping SQLSTATE and statement apart from the message, and
 * masks a secret in text.
 */
#include "access/db_error.h"

#include <utility>

namespace qav::access {

DbError::DbError(const std::string& message, std::string sqlState, std::string statement)
    : std::runtime_error(message), m_sqlState(std::move(sqlState)), m_statement(std::move(statement)) {}

std::string scrubSecret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    static const std::string kMask = "***";
    // Searching again after the inserted mask keeps a secret that contains "***" from matching its
    // own replacement.
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + kMask.size()))
        text.replace(pos, secret.size(), kMask);
    return text;
}

} // namespace qav::access
