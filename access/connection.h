#pragma once
// One PostgreSQL session over libpq: settings, connect and disconnect, statements,
// transactions. Never prompts; the client encoding is always UTF8.

#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <optional>

#include "access/pg_result.h"

namespace qav::access {

/// TCP keepalives of every connection: a server silent for kKeepalivesIdleSeconds is probed every
/// kKeepalivesIntervalSeconds, and after kKeepalivesLost probes without an answer, or data sent
/// and not acknowledged for kTcpUserTimeoutMs, the connection counts as lost. A conninfo may set
/// other values. Keep in step with the README's description of how an upgrade runs.
inline constexpr int kKeepalivesIdleSeconds = 30;
inline constexpr int kKeepalivesIntervalSeconds = 10;
inline constexpr int kKeepalivesLost = 3;
inline constexpr int kTcpUserTimeoutMs = 60000;

/// Where and as whom to connect. @c conninfo (a libpq "key=value" string or a postgresql://
/// URI) is read first; the non-empty fields after it override what it says. A password left
/// empty comes from PGPASSWORD or the password file, as libpq does.
struct ConnectSettings {
    std::string conninfo;
    std::string host;
    int port = 0; ///< 0: from conninfo or libpq's default
    std::string user;
    std::string password;
    std::string database;
    /// Seconds a connection attempt may take, the server's answer included (0: libpq's default,
    /// which waits as long as the operating system does; libpq counts 1 as 2).
    int connectTimeoutSeconds = 0;
    /// Milliseconds a statement may wait for a lock, set on every new session (0: the
    /// server's setting). Every session also runs with statement_timeout and
    /// idle_in_transaction_session_timeout off, whatever the database or the role sets.
    int lockTimeoutMs = 0;
    /// Milliseconds a statement may go without a word from the server before the session counts
    /// as lost: it is closed and the statement fails (0: no limit). For work whose statements
    /// answer quickly, such as a catalog reading, so that a server that keeps the connection
    /// open but stops answering is not waited for without end.
    int answerTimeoutMs = 0;
};

/// Text values of positional parameters ($1, $2, ...); std::nullopt sends NULL.
using ParamValues = std::vector<std::optional<std::string>>;

class Connection {
public:
    Connection() = default;
    explicit Connection(ConnectSettings settings);
    /// Settings from a conninfo string or URI alone.
    explicit Connection(std::string conninfo);
    ~Connection() = default;
    // A session is one server process; notice callbacks point back at this object.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectSettings& settings() const { return m_settings; }
    /// New settings; they apply from the next connect.
    void setSettings(ConnectSettings settings) { m_settings = std::move(settings); }
    /// Database name for the next connect (empty: the conninfo's, else libpq's default).
    void setDatabase(std::string database) { m_settings.database = std::move(database); }
    /// Connect timeout for the next connect (see ConnectSettings::connectTimeoutSeconds).
    void setConnectTimeout(int seconds) { m_settings.connectTimeoutSeconds = seconds; }
    /// Lock timeout of the next sessions (see ConnectSettings::lockTimeoutMs).
    void setLockTimeout(int milliseconds) { m_settings.lockTimeoutMs = milliseconds; }
    /// Answer timeout of the next statements (see ConnectSettings::answerTimeoutMs).
    void setAnswerTimeout(int milliseconds) { m_settings.answerTimeoutMs = milliseconds; }

    /// Opens the session when it is not open. Throws DbError with the server's message
    /// (any password in it replaced by "***") and, where the server sent one, its SQLSTATE.
    void connect();
    /// Closes the session when it is open; an open transaction is rolled back by the server.
    void disconnect() noexcept;
    /// Closes and opens again.
    void reconnect();
    /// True while the session is open and usable.
    bool connected() const;
    /// True when the server these settings reach accepts connections now (it answers and is not
    /// starting up or shutting down); logs nothing in and throws nothing.
    bool serverAccepting() const;
    /// Opens the session when it is closed, as every statement path below does first.
    void ensureConnected();

    /// Runs SQL text without parameters and returns its checked result. A COPY FROM STDIN
    /// statement is fed @p copyData (nothing when null); COPY TO STDOUT output is discarded.
    PgResultPtr execute(std::string_view sql, const std::string* copyData = nullptr);
    /// Runs one statement with positional parameters ($1, ...) sent apart from the text.
    PgResultPtr executeParams(std::string_view sql, const ParamValues& values);
    /// Runs SQL text like execute (no COPY), calling @p onWait every @p waitMs milliseconds for
    /// as long as the server has not answered, so that the caller can look at what the
    /// statement waits for from another session. With several statements in @p sql the first
    /// failure is thrown.
    PgResultPtr executeWatched(std::string_view sql, int waitMs, const std::function<void()>& onWait);

    void startTransaction();
    void commit();
    void rollback();
    /// True inside a transaction block, also a failed one.
    bool inTransaction() const;

    /// Server version as libpq reports it (170002 for 17.2); 0 when not connected.
    int serverVersion() const;
    /// The text of "select version()"; empty when not connected.
    std::string serverVersionText();
    /// Process id of the session's server process; 0 when not connected.
    int backendPid() const;
    /// Database of the open session; empty when not connected.
    std::string databaseName() const;

    /// Receives the server's notices (NOTICE, WARNING lines); without one they are dropped.
    void setOnNotice(std::function<void(const std::string&)> onNotice) { m_onNotice = std::move(onNotice); }

    /// The libpq handle, or null when not connected. Not owned by the caller.
    PGconn* native() const { return m_conn.get(); }

private:
    struct ConnectParams;
    static void noticeReceiver(void* self, const PGresult* result);
    PgResultPtr finishCopy(PgResultPtr started, std::string_view sql, const std::string* copyData);
    /// After a query was sent: waits for its results within the answer timeout and gives the
    /// first failure, else the last result (a COPY is fed @p copyData, as execute does).
    PgResultPtr awaitResults(std::string_view sql, const std::string* copyData);
    /// Takes every result of the statement sent: the first failure wins, otherwise the last
    /// result; a COPY goes on with @p copyData (nothing for COPY FROM STDIN when null).
    PgResultPtr collectResults(std::string_view sql, const std::string* copyData);
    void forgetIfBroken();
    /// The password this connection may send, whether from the fields or the conninfo.
    std::string knownPassword() const;

    ConnectSettings m_settings;
    PgConnPtr m_conn;
    std::function<void(const std::string&)> m_onNotice;
};

} // namespace qav::access
