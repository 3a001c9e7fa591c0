#include "upgrade/upgrade_lock.h"

#include <libpq-fe.h>

#include "access/connection.h"
#include "access/db_error.h"

namespace qav::upgrade {

namespace {

// The lock's two keys: "QAV1" as an integer, and the application's version. Advisory locks are
// per database, so one key serves every target. Keep in step with the holders query below.
const char* const kTryLockSql = "select pg_try_advisory_lock(1363236401, 12)";
const char* const kUnlockSql = "select pg_advisory_unlock(1363236401, 12)";
const char* const kHoldersSql = R"sql(
select l.pid, coalesce(a.application_name, ''), coalesce(host(a.client_addr), 'local')
from pg_locks l
left join pg_stat_activity a on a.pid = l.pid
where l.locktype = 'advisory' and l.granted and l.pid <> pg_backend_pid()
  and l.database = (select oid from pg_database where datname = current_database())
  and l.classid = 1363236401 and l.objid = 12 and l.objsubid = 2
order by l.pid
)sql";

} // namespace

bool TTargetLock::Acquire() {
    m_refusal.clear();
    m_holders.clear();
    m_session.ensureConnected();
    const access::PgResultPtr taken = m_session.execute(kTryLockSql);
    if (PQntuples(taken.get()) == 1 && std::string(PQgetvalue(taken.get(), 0, 0)) == "t") {
        m_pid = m_session.backendPid();
        return true;
    }
    const access::PgResultPtr r = m_session.execute(kHoldersSql);
    for (int i = 0; i < PQntuples(r.get()); ++i)
        m_holders += std::string(m_holders.empty() ? "" : ", ") + "pid " + PQgetvalue(r.get(), i, 0) +
                     " (application \"" + PQgetvalue(r.get(), i, 1) + "\", from " +
                     PQgetvalue(r.get(), i, 2) + ")";
    m_refusal = "another upgrade of database " + m_session.databaseName() + " is running" +
                (m_holders.empty() ? std::string() : " (session " + m_holders + ")") +
                "; one upgrade of a database runs at a time";
    return false;
}

bool TTargetLock::Held() const {
    return m_pid != 0 && m_session.connected() && m_session.backendPid() == m_pid;
}

void TTargetLock::Release() noexcept {
    if (!Held()) {
        m_pid = 0;
        return;
    }
    m_pid = 0;
    try {
        // Inside a failed transaction block the unlock cannot run; the session's end lets it go.
        if (!m_session.inTransaction()) m_session.execute(kUnlockSql);
    } catch (const std::exception&) {
        // The session is broken or closing: the server releases the lock with it.
    }
}

} // namespace qav::upgrade
