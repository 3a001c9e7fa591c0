#pragma once
// The one error type of the access layer.

#include <stdexcept>
#include <string>

namespace qav::access {

/// A failed connect, statement or value read. what() is the server's message (never a
/// password); the statement text, when there is one, is kept apart so that callers can log
/// message and statement as separate entries.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, std::string sqlState = {}, std::string statement = {});

    /// Five-character SQLSTATE from the server; empty for client-side failures.
    const std::string& sqlState() const noexcept { return m_sqlState; }
    /// Statement that failed; empty for connect failures and value reads.
    const std::string& statement() const noexcept { return m_statement; }

private:
    std::string m_sqlState;
    std::string m_statement;
};

/// Replaces every occurrence of @p secret in @p text by "***" (nothing when it is empty).
std::string scrubSecret(std::string text, const std::string& secret);

} // namespace qav::access
