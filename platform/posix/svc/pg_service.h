#pragma once
// Starting, stopping and watching the PostgreSQL server of a registered service through pg_ctl
// and the data folder's postmaster.pid.

#include <string>

#include "platform/posix/svc/service_registry.h"

namespace qav::platform {

enum class PgServerState {
    Stopped,
    Starting, ///< postmaster.pid says "starting"
    Running,  ///< "ready" or "standby"
    Stopping, ///< "stopping"
};

/// State of the server of @p record: from postmaster.pid (a live postgres process with that
/// pid), or from "pg_ctl status" when the file cannot be read.
PgServerState pgServerState(const ServiceRecord& record);

/// "pg_ctl start -w -D DATADIR -o OPTIONS -l DATADIR/server.log", run under the record's
/// account. Throws std::runtime_error with pg_ctl's output when the server does not come up.
void pgStart(const ServiceRecord& record);

/// "pg_ctl stop -D DATADIR -m fast -w" under the record's account; throws on failure.
void pgStop(const ServiceRecord& record);

/// The command line the service runs (shown as the service's program path).
std::string pgStartCommandLine(const ServiceRecord& record);

} // namespace qav::platform
