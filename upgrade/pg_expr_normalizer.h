#pragma once
// The expression normaliser over a session on the target database: each question builds the
// master's expression on a scratch copy of the target table (or as a scratch view) inside a
// transaction that is always rolled back, and reads back what the server prints.
//
// Where nothing may be written (the database is read-only by default, the server is a standby,
// or the login may not create temporary objects), the questions are answered without writing:
// the server plans a query over the target table that selects both texts (EXPLAIN, never run)
// and prints them the way it parsed and simplified them; two texts mean the same when their
// printed forms are equal. A view body is judged by the whole plan of each text.

#include <optional>
#include <string>
#include <vector>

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

    std::optional<std::string> checkCondition(const RelationRef& table, const std::string& condition,
                                              const std::string& targetCondition) override;
    std::optional<std::string> columnDefault(const RelationRef& table, const std::string& column,
                                             const std::string& expr, const std::string& targetExpr) override;
    std::optional<std::string> generationExpr(const RelationRef& table, const std::string& column,
                                              const std::string& expr,
                                              const std::string& targetExpr) override;
    std::optional<IndexExprs> indexExprs(const RelationRef& table, const IndexProbe& index,
                                         const IndexExprs& target) override;
    std::optional<std::string> viewBody(const std::string& columns, const std::string& body,
                                        const std::string& targetBody) override;
    /// Counted by a plain query (nothing written), so a read-only target answers too.
    std::optional<long long> violatingRows(const RelationRef& table, const std::string& constraint) override;

    /// How long a statement of a question may wait for a lock before it gives up.
    static constexpr const char* kLockTimeout = "2s";

private:
    /// Whether the questions must be answered without writing; found out at the first one.
    bool writeFree();
    /// Turns to answering without writing, for the reason @p why.
    void stopWriting(const std::string& why);
    /// Judged without writing: whether each master expression means what the target's at the
    /// same place means, over the columns of @p table; nullopt when the server could not tell.
    /// A target text left empty is not asked about and counts as different. With @p column, each
    /// text is cast to that column's type first, as a default or generation expression is stored.
    std::optional<std::vector<bool>> samePlanned(const RelationRef& table,
                                                 const std::vector<std::string>& master,
                                                 const std::vector<std::string>& target,
                                                 const std::string& column);
    /// A column's default or generation expression: the master's @p expr set on a scratch copy
    /// of @p table by @p alteration ("ALTER COLUMN c" + it) and read back in @p form, or judged
    /// without writing where nothing may be written.
    std::optional<std::string> columnExpr(const RelationRef& table, const std::string& column,
                                          const std::string& expr, const std::string& targetExpr,
                                          const std::string& alteration,
                                          std::string (*form)(const std::string&));
    /// The master's text when the two differ, else the target's; nullopt when not judged.
    std::optional<std::string> judged(const RelationRef& table, const std::string& master,
                                      const std::string& target, const std::string& column);
    std::optional<IndexExprs> judgedIndex(const RelationRef& table, const IndexProbe& index,
                                          const IndexExprs& target);
    std::optional<std::string> judgedView(const std::string& body, const std::string& targetBody);
    /// Says, once, that a question could not be judged at all (the notice then says so).
    void unjudged();

    access::Connection& m_session;
    int m_writeFree = -1;   ///< unknown (-1), no (0), yes (1)
    std::string m_unjudged; ///< the first question that could not be judged, told once
};

} // namespace qav::upgrade
