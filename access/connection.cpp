#include "access/connection.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include "access/db_error.h"

namespace qav::access {
namespace {

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

/// Replaces every double-quoted fragment by "\"...\"". Used on libpq's complaints about a
/// conninfo that it could not parse, which quote the offending piece (it may be a password).
std::string maskQuotedFragments(const std::string& text) {
    std::string out;
    bool inQuote = false;
    for (char c : text) {
        if (c == '"') {
            out += inQuote ? "...\"" : "\"";
            inQuote = !inQuote;
        } else if (!inQuote) {
            out += c;
        }
    }
    return out;
}

struct ConninfoParse {
    bool ok = false;
    std::string password;
    std::string options;
    std::string error;
};

ConninfoParse parseConninfo(const std::string& conninfo) {
    ConninfoParse result;
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
    if (!options) {
        result.error = err ? trimRight(err) : "out of memory";
        if (err) PQfreemem(err);
        return result;
    }
    result.ok = true;
    for (auto* o = options; o->keyword; ++o)
        if (o->val && std::string_view(o->keyword) == "password")
            result.password = o->val;
        else if (o->val && std::string_view(o->keyword) == "options")
            result.options = o->val;
    PQconninfoFree(options);
    return result;
}

/// A conninfo is parsed as one only when it looks like one; a bare word is a database name.
bool looksLikeConninfo(const std::string& s) {
    return s.find('=') != std::string::npos || s.rfind("postgresql://", 0) == 0 ||
           s.rfind("postgres://", 0) == 0;
}

} // namespace

Connection::Connection(ConnectSettings settings) : m_settings(std::move(settings)) {}

Connection::Connection(std::string conninfo) {
    m_settings.conninfo = std::move(conninfo);
}

std::string Connection::knownPassword() const {
    if (!m_settings.password.empty()) return m_settings.password;
    if (looksLikeConninfo(m_settings.conninfo)) {
        auto parsed = parseConninfo(m_settings.conninfo);
        if (!parsed.password.empty()) return parsed.password;
    }
    const char* env = std::getenv("PGPASSWORD");
    return env ? env : "";
}

namespace {

/// The session settings of every session of this tool, sent in the startup packet so that they
/// win over what the database or the role sets (ALTER DATABASE ... SET statement_timeout) and
/// hold before the first statement: a long index build or a unit that waits for a lock must not
/// be cancelled by a limit meant for the application's sessions.
std::string sessionOptions(const ConnectSettings& settings) {
    // Options the caller gave (in the conninfo, else PGOPTIONS) come first; ours, later on the
    // server's command line, win.
    std::string options;
    if (looksLikeConninfo(settings.conninfo)) options = parseConninfo(settings.conninfo).options;
    if (options.empty())
        if (const char* env = std::getenv("PGOPTIONS")) options = env;
    if (!options.empty()) options += ' ';
    options += "-c statement_timeout=0 -c idle_in_transaction_session_timeout=0";
    if (settings.lockTimeoutMs > 0) options += " -c lock_timeout=" + std::to_string(settings.lockTimeoutMs);
    return options;
}

} // namespace

/// The settings as libpq's keyword and value arrays (null-terminated); they point into
/// `settings` and the strings kept here, so they live as long as both.
struct Connection::ConnectParams {
    explicit ConnectParams(const ConnectSettings& settings)
        : port(settings.port > 0 ? std::to_string(settings.port) : std::string()),
          timeout(settings.connectTimeoutSeconds > 0 ? std::to_string(settings.connectTimeoutSeconds)
                                                     : std::string()),
          options(sessionOptions(settings)) {
        // A server that goes away without closing the connection (a cut cable, a host that
        // stopped) is noticed by TCP keepalives and by the limit on unacknowledged data instead
        // of a wait for ever. Given before the conninfo, so that a conninfo's own values win;
        // platforms without one of them ignore it.
        add("keepalives", kOne);
        add("keepalives_idle", kKeepalivesIdle);
        add("keepalives_interval", kKeepalivesInterval);
        add("keepalives_count", kKeepalivesCount);
        add("tcp_user_timeout", kTcpUserTimeout);
        // Later keywords override earlier ones; only the first dbname is expanded as a conninfo.
        add("dbname", settings.conninfo);
        add("host", settings.host);
        add("port", port);
        add("user", settings.user);
        add("password", settings.password);
        add("dbname", settings.database);
        add("connect_timeout", timeout);
        add("client_encoding", kUtf8);
        add("options", options);
        keys.push_back(nullptr);
        values.push_back(nullptr);
        expandDbname = settings.conninfo.empty() ? 0 : 1;
    }
    ConnectParams(const ConnectParams&) = delete;
    ConnectParams& operator=(const ConnectParams&) = delete;

    void add(const char* key, const std::string& value) {
        if (value.empty()) return;
        keys.push_back(key);
        values.push_back(value.c_str());
    }

