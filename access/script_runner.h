#pragma once
// Runs a SQL script statement by statement, asking an error event what to do on a failure.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "access/script_splitter.h"

namespace qav::access {

/// Answer of the error event for a failed statement.
enum class TErrorAction : std::uint8_t {
    eaAbort,     ///< stop quietly; the result says aborted
    eaFail,      ///< stop and throw the statement's DbError to the caller of execute
    eaException, ///< hand the error to the report event and go on; without one, throw it
    eaContinue   ///< skip the statement and go on with the next
};

/// What a run did.
struct ScriptResult {
    int executed = 0; ///< statements that ran without error
    int failed = 0;   ///< statements that failed (and were skipped or stopped the run)
    int skipped = 0;  ///< psql command lines, which no server runs
    bool aborted = false;
};

class ScriptRunner {
public:
    /// Gets the error and the failed statement's text; answers what to do next.
    using ErrorEvent = std::function<TErrorAction(const DbError& error, const std::string& statement)>;
    /// Shows an error to the user (the application's error display).
    using ReportEvent = std::function<void(const DbError& error)>;

    explicit ScriptRunner(Connection& connection) : m_connection(connection) {}

    /// Without an error event every failure is answered with eaException.
    void setOnError(ErrorEvent onError) { m_onError = std::move(onError); }
    void setOnReport(ReportEvent onReport) { m_onReport = std::move(onReport); }
    /// On: every statement runs in a transaction of its own, committed when it succeeds and
    /// rolled back when it fails, so a failure never poisons the statements after it (an open
    /// transaction of the caller is committed before the first statement). Off: statements
    /// run in whatever transaction state the connection is in.
    void setAutoCommit(bool on) { m_autoCommit = on; }
    bool autoCommit() const { return m_autoCommit; }

    /// Splits @p script (see splitStatements) and runs it. The connection is opened first when
    /// it is closed; a failure to open it throws.
    ScriptResult execute(std::string_view script);
    ScriptResult execute(const std::vector<ScriptStatement>& statements);

private:
    void runOne(const ScriptStatement& st);
    void endTransaction(bool succeeded);

    Connection& m_connection;
    ErrorEvent m_onError;
    ReportEvent m_onReport;
    bool m_autoCommit = false;
};

} // namespace qav::access
