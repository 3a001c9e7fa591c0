/*
 * Runs statements with named parameters and reads their rows by field name. A Query holds the text
 * as written, the $n text sent to the server and one Param per name in first-use order; setSql
 * rebuilds all three and drops any open result. open keeps the result, which Field reads at the
 * current row, while exec discards it; both record the affected row count.
 */
#include "access/query.h"

#include <charconv>
#include <cstdlib>

#include "access/db_error.h"
#include "access/named_params.h"

namespace qav::access {
namespace {

template <typename Int> Int parseInteger(const char* text, const std::string& field) {
    const std::string_view s(text);
    Int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Trailing characters and out-of-range values both fail, so "12x", or "3000000000" as a 32-bit
    // value, throws instead of being truncated.
    if (ec != std::errc() || end != s.data() + s.size())
        throw DbError("field \"" + field + "\": '" + std::string(s) + "' is not a valid " +
                      (sizeof(Int) == 4 ? "32-bit" : "64-bit") + " integer");
    return value;
}

} // namespace

bool Field::isNull() const {
    return rawValue() == nullptr;
}

const char* Field::rawValue() const {
    if (m_query->eof()) throw DbError("field \"" + m_name + "\": no current row");
    const PGresult* r = m_query->m_result.get();
    return PQgetisnull(r, m_query->m_row, m_column) ? nullptr : PQgetvalue(r, m_query->m_row, m_column);
}

std::string Field::asString() const {
    const char* v = rawValue();
    return v ? v : "";
}

std::int32_t Field::asInt32() const {
    const char* v = rawValue();
    // A NULL field reads as 0; isNull tells it apart from a stored zero.
    return v ? parseInteger<std::int32_t>(v, m_name) : 0;
}

std::int64_t Field::asInt64() const {
    const char* v = rawValue();
    return v ? parseInteger<std::int64_t>(v, m_name) : 0;
}

bool Field::asBool() const {
    const char* v = rawValue();
    if (!v) return false;
    // Compared ASCII case-insensitively, so "TRUE" and "Yes" are accepted too.
    for (const char* t : {"t", "true", "1", "y", "yes", "on"})
        if (sameNameNoCase(v, t)) return true;
    for (const char* f : {"f", "false", "0", "n", "no", "off"})
        if (sameNameNoCase(v, f)) return false;
    throw DbError("field \"" + m_name + "\": '" + std::string(v) + "' is not a valid boolean");
}

Query::Query(Connection& connection, std::string_view sql) : m_connection(connection) {
    setSql(sql);
}

void Query::setSql(std::string_view sql) {
    close();
    m_sql = std::string(sql);
    m_params.clear();
    m_serverSql = m_sql;
    // With the check off, the text goes to the server as written and the query has no parameters,
    // so a ":x" is sent unchanged.
    if (!m_paramCheck) return;
    auto bound = bindNamedParams(m_sql);
    m_serverSql = std::move(bound.text);
    for (auto& name : bound.names)
        m_params.emplace_back(std::move(name));
}

void Query::addSql(std::string_view line) {
    std::string text = m_sql;
    if (!text.empty()) text += '\n';
    text += line;
    setSql(text);
}

void Query::setParamCheck(bool on) {
    if (on == m_paramCheck) return;
    m_paramCheck = on;
    // Re-parses the same text so that parameters appear or vanish with the switch; values set on
    // the earlier Params are lost.
    setSql(std::string(m_sql));
}

Param& Query::param(std::string_view name) {
    for (auto& p : m_params)
        if (sameNameNoCase(p.name(), name)) return p;
    throw DbError("parameter \"" + std::string(name) + "\" not found", {}, m_sql);
}

PgResultPtr Query::run() {
    close();
    ParamValues values;
    values.reserve(m_params.size());
    for (const auto& p : m_params)
        values.push_back(p.value());
    auto result = m_connection.executeParams(m_serverSql, values);
    const char* affected = PQcmdTuples(result.get());
    // PQcmdTuples gives an empty string for commands without a count, such as CREATE, which reads
    // as 0 here.
    m_rowsAffected = (affected && *affected) ? std::strtoll(affected, nullptr, 10) : 0;
    return result;
}

void Query::open() {
    m_result = run();
    m_row = 0;
}

void Query::exec() {
    run();
}

void Query::close() {
    m_result.reset();
    m_row = 0;
}

Field Query::field(std::string_view name) const {
    if (!m_result) throw DbError("field \"" + std::string(name) + "\": the query is not open", {}, m_sql);
    const int count = fieldCount();
    // An exact match is tried first, so with fields "id" and "ID" each is found by its own
    // spelling; only then is case ignored.
    for (int i = 0; i < count; ++i)
        if (name == PQfname(m_result.get(), i)) return Field(this, i, std::string(name));
    for (int i = 0; i < count; ++i)
        if (sameNameNoCase(name, PQfname(m_result.get(), i))) return Field(this, i, std::string(name));
    throw DbError("field \"" + std::string(name) + "\" not found", {}, m_sql);
}

} // namespace qav::access