    static inline const std::string kUtf8 = "UTF8";
    static inline const std::string kOne = "1";
    static inline const std::string kKeepalivesIdle = std::to_string(kKeepalivesIdleSeconds);
    static inline const std::string kKeepalivesInterval = std::to_string(kKeepalivesIntervalSeconds);
    static inline const std::string kKeepalivesCount = std::to_string(kKeepalivesLost);
    static inline const std::string kTcpUserTimeout = std::to_string(kTcpUserTimeoutMs);
    std::string port;
    std::string timeout;
    std::string options;
    std::vector<const char*> keys;
    std::vector<const char*> values;
    int expandDbname = 0;
};

void Connection::connect() {
    if (connected()) return;
    m_conn.reset();

    if (looksLikeConninfo(m_settings.conninfo)) {
        auto parsed = parseConninfo(m_settings.conninfo);
        if (!parsed.ok) {
            throw DbError("invalid connection string: " +
                          scrubSecret(maskQuotedFragments(parsed.error), m_settings.password));
        }
    }

    const ConnectParams params(m_settings);
    PgConnPtr conn(PQconnectdbParams(params.keys.data(), params.values.data(), params.expandDbname));
    if (!conn) throw DbError("cannot connect: out of memory");
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        const std::string msg = trimRight(PQerrorMessage(conn.get()));
        throw DbError(scrubSecret(msg.empty() ? "cannot connect" : msg, knownPassword()));
    }
    PQsetNoticeReceiver(conn.get(), &Connection::noticeReceiver, this);
    m_conn = std::move(conn);
}

bool Connection::serverAccepting() const {
    const ConnectParams params(m_settings);
    return PQpingParams(params.keys.data(), params.values.data(), params.expandDbname) == PQPING_OK;
}

void Connection::disconnect() noexcept {
    m_conn.reset();
}

void Connection::reconnect() {
    disconnect();
    connect();
}

bool Connection::connected() const {
    return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK;
}

void Connection::ensureConnected() {
    if (!connected()) connect();
}

void Connection::forgetIfBroken() {
    if (m_conn && PQstatus(m_conn.get()) == CONNECTION_BAD) m_conn.reset();
}

PgResultPtr Connection::execute(std::string_view sql, const std::string* copyData) {
    ensureConnected();
    const std::string text(sql);
    if (m_settings.answerTimeoutMs > 0) {
        if (PQsendQuery(m_conn.get(), text.c_str()) != 1) return checkResult(nullptr, m_conn.get(), sql);
        return awaitResults(sql, copyData);
    }
    PgResultPtr result(PQexec(m_conn.get(), text.c_str()));
    try {
        if (result) {
            const auto status = PQresultStatus(result.get());
            if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
                result = finishCopy(std::move(result), sql, copyData);
        }
        return checkResult(std::move(result), m_conn.get(), sql);
    } catch (...) {
        forgetIfBroken();
        throw;
    }
}

PgResultPtr Connection::finishCopy(PgResultPtr started, std::string_view sql, const std::string* copyData) {
    PGconn* c = m_conn.get();
    if (PQresultStatus(started.get()) == PGRES_COPY_IN) {
        constexpr std::size_t kChunk = 1 << 20;
        bool sent = true;
        if (copyData) {
            for (std::size_t pos = 0; sent && pos < copyData->size(); pos += kChunk) {
                const std::size_t n = std::min(kChunk, copyData->size() - pos);
                sent = PQputCopyData(c, copyData->data() + pos, static_cast<int>(n)) == 1;
            }
        }
        if (PQputCopyEnd(c, sent ? nullptr : "client could not send the data") != 1)
            throw DbError(trimRight(PQerrorMessage(c)), {}, std::string(sql));
    } else {
        char* buffer = nullptr;
        while (PQgetCopyData(c, &buffer, 0) > 0)
            PQfreemem(buffer);
    }
    // The final status of the COPY; the first failure wins when there are several results.
    PgResultPtr outcome;
    bool outcomeFailed = false;
    while (PGresult* next = PQgetResult(c)) {
        PgResultPtr r(next);
        const auto status = PQresultStatus(r.get());
        const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
        if (!outcomeFailed) {
            outcome = std::move(r);
            outcomeFailed = failed;
        }
    }
    return outcome;
}

