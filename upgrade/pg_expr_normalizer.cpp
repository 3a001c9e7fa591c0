/*
 * Asks the target server how it would store a check, default, generation expression, index or
 * view, so that texts that differ only in spelling are not reported as changes. When the target
 * accepts writes, it builds an empty scratch copy of the table in the temporary schema, attaches
 * the master's expression, and reads back the server's deparsed text. When writing is refused
 * (standby, read-only database, no TEMPORARY privilege), the mode switches for good: master and
 * target expressions are planned side by side with EXPLAIN VERBOSE, and the target text is
 * returned when both print alike. Every question runs in a rolled-back transaction, and failures
 * leave m_lastError and a single notice.
 */
#include "upgrade/pg_expr_normalizer.h"

#include <libpq-fe.h>

#include <exception>
#include <functional>

#include "access/connection.h"
#include "access/db_error.h"
#include "extract/pg_expr_forms.h"
#include "structure/quoting.h"
#include "upgrade/not_valid_rows.h"

namespace qav::upgrade {

namespace {

// The scratch objects live in the session's temporary schema and go with the rollback.
constexpr const char* kProbeTable = "pg_temp.qav_expr_probe";
// One name serves the probe constraint, index and view; they never meet, because each question
// rolls back its own.
constexpr const char* kProbeObject = "qav_expr_probe_x";

// Both parts are qualified and quoted, so the name resolves under the empty search path set for
// each question.
std::string quoted(const RelationRef& r) {
    return structure::pgQuoteIdent(r.schema) + "." + structure::pgQuoteIdent(r.name);
}

/// The first value of the first row, or nullopt when there is no row or it is null.
std::optional<std::string> firstValue(const PGresult* r) {
    // A null result pointer is treated like an empty one.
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
    // The copy gives the expression's column references the names and types of the real table, so
    // the server resolves operators and casts as it would there.
    run(s, std::string("CREATE TEMPORARY TABLE ") + kProbeTable + " (LIKE " + quoted(table) +
               " INCLUDING GENERATED)");
}

/// Why the last question failed: the server's SQLSTATE (empty for other failures) and message.
struct Failure {
    std::string sqlState;
    std::string message;
};

/// Whether @p f says that nothing may be written here: a read-only transaction (a read-only
/// database, a standby) or a login without the TEMPORARY privilege.
bool refusesWriting(const Failure& f) {
    // 25006 is read_only_sql_transaction. 42501 is insufficient_privilege, narrowed to messages
    // that mention "temporary", so other permission failures stay plain failures and do not switch
    // the mode.
    return f.sqlState == "25006" ||
           (f.sqlState == "42501" && f.message.find("temporary") != std::string::npos);
}

/// Runs @p question in a transaction that is rolled back whatever happens; @p readOnly makes it
/// a read-only transaction first, so that nothing the question calls can write. The search path
/// is empty, as in a catalog reading, so that names print the way the reader sees them.
template <class T>
std::optional<T> inRolledBackTransaction(access::Connection& s, std::string& lastError, Failure& failure,
                                         bool readOnly, const std::function<std::optional<T>()>& question) {
    // Cleared first, so an error from an earlier question is never reported for this one.
    lastError.clear();
    failure = {};
    try {
        s.ensureConnected();
        s.startTransaction();
    } catch (const std::exception& e) {
        lastError = e.what();
        // Nothing was started here, so there is nothing to roll back.
        return std::nullopt;
    }
    std::optional<T> answer;
    try {
        // SET TRANSACTION must precede every other statement of the transaction, so it runs first.
        if (readOnly) run(s, "SET TRANSACTION READ ONLY");
        // With is_local true, both settings end with the rollback; the lock timeout stops a
        // question from waiting indefinitely on the table it copies or plans.
        s.executeParams("SELECT pg_catalog.set_config('search_path', '', true), "
                        "pg_catalog.set_config('lock_timeout', $1, true)",
                        {std::string(PgExprNormalizer::kLockTimeout)});
        answer = question();
        // The question returned nothing without throwing.
        if (!answer && lastError.empty()) lastError = "the server printed nothing";
    } catch (const access::DbError& e) {
        lastError = e.what();
        // Only a DbError carries an SQLSTATE, so other exceptions leave failure empty and can
        // never switch the mode.
        failure = {e.sqlState(), e.what()};
        answer.reset();
    } catch (const std::exception& e) {
        lastError = e.what();
        answer.reset();
    }
    try {
        s.rollback();
    } catch (const std::exception& e) {
        // The session is closed so that nothing of the question can stay behind.
        if (lastError.empty()) lastError = e.what();
        // The question's own error, when there is one, stays in lastError rather than the
        // rollback's.
        s.disconnect();
    }
    return answer;
}

/// A view body as a statement: the server prints it with its closing semicolon.
std::string statementOf(const std::string& body) {
    std::string query = extract::trimServerText(body);
    // Loops because trimming can expose another semicolon: "select 1 ; ;" becomes "select 1 ;" and
    // then "select 1". The text is embedded after EXPLAIN or CREATE VIEW ... AS.
    while (!query.empty() && query.back() == ';')
        query = extract::trimServerText(query.substr(0, query.size() - 1));
    return query;
}

/// The plan of @p query as the server would run it, in the JSON form, never run. VERBOSE
/// prints every output expression the way the planner holds it once parsed and simplified.
std::optional<std::string> plannedJson(access::Connection& s, const std::string& query) {
    // EXPLAIN without ANALYZE only plans. The whole JSON document is the single value of its
    // single row.
    return firstValue(s.executeParams("EXPLAIN (VERBOSE, COSTS OFF, FORMAT JSON) " + query, {}).get());
}

} // namespace

PgExprNormalizer::PgExprNormalizer(access::Connection& session) : m_session(session) {}

bool PgExprNormalizer::writeFree() {
    // A negative value means the target has not been asked yet.
    if (m_writeFree >= 0) return m_writeFree == 1;
    // Set before asking, so a failed or empty answer leaves writing allowed and is never asked
    // again.
    m_writeFree = 0;
    try {
        m_session.ensureConnected();
        const auto r = m_session.executeParams(
            "SELECT pg_catalog.has_database_privilege(pg_catalog.current_database(), 'TEMPORARY'), "
            "pg_catalog.current_setting('transaction_read_only'), pg_catalog.pg_is_in_recovery()",
            {});
        if (PQntuples(r.get()) < 1) return false;
        const auto value = [&r](int column) { return std::string(PQgetvalue(r.get(), 0, column)); };
        // A standby also reports transaction_read_only as on, so recovery is tested first to give
        // the more precise reason.
        if (value(2) == "t")
            stopWriting("the target server is a standby");
        else if (value(1) == "on")
            stopWriting("the target database is read-only (default_transaction_read_only)");
        else if (value(0) != "t")
            stopWriting("the login may not create temporary objects in the target database");
    } catch (const std::exception&) {
        // Not known: the questions find out for themselves.
    }
    return m_writeFree == 1;
}

void PgExprNormalizer::stopWriting(const std::string& why) {
    // Once set, every later question of this normalizer plans instead of writing; only the first
    // reason reaches the notice.
    m_writeFree = 1;
    if (m_notice.empty())
        m_notice = "Expressions are compared without temporary objects on the target (" + why +
                   "): the server judges them by how it plans them";
}

std::optional<std::vector<bool>> PgExprNormalizer::samePlanned(const RelationRef& table,
                                                               const std::vector<std::string>& master,
                                                               const std::vector<std::string>& target,
                                                               const std::string& column) {
    Failure failure;
    auto answer = inRolledBackTransaction<std::vector<bool>>(
        m_session, m_lastError, failure, true, [&]() -> std::optional<std::vector<bool>> {
            // A default or a generation expression is stored cast to its column's type.
            std::string type;
            // An empty column means an index or check expression, which is compared without a
            // cast.
            if (!column.empty()) {
                const auto found = firstValue(
                    m_session
                        .executeParams("SELECT pg_catalog.format_type(a.atttypid, a.atttypmod) "
                                       "FROM pg_catalog.pg_attribute a "
                                       "WHERE a.attrelid = $1::pg_catalog.regclass AND a.attname = $2",
                                       {quoted(table), column})
                        .get());
                // The column is not found on the target table, so nothing is judged.
                if (!found) return std::nullopt;
                type = *found;
            }
            const auto expr = [&type](const std::string& text) {
                return type.empty() ? "(" + text + ")" : "CAST((" + text + ") AS " + type + ")";
            };
            std::string query = "SELECT ";
            std::vector<std::size_t> asked;
            for (std::size_t i = 0; i < master.size(); ++i) {
                // Pairs whose target text is missing or empty are not asked and stay false.
                // Example: master [a, b] and target [x, ""] give "SELECT (a), (x) FROM ONLY t",
                // asked [0], and same [a≡x, false].
                if (i >= target.size() || target[i].empty()) continue;
                query += std::string(asked.empty() ? "" : ", ") + expr(master[i]) + ", " + expr(target[i]);
                asked.push_back(i);
            }
            std::vector<bool> same(master.size(), false);
            // With nothing to ask, every entry is false and the server is not queried.
            if (asked.empty()) return same;
            // The real table lets column references resolve; EXPLAIN never reads its rows, and the
            // transaction is read-only.
            const auto plan = plannedJson(m_session, query + " FROM ONLY " + quoted(table));
            if (!plan) return std::nullopt;
            // Output is the top plan node's list of printed expressions, kept in select-list order
            // by ordinality.
            const auto printed = m_session.executeParams(
                "SELECT o.e FROM pg_catalog.json_array_elements_text("
                "$1::pg_catalog.json -> 0 -> 'Plan' -> 'Output') WITH ORDINALITY AS o(e, n) ORDER BY o.n",
                {*plan});
            // Any other count means the output list does not line up with the pairs asked, so
            // nothing is judged.
            if (PQntuples(printed.get()) != static_cast<int>(2 * asked.size())) return std::nullopt;
            for (std::size_t j = 0; j < asked.size(); ++j) {
                // Entries 2j and 2j+1 are the master and target forms of pair asked[j].
                const int row = static_cast<int>(2 * j);
                same[asked[j]] = std::string(PQgetvalue(printed.get(), row, 0)) ==
                                 std::string(PQgetvalue(printed.get(), row + 1, 0));
            }
            return same;
        });
    if (!answer && m_lastError.empty()) m_lastError = "the server printed nothing";
    // Records a notice, but only for the first failure.
    if (!answer) unjudged();
    return answer;
}

void PgExprNormalizer::unjudged() {
    // Only the first failure's reason is kept; it replaces the write notice, since it says more
    // about the comparison.
    if (!m_unjudged.empty()) return;
    m_unjudged = "The target server could not judge whether expressions mean the same (" + m_lastError +
                 "): an expression whose text differs from the master's counts as changed";
    m_notice = m_unjudged;
}

std::optional<std::string> PgExprNormalizer::judged(const RelationRef& table, const std::string& master,
                                                    const std::string& target, const std::string& column) {
    const auto same = samePlanned(table, {master}, {target}, column);
    if (!same) return std::nullopt;
    // Equal plans return the target's text, so the caller's text comparison finds no change;
    // otherwise the master's text keeps the difference visible.
    return same->front() ? target : master;
}

std::optional<IndexExprs> PgExprNormalizer::judgedIndex(const RelationRef& table, const IndexProbe& index,
                                                        const IndexExprs& target) {
    std::vector<std::string> master = index.exprs;
    std::vector<std::string> theirs = target.exprs;
    // Padding with empty texts marks target keys that do not exist as unasked, so those keys keep
    // the master's text.
    theirs.resize(master.size());
    master.push_back(index.predicate);
    // The predicate becomes the last pair. With no master predicate, the pair is not asked and the
    // result keeps the empty predicate.
    theirs.push_back(index.predicate.empty() ? std::string() : target.predicate);
    const auto same = samePlanned(table, master, theirs, {});
    if (!same) return std::nullopt;
    IndexExprs out;
    for (std::size_t j = 0; j < index.exprs.size(); ++j)
        out.exprs.push_back((*same)[j] ? theirs[j] : index.exprs[j]);
    out.predicate = same->back() ? target.predicate : index.predicate;
    return out;
}

std::optional<std::string> PgExprNormalizer::judgedView(const std::string& body,
                                                        const std::string& targetBody) {
    Failure failure;
    auto answer = inRolledBackTransaction<std::string>(
        m_session, m_lastError, failure, true, [&]() -> std::optional<std::string> {
            const auto master = plannedJson(m_session, statementOf(body));
            const auto target = plannedJson(m_session, statementOf(targetBody));
            if (!master || !target) return std::nullopt;
            // Whole plans are compared, so any difference in a view's output, joins or filters
            // keeps the master's body.
            return *master == *target ? targetBody : body;
        });
    if (!answer) unjudged();
    return answer;
}

std::optional<std::string> PgExprNormalizer::checkCondition(const RelationRef& table,
                                                            const std::string& condition,
                                                            const std::string& targetCondition) {
    // In write mode, only the master's condition is deparsed; targetCondition is used only when
    // planning.
    if (writeFree()) return judged(table, condition, targetCondition, {});
    Failure failure;
    auto answer = inRolledBackTransaction<std::string>(
        m_session, m_lastError, failure, false, [&]() -> std::optional<std::string> {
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
    // A success, or a failure unrelated to writing, is returned as is. A refusal to write switches
    // the mode, and this question is asked again by planning.
    if (answer || !refusesWriting(failure)) return answer;
    stopWriting(failure.message);
    return judged(table, condition, targetCondition, {});
}

namespace {

/// The expression stored in pg_attrdef for @p column of the probe table.
std::optional<std::string> probeColumnExpr(access::Connection& s, const std::string& column) {
    // pg_attrdef is keyed by column number, so the column is found through pg_attribute by name.
    return firstValue(s.executeParams("SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid) "
                                      "FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute a "
                                      "ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
                                      "WHERE d.adrelid = $1::pg_catalog.regclass AND a.attname = $2",
                                      {std::string(kProbeTable), column})
                          .get());
}

} // namespace

std::optional<std::string> PgExprNormalizer::columnDefault(const RelationRef& table,
                                                           const std::string& column, const std::string& expr,
                                                           const std::string& targetExpr) {
    return columnExpr(table, column, expr, targetExpr, " SET DEFAULT " + expr, extract::columnDefaultForm);
}

std::optional<std::string> PgExprNormalizer::generationExpr(const RelationRef& table,
                                                            const std::string& column,
                                                            const std::string& expr,
                                                            const std::string& targetExpr) {
    // SET EXPRESSION needs a generated column, which the probe keeps through INCLUDING GENERATED.
    return columnExpr(table, column, expr, targetExpr, " SET EXPRESSION AS (" + expr + ")",
                      extract::generationExprForm);
}

std::optional<std::string> PgExprNormalizer::columnExpr(const RelationRef& table, const std::string& column,
                                                        const std::string& expr,
                                                        const std::string& targetExpr,
                                                        const std::string& alteration,
                                                        std::string (*form)(const std::string&)) {
    // Shared by defaults and generation expressions: alteration attaches the master's text, and
    // form turns the server's printed text into the shape the comparison uses.
    if (writeFree()) return judged(table, expr, targetExpr, column);
    Failure failure;
    auto answer = inRolledBackTransaction<std::string>(
        m_session, m_lastError, failure, false, [&]() -> std::optional<std::string> {
            createProbeTable(m_session, table);
            run(m_session, std::string("ALTER TABLE ") + kProbeTable + " ALTER COLUMN " +
                               structure::pgQuoteIdent(column) + alteration);
            const auto text = probeColumnExpr(m_session, column);
            if (!text) return std::nullopt;
            return form(*text);
        });
    if (answer || !refusesWriting(failure)) return answer;
    stopWriting(failure.message);
    return judged(table, expr, targetExpr, column);
}

std::optional<IndexExprs> PgExprNormalizer::indexExprs(const RelationRef& table, const IndexProbe& index,
                                                       const IndexExprs& target) {
    if (writeFree()) return judgedIndex(table, index, target);
    Failure failure;
    auto answer = inRolledBackTransaction<IndexExprs>(
        m_session, m_lastError, failure, false, [&]() -> std::optional<IndexExprs> {
            createProbeTable(m_session, table);
            // The index is built with the master's method, keys and predicate, so the server
            // parses each key as it would on the real index.
            std::string sql = std::string("CREATE INDEX ") + kProbeObject + " ON " + kProbeTable;
            if (!index.method.empty()) sql += " USING " + structure::pgQuoteIdent(index.method);
            sql += " (" + index.keys + ")";
            if (!index.predicate.empty()) sql += " WHERE " + index.predicate;
            run(m_session, sql);
            // A temporary table's index lives in pg_temp, so qualifying it there lets regclass
            // resolve under the empty search path.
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
    if (answer || !refusesWriting(failure)) return answer;
    stopWriting(failure.message);
    return judgedIndex(table, index, target);
}

std::optional<std::string> PgExprNormalizer::viewBody(const std::string& columns, const std::string& body,
                                                      const std::string& targetBody) {
    const std::string query = statementOf(body);
    if (writeFree()) return judgedView(body, targetBody);
    Failure failure;
    auto answer = inRolledBackTransaction<std::string>(
        m_session, m_lastError, failure, false, [&]() -> std::optional<std::string> {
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
    if (answer || !refusesWriting(failure)) return answer;
    stopWriting(failure.message);
    return judgedView(body, targetBody);
}

std::optional<long long> PgExprNormalizer::violatingRows(const RelationRef& table,
                                                         const std::string& constraint) {
    Failure failure;
    // Counting only reads, so it runs read-only in every mode and needs no planning fallback; a
    // failure here records no notice.
    return inRolledBackTransaction<long long>(
        m_session, m_lastError, failure, true, [&]() -> std::optional<long long> {
            // The table is passed schema-qualified, because the counting query resolves it by
            // regclass under the empty search path.
            const auto counted = countNotValidRows(m_session, quoted(table), constraint);
            if (!counted) return std::nullopt;
            return counted->rows;
        });
}

} // namespace qav::upgrade
