/*
 * Makes a backup by copying a database on the same server with CREATE DATABASE ... TEMPLATE, using
 * the FILE_COPY strategy and the owner set in the options. While other sessions hold the source
 * (SQLSTATE 55006), the copy is tried again after a pause. Once the tries run out, the failure
 * reason lists those sessions as read from pg_stat_activity. After a copy succeeds, CONNECT and
 * TEMPORARY are revoked from PUBLIC on it, and if that revoke fails the copy is dropped again.
 * Copy names carry a local-time stamp.
 */
#include "upgrade/backup.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "access/connection.h"
#include "access/db_error.h"
#include "structure/quoting.h"

namespace qav::upgrade {

namespace {

/// SQLSTATE object_in_use: "source database is being accessed by other users".
constexpr const char* kObjectInUse = "55006";

/// The other sessions on @p database, one "pid N (user, application, address)" each.
std::string otherSessions(access::Connection& admin, const std::string& database) {
    // Leaves out this session's own backend. A client with no address, such as one on a Unix
    // socket, shows as 'local' because host(NULL) is NULL and coalesce replaces it.
    const access::PgResultPtr r = admin.executeParams(
        "SELECT pid, usename, application_name, coalesce(host(client_addr), 'local') FROM pg_stat_activity "
        "WHERE datname = $1 AND pid <> pg_backend_pid() ORDER BY pid",
        {database});
    std::string text;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::string app = PQgetvalue(r.get(), i, 2);
        text += (text.empty() ? "" : "; ") + std::string("pid ") + PQgetvalue(r.get(), i, 0) + " (user " +
                PQgetvalue(r.get(), i, 1) + (app.empty() ? "" : ", application " + app) + ", from " +
                PQgetvalue(r.get(), i, 3) + ")";
    }
    return text;
}

} // namespace

std::string localTimeStamp(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    // 32 bytes hold the 15-character stamp and its terminating NUL with room to spare.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return stamp;
}

std::string backupDatabaseName(const std::string& source, std::time_t when) {
    return source + "_backup_" + localTimeStamp(when);
}

BackupResult copyDatabase(access::Connection& admin, const std::string& source, const std::string& name,
                          const BackupOptions& options) {
    BackupResult result;
    result.name = name;
    // Every name is double-quoted, so mixed case, spaces or dots in a database or owner name reach
    // the server unchanged.
    const std::string copy = structure::pgDoubleQuoted(name);
    const std::string create = "CREATE DATABASE " + copy +
                               " WITH TEMPLATE = " + structure::pgDoubleQuoted(source) +
                               " STRATEGY = FILE_COPY OWNER = " + structure::pgDoubleQuoted(options.owner);
    // Attempts count from 1. With attempts = 3, the first and second in-use failures each pause,
    // and the third returns the failure; with attempts at 1 or less, no retry happens.
    for (int attempt = 1;; ++attempt) {
        try {
            admin.execute(create);
            break;
        } catch (const access::DbError& e) {
            // Any error other than object_in_use returns at once with the server's message and is
            // never retried.
            if (e.sqlState() != kObjectInUse) {
                result.reason = e.what();
                return result;
            }
            if (attempt >= options.attempts) {
                std::string sessions;
                // Listing the sessions is best effort: if the query fails, the reason simply names
                // no sessions.
                try {
                    sessions = otherSessions(admin, source);
                } catch (const access::DbError&) {
                }
                result.reason = "database " + source + " is in use by another session" +
                                (sessions.empty() ? std::string() : ": " + sessions);
                return result;
            }
        }
        // A successful create leaves the loop before this point, so the pause only ever runs
        // between failed tries. A pause callback, when set, replaces the real sleep.
        if (options.pause)
            options.pause(options.pauseMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
    }

    // If the revoke fails, the copy is dropped so that no unrestricted copy stays behind. Errors
    // from the drop are swallowed, so the reason still reports the revoke error.
    try {
        admin.execute("REVOKE CONNECT, TEMPORARY ON DATABASE " + copy + " FROM PUBLIC");
    } catch (const access::DbError& e) {
        result.reason = std::string("cannot restrict the copy: ") + e.what();
        try {
            admin.execute("DROP DATABASE " + copy);
        } catch (const access::DbError&) {
        }
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace qav::upgrade
