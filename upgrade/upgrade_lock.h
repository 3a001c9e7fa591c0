#pragma once
// One upgrade per database at a time. Two upgrades of one target at once each take the other's
// work for a failure of its own; so an upgrade holds an advisory lock on the target database,
// on the session that reads and changes it, from the reading of the target to its last unit.
// The lock is the session's: the server lets it go when the session ends, however the program
// ends.

#include <string>

namespace qav::access {
class Connection;
}

namespace qav::upgrade {

/// The advisory lock of this tool on the database that @p session is connected to.
class TTargetLock {
public:
    explicit TTargetLock(access::Connection& session) : m_session(session) {}
    /// Lets the lock go when it is still held on the same session.
    ~TTargetLock() { Release(); }
    TTargetLock(const TTargetLock&) = delete;
    TTargetLock& operator=(const TTargetLock&) = delete;

    /// Takes the lock without waiting (connecting the session first). False when another session
    /// holds it; Refusal() then says so. A session that holds it already takes it again. Throws
    /// access::DbError when the session cannot connect or the server cannot be asked.
    bool Acquire();
    /// Lets the lock go (nothing when it is not held, or the session it was taken on is gone).
    void Release() noexcept;
    /// True while this object holds the lock on the session's current server process.
    bool Held() const;
    /// After a refused Acquire: that another upgrade of the database runs, with the sessions
    /// that hold the lock (process id, application name, client address).
    const std::string& Refusal() const { return m_refusal; }
    /// After a refused Acquire: the sessions that hold the lock, as Refusal() names them (empty
    /// when they could not be seen).
    const std::string& Holders() const { return m_holders; }

private:
    access::Connection& m_session;
    int m_pid = 0; ///< the server process the lock was taken on; 0 when not held
    std::string m_refusal;
    std::string m_holders;
};

} // namespace qav::upgrade
