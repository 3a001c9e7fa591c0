#pragma once
// A statement with ":NAME" parameters and a result read row by row, fields by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/connection.h"
#include "access/pg_result.h"

namespace qav::access {

class Query;

/// One named parameter; its value travels apart from the statement text (NULL until set).
class Param {
public:
    explicit Param(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    void setString(std::string value) { m_value = std::move(value); }
    void setInt32(std::int32_t value) { m_value = std::to_string(value); }
    void setInt64(std::int64_t value) { m_value = std::to_string(value); }
    void setBool(bool value) { m_value = value ? "true" : "false"; }
    void setNull() { m_value.reset(); }
    bool isNull() const { return !m_value; }
    /// The value as sent to the server; std::nullopt is NULL.
    const std::optional<std::string>& value() const { return m_value; }

private:
    std::string m_name;
    std::optional<std::string> m_value;
};

/// A column of the open result, read at the query's current row. Valid until the query is
/// closed or opened again.
class Field {
public:
    const std::string& name() const { return m_name; }
    bool isNull() const;
    /// The text as the server sent it; NULL reads as "".
    std::string asString() const;
    /// NULL reads as 0; text that is not a whole number in range throws DbError.
    std::int32_t asInt32() const;
    std::int64_t asInt64() const;
    /// "t"/"true"/"1"/"y"/"yes"/"on" and their opposites; NULL reads as false.
    bool asBool() const;

private:
    friend class Query;
    Field(const Query* query, int column, std::string name)
        : m_query(query), m_column(column), m_name(std::move(name)) {}
    const char* rawValue() const;

    const Query* m_query;
    int m_column;
    std::string m_name;
};

class Query {
public:
    explicit Query(Connection& connection, std::string_view sql = {});
    // Fields point back at their query.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    /// Replaces the statement text. The parameters are dropped and, while parameter scanning
    /// is on (the default), found again in the new text.
    void setSql(std::string_view sql);
    /// Appends one line to the statement text (the parameters are found again).
    void addSql(std::string_view line);
    void clearSql() { setSql({}); }
    const std::string& sql() const { return m_sql; }

    /// With scanning off the text goes to the server as written, ":x" included.
    void setParamCheck(bool on);
    bool paramCheck() const { return m_paramCheck; }
    /// The parameter of that name (ASCII case ignored); throws DbError when there is none.
    Param& param(std::string_view name);
    const std::vector<Param>& params() const { return m_params; }

    /// Runs the statement and keeps its rows; the current row is the first.
    void open();
    /// Runs the statement without keeping rows.
    void exec();
    void close();
    bool active() const { return static_cast<bool>(m_result); }

    /// True when there is no current row (no rows, or moved past the last).
    bool eof() const { return !m_result || m_row >= rowCount(); }
    void first() { m_row = 0; }
    void next() {
        if (!eof()) ++m_row;
    }
    void last() { m_row = rowCount() > 0 ? rowCount() - 1 : 0; }
    int rowCount() const { return m_result ? PQntuples(m_result.get()) : 0; }
    int fieldCount() const { return m_result ? PQnfields(m_result.get()) : 0; }
    /// Rows touched by the last INSERT, UPDATE, DELETE and the like (0 when not reported).
    std::int64_t rowsAffected() const { return m_rowsAffected; }

    /// The column of that name: an exact match first, else one that differs only in ASCII
    /// case ("NSPNAME" finds nspname). Throws DbError when there is none or nothing is open.
    Field field(std::string_view name) const;

private:
    friend class Field;
    PgResultPtr run();

    Connection& m_connection;
    std::string m_sql;
    bool m_paramCheck = true;
    std::vector<Param> m_params;
    std::string m_serverSql; ///< m_sql with "$n" for the names, when scanning is on
    PgResultPtr m_result;
    int m_row = 0;
    std::int64_t m_rowsAffected = 0;
};

} // namespace qav::access
