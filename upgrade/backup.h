#pragma once
// A backup of a database as a full copy on the same server (CREATE DATABASE ... TEMPLATE):
// the shipped server packages hold no pg_dump. The copy belongs to its owner and only its owner
// and superusers may connect to it.

#include <ctime>
#include <functional>
#include <string>

namespace qav::access {
class Connection;
}

namespace qav::upgrade {

/// "YYYYMMDD_HHMMSS" of the local time @p when: the stamp of backup copies and of folders set aside.
std::string localTimeStamp(std::time_t when);

/// "<source>_backup_YYYYMMDD_HHMMSS" for the local time @p when.
std::string backupDatabaseName(const std::string& source, std::time_t when);

struct BackupOptions {
    /// Owner of the copy.
    std::string owner = "postgres";
    /// How many times the copy is tried while another session is connected to the source (the
    /// server waits up to 5 seconds on each try), and the pause between two tries.
    int attempts = 3;
    int pauseMs = 2000;
    /// Waits between two tries (a plain sleep when unset).
    std::function<void(int ms)> pause;
};

struct BackupResult {
    bool ok = false;
    std::string name;   ///< the copy's database
    std::string reason; ///< why there is no copy, when not ok
};

/// Copies database @p source into the new database @p name through @p admin, a session on
/// another database of the same server (the copy needs no session on @p source: the caller
/// closes its own first). While another session is connected to the source the copy is tried
/// again; the reason of a final failure names the sessions. The new database's CONNECT right is
/// taken from PUBLIC; when that fails the copy is dropped again.
BackupResult copyDatabase(access::Connection& admin, const std::string& source, const std::string& name,
                          const BackupOptions& options = {});

} // namespace qav::upgrade
