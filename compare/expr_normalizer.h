#pragma once
// Expressions that the server prints differently once re-created from their own printed text
// (a varchar IN list, casts, parentheses) never compare equal as text. When a master and a
// target text differ, the comparer asks a normaliser for the master's expression as the target
// server prints it, in the reader's form, and compares that with the target's text.
//
// A server where nothing may be written for the question (a read-only database, a login
// without TEMPORARY) can still judge whether two texts mean the same: the normaliser is then
// given the target's text too, and answers with it when the two mean the same, or with the
// master's own text when they do not.

#include <optional>
#include <string>
#include <vector>

namespace qav::compare {

/// A table (or view) of the target: unquoted schema and name.
struct RelationRef {
    std::string schema;
    std::string name;
};

/// What an index needs to be built again for its expressions to be printed.
struct IndexProbe {
    std::string method;                ///< access method; empty for the default
    std::string keys;                  ///< the key list as the index statement writes it
    std::vector<std::size_t> exprKeys; ///< 0-based positions of the expression keys
    std::string predicate;             ///< WHERE condition of a partial index; empty if none
    std::vector<std::string> exprs;    ///< the expression keys' texts, in the order of exprKeys
};

/// The printed key expressions (in the order of IndexProbe::exprKeys) and predicate.
struct IndexExprs {
    std::vector<std::string> exprs;
    std::string predicate;
};

/// Asked only for pairs whose texts differ; each question carries the master's text and the
/// target's. Every answer is the master's text as the target server prints it (or, judged
/// without printing, the target's text when both mean the same, else the master's), or nullopt
/// when the server could not tell (the pair is then different).
class ExprNormalizer {
public:
    virtual ~ExprNormalizer() = default;
    /// A check condition on @p table, in the reader's form of check conditions.
    virtual std::optional<std::string> checkCondition(const RelationRef& table, const std::string& condition,
                                                      const std::string& targetCondition) = 0;
    /// A default of @p column of @p table, in the reader's form of defaults.
    virtual std::optional<std::string> columnDefault(const RelationRef& table, const std::string& column,
                                                     const std::string& expr,
                                                     const std::string& targetExpr) = 0;
    /// The generation expression of the generated column @p column of @p table.
    virtual std::optional<std::string> generationExpr(const RelationRef& table, const std::string& column,
                                                      const std::string& expr,
                                                      const std::string& targetExpr) = 0;
    /// The expression keys and the predicate of an index on @p table; @p target holds the
    /// target index's texts at the same key positions (empty where it has no expression).
    virtual std::optional<IndexExprs> indexExprs(const RelationRef& table, const IndexProbe& index,
                                                 const IndexExprs& target) = 0;
    /// A view body with its column names (@p columns quoted and joined, may be empty).
    virtual std::optional<std::string> viewBody(const std::string& columns, const std::string& body,
                                                const std::string& targetBody) = 0;

    /// Beside the expressions: how many rows of @p table violate its NOT VALID check or
    /// foreign key @p constraint, that is whether VALIDATE CONSTRAINT would succeed now.
    virtual std::optional<long long> violatingRows(const RelationRef& table,
                                                   const std::string& constraint) = 0;

    /// Why the last question got no answer; empty after an answer.
    const std::string& lastError() const { return m_lastError; }
    /// How the server answers when that is not the usual way, once known: why nothing may be
    /// written for the questions and how they are answered instead. Empty otherwise.
    const std::string& notice() const { return m_notice; }

protected:
    std::string m_lastError;
    std::string m_notice;
};

} // namespace qav::compare