PgResultPtr Connection::executeParams(std::string_view sql, const ParamValues& values) {
    ensureConnected();
    const std::string text(sql);
    std::vector<const char*> raw;
    raw.reserve(values.size());
    for (const auto& v : values)
        raw.push_back(v ? v->c_str() : nullptr);
    if (values.size() > static_cast<std::size_t>(INT_MAX)) throw DbError("too many parameters", {}, text);
    if (m_settings.answerTimeoutMs > 0) {
        if (PQsendQueryParams(m_conn.get(), text.c_str(), static_cast<int>(values.size()), nullptr,
                              raw.data(), nullptr, nullptr, 0) != 1)
            return checkResult(nullptr, m_conn.get(), sql);
        return awaitResults(sql, nullptr);
    }
    PgResultPtr result(PQexecParams(m_conn.get(), text.c_str(), static_cast<int>(values.size()), nullptr,
                                    raw.data(), nullptr, nullptr, 0));
    try {
        return checkResult(std::move(result), m_conn.get(), sql);
    } catch (...) {
        forgetIfBroken();
        throw;
    }
}

namespace {

/// Waits until @p socket has something to read or @p waitMs have passed; false on a timeout.
bool waitReadable(int socket, int waitMs) {
#ifdef _WIN32
    WSAPOLLFD fd{};
    fd.fd = static_cast<SOCKET>(socket);
    fd.events = POLLRDNORM;
    return WSAPoll(&fd, 1, waitMs) != 0;
#else
    pollfd fd{};
    fd.fd = socket;
    fd.events = POLLIN;
    return ::poll(&fd, 1, waitMs) != 0;
#endif
}

} // namespace

PgResultPtr Connection::awaitResults(std::string_view sql, const std::string* copyData) {
    PGconn* c = m_conn.get();
    const int limitMs = m_settings.answerTimeoutMs;
    try {
        while (PQisBusy(c) == 1) {
            if (!waitReadable(PQsocket(c), limitMs)) {
                // Nothing came for the whole time: the server is gone or stuck. Its session cannot
                // be trusted any more; the server ends it when it notices the closed connection.
                m_conn.reset();
                throw DbError("the server sent no answer for " + std::to_string(limitMs / 1000) + "." +
                                  std::to_string(limitMs % 1000 / 100) +
                                  " s; the connection to it was closed",
                              "08006", std::string(sql));
            }
            if (PQconsumeInput(c) != 1) break;
        }
        return collectResults(sql, copyData);
    } catch (...) {
        forgetIfBroken();
        throw;
    }
}

PgResultPtr Connection::collectResults(std::string_view sql, const std::string* copyData) {
    PGconn* c = m_conn.get();
    // The first failure wins; otherwise the last statement's result (as PQexec gives it).
    PgResultPtr outcome;
    bool outcomeFailed = false;
    while (PGresult* next = PQgetResult(c)) {
        PgResultPtr r(next);
        const auto status = PQresultStatus(r.get());
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT) {
            outcome = finishCopy(std::move(r), sql, copyData);
            break;
        }
        const bool failed =
            status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
        if (!outcomeFailed) {
            outcome = std::move(r);
            outcomeFailed = failed;
        }
    }
    return checkResult(std::move(outcome), c, sql);
}

PgResultPtr Connection::executeWatched(std::string_view sql, int waitMs,
                                       const std::function<void()>& onWait) {
    ensureConnected();
    PGconn* c = m_conn.get();
    const std::string text(sql);
    try {
        if (PQsendQuery(c, text.c_str()) != 1) return checkResult(nullptr, c, sql);
        while (PQisBusy(c) == 1) {
            if (!waitReadable(PQsocket(c), std::max(waitMs, 1))) {
                if (onWait) onWait();
                continue;
            }
            if (PQconsumeInput(c) != 1) break;
        }
        return collectResults(sql, nullptr);
    } catch (...) {
        forgetIfBroken();
        throw;
    }
}

void Connection::startTransaction() {
    execute("BEGIN");
}

void Connection::commit() {
    // COMMIT of a failed transaction block "succeeds" with a rollback; report it as the failure
    // it is, so that a caller never takes lost work for saved work.
    const bool failedBlock = m_conn && PQtransactionStatus(m_conn.get()) == PQTRANS_INERROR;
    execute("COMMIT");
    if (failedBlock)
        throw DbError("the transaction was rolled back because a statement in it failed", "25P02");
}

void Connection::rollback() {
    execute("ROLLBACK");
}

bool Connection::inTransaction() const {
    if (!m_conn) return false;
    const auto status = PQtransactionStatus(m_conn.get());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

int Connection::serverVersion() const {
    return connected() ? PQserverVersion(m_conn.get()) : 0;
}

std::string Connection::serverVersionText() {
    if (!connected()) return {};
    auto r = execute("select version()");
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : std::string();
}

int Connection::backendPid() const {
    return connected() ? PQbackendPID(m_conn.get()) : 0;
}

std::string Connection::databaseName() const {
    return connected() ? PQdb(m_conn.get()) : std::string();
}

void Connection::noticeReceiver(void* self, const PGresult* result) {
    auto* conn = static_cast<Connection*>(self);
    if (conn && conn->m_onNotice) conn->m_onNotice(trimRight(PQresultErrorMessage(result)));
}

} // namespace qav::access
