#include "upgrade/pg_expr_normalizer.h"

#include <libpq-fe.h>

#include <exception>
#include <functional>

#include "access/connection.h"
#include "extract/pg_expr_forms.h"
#include "structure/quoting.h"

namespace qav::upgrade {

namespace {

// The scratch objects live in the session's temporary schema and go with the rollback.
constexpr const char* kProbeTable = "pg_temp.qav_expr_probe";
constexpr const char* kProbeObject = "qav_expr_probe_x";

std::string quoted(const RelationRef& r) {
    return structure::pgQuoteIdent(r.schema) + "." + structure::pgQuoteIdent(r.name);
}

/// The first value of the first row, or nullopt when there is no row or it is null.
std::optional<std::string> firstValue(const PGresult* r) {
    if (!r || PQntuples(r) < 1 || PQnfields(r) < 1 || PQgetisnull(r, 0, 0)) return std::nullopt;
    return std::string(PQgetvalue(r, 0, 0));
}

/// Runs one statement through the parameter path, so that a text holds one statement only.
void run(access::Connection& s, const std::string& sql) {
    s.executeParams(sql, {});
}

/// A copy of @p table without rows, defaults, constraints or indexes (its generated columns
/// stay generated), in the temporary schema.
void createProbeTable(access::Connection& s, const RelationRef& table) {
    run(s, std::string("CREATE TEMPORARY TABLE ") + kProbeTable + " (LIKE " + quoted(table) +
               " INCLUDING GENERATED)");
}

/// Runs @p question in a transaction that is rolled back whatever happens. The search path is
/// empty, as in a catalog reading, so that names print the way the reader sees them.
template <class T>
std::optional<T> inRolledBackTransaction(access::Connection& s, std::string& lastError,
                                         const std::function<std::optional<T>()>& question) {
    lastError.clear();
    try {
        s.ensureConnected();
        s.startTransaction();
    } catch (const std::exception& e) {
        lastError = e.what();
        return std::nullopt;
    }
    std::optional<T> answer;
    try {
        s.executeParams("SELECT pg_catalog.set_config('search_path', '', true), "
                        "pg_catalog.set_config('lock_timeout', $1, true)",
                        {std::string(PgExprNormalizer::kLockTimeout)});
        answer = question();
        if (!answer && lastError.empty()) lastError = "the server printed nothing";
    } catch (const std::exception& e) {
        lastError = e.what();
        answer.reset();
    }
    try {
        s.rollback();
    } catch (const std::exception& e) {
        // The session is closed so that nothing of the question can stay behind.
        if (lastError.empty()) lastError = e.what();
        s.disconnect();
    }
    return answer;
}

} // namespace

PgExprNormalizer::PgExprNormalizer(access::Connection& session) : m_session(session) {}

std::optional<std::string> PgExprNormalizer::checkCondition(const RelationRef& table,
                                                            const std::string& condition) {
    return inRolledBackTransaction<std::string>(m_session, m_lastError, [&]() -> std::optional<std::string> {
        createProbeTable(m_session, table);
        // NOT VALID: the condition is stored without being checked against anything.
        run(m_session, std::string("ALTER TABLE ") + kProbeTable + " ADD CONSTRAINT " + kProbeObject +
                           " CHECK " + condition + " NOT VALID");
        const auto text = firstValue(
            m_session
                .executeParams(
                    "SELECT pg_catalog.pg_get_expr(c.conbin, c.conrelid) FROM pg_catalog.pg_constraint c "
                    "WHERE c.conrelid = $1::pg_catalog.regclass AND c.conname = $2",
                    {std::string(kProbeTable), std::string(kProbeObject)})
                .get());
        if (!text) return std::nullopt;
        return extract::checkConditionForm(*text);
    });
}

namespace {

/// The expression stored in pg_attrdef for @p column of the probe table.
std::optional<std::string> probeColumnExpr(access::Connection& s, const std::string& column) {
    return firstValue(s.executeParams("SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid) "
                                      "FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute a "
                                      "ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
                                      "WHERE d.adrelid = $1::pg_catalog.regclass AND a.attname = $2",
                                      {std::string(kProbeTable), column})
                          .get());
}

} // namespace

std::optional<std::string> PgExprNormalizer::columnDefault(const RelationRef& table,
                                                           const std::string& column,
                                                           const std::string& expr) {
    return inRolledBackTransaction<std::string>(m_session, m_lastError, [&]() -> std::optional<std::string> {
        createProbeTable(m_session, table);
        run(m_session, std::string("ALTER TABLE ") + kProbeTable + " ALTER COLUMN " +
                           structure::pgQuoteIdent(column) + " SET DEFAULT " + expr);
        const auto text = probeColumnExpr(m_session, column);
        if (!text) return std::nullopt;
        return extract::columnDefaultForm(*text);
    });
}

std::optional<std::string> PgExprNormalizer::generationExpr(const RelationRef& table,
                                                            const std::string& column,
                                                            const std::string& expr) {
    return inRolledBackTransaction<std::string>(m_session, m_lastError, [&]() -> std::optional<std::string> {
        createProbeTable(m_session, table);
        run(m_session, std::string("ALTER TABLE ") + kProbeTable + " ALTER COLUMN " +
                           structure::pgQuoteIdent(column) + " SET EXPRESSION AS (" + expr + ")");
        const auto text = probeColumnExpr(m_session, column);
        if (!text) return std::nullopt;
        return extract::generationExprForm(*text);
    });
}

std::optional<IndexExprs> PgExprNormalizer::indexExprs(const RelationRef& table, const IndexProbe& index) {
    return inRolledBackTransaction<IndexExprs>(m_session, m_lastError, [&]() -> std::optional<IndexExprs> {
        createProbeTable(m_session, table);
        std::string sql = std::string("CREATE INDEX ") + kProbeObject + " ON " + kProbeTable;
        if (!index.method.empty()) sql += " USING " + structure::pgQuoteIdent(index.method);
        sql += " (" + index.keys + ")";
        if (!index.predicate.empty()) sql += " WHERE " + index.predicate;
        run(m_session, sql);
        const std::string oid = "pg_temp." + std::string(kProbeObject);
        IndexExprs out;
        for (std::size_t k : index.exprKeys) {
            const auto text = firstValue(
                m_session
                    .executeParams(
                        "SELECT pg_catalog.pg_get_indexdef($1::pg_catalog.regclass, $2::integer, false)",
                        {oid, std::to_string(k + 1)})
                    .get());
            if (!text) return std::nullopt;
            out.exprs.push_back(*text);
        }
        if (!index.predicate.empty()) {
            const auto text =
                firstValue(m_session
                               .executeParams("SELECT pg_catalog.pg_get_expr(i.indpred, i.indrelid) "
                                              "FROM pg_catalog.pg_index i "
                                              "WHERE i.indexrelid = $1::pg_catalog.regclass",
                                              {oid})
                               .get());
            if (!text) return std::nullopt;
            out.predicate = *text;
        }
        return out;
    });
}

std::optional<std::string> PgExprNormalizer::viewBody(const std::string& columns, const std::string& body) {
    // The server prints a body with its closing semicolon; the statement here takes it without.
    std::string query = extract::trimServerText(body);
    while (!query.empty() && query.back() == ';')
        query = extract::trimServerText(query.substr(0, query.size() - 1));
    return inRolledBackTransaction<std::string>(m_session, m_lastError, [&]() -> std::optional<std::string> {
        run(m_session, std::string("CREATE TEMPORARY VIEW ") + kProbeObject +
                           (columns.empty() ? std::string() : "(" + columns + ")") + " AS " + query);
        const auto text =
            firstValue(m_session
                           .executeParams("SELECT pg_catalog.pg_get_viewdef($1::pg_catalog.regclass)",
                                          {"pg_temp." + std::string(kProbeObject)})
                           .get());
        if (!text) return std::nullopt;
        return extract::viewBodyForm(*text);
    });
}

} // namespace qav::upgrade
