#pragma once
// Expressions that the server prints differently once re-created from their own printed text
// (a varchar IN list, casts, parentheses) never compare equal as text. When a master and a
// target text differ, the comparer asks a normaliser for the master's expression as the target
// server prints it, in the reader's form, and compares that with the target's text.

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
};

/// The printed key expressions (in the order of IndexProbe::exprKeys) and predicate.
struct IndexExprs {
    std::vector<std::string> exprs;
    std::string predicate;
};

/// Asked only for pairs whose texts differ. Every answer is the master's text as the target
/// server prints it, or nullopt when the server could not tell (the pair is then different).
class ExprNormalizer {
public:
    virtual ~ExprNormalizer() = default;
    /// A check condition on @p table, in the reader's form of check conditions.
    virtual std::optional<std::string> checkCondition(const RelationRef& table,
                                                      const std::string& condition) = 0;
    /// A default of @p column of @p table, in the reader's form of defaults.
    virtual std::optional<std::string> columnDefault(const RelationRef& table, const std::string& column,
                                                     const std::string& expr) = 0;
    /// The generation expression of the generated column @p column of @p table.
    virtual std::optional<std::string> generationExpr(const RelationRef& table, const std::string& column,
                                                      const std::string& expr) = 0;
    /// The expression keys and the predicate of an index on @p table.
    virtual std::optional<IndexExprs> indexExprs(const RelationRef& table, const IndexProbe& index) = 0;
    /// A view body with its column names (@p columns quoted and joined, may be empty).
    virtual std::optional<std::string> viewBody(const std::string& columns, const std::string& body) = 0;

    /// Why the last question got no answer; empty after an answer.
    const std::string& lastError() const { return m_lastError; }

protected:
    std::string m_lastError;
};

} // namespace qav::compare
