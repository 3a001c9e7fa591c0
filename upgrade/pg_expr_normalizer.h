#pragma once
// The expression normaliser over a session on the target database: each question builds the
// master's expression on a scratch copy of the target table (or as a scratch view) inside a
// transaction that is always rolled back, and reads back what the server prints.

#include <optional>
#include <string>

#include "compare/expr_normalizer.h"

namespace qav::access {
class Connection;
}

namespace qav::upgrade {

using compare::IndexExprs;
using compare::IndexProbe;
using compare::RelationRef;

/// Answers the comparer's questions on the target server, inside transactions that are always
/// rolled back.
class PgExprNormalizer : public compare::ExprNormalizer {
public:
    /// @p session: the target database (not owned); opened when it is closed. The caller must
    /// not be inside a transaction on it while the comparer asks.
    explicit PgExprNormalizer(access::Connection& session);

    std::optional<std::string> checkCondition(const RelationRef& table,
                                              const std::string& condition) override;
    std::optional<std::string> columnDefault(const RelationRef& table, const std::string& column,
                                             const std::string& expr) override;
    std::optional<std::string> generationExpr(const RelationRef& table, const std::string& column,
                                              const std::string& expr) override;
    std::optional<IndexExprs> indexExprs(const RelationRef& table, const IndexProbe& index) override;
    std::optional<std::string> viewBody(const std::string& columns, const std::string& body) override;

    /// How long a statement of a question may wait for a lock before it gives up.
    static constexpr const char* kLockTimeout = "2s";

private:
    access::Connection& m_session;
};

} // namespace qav::upgrade
