#pragma once
// Owning handles for libpq objects and the one routine that checks a statement's result.

#include <libpq-fe.h>

#include <memory>
#include <string_view>

namespace qav::access {

struct PgConnFinish {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
struct PgResultClear {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgConnFinish>;
using PgResultPtr = std::unique_ptr<PGresult, PgResultClear>;

/// Returns @p result when the statement succeeded (command done, rows returned or an empty
/// statement); otherwise throws DbError with the server's message, its SQLSTATE and
/// @p statement. A missing result (lost connection, out of memory) takes the connection's
/// message.
PgResultPtr checkResult(PgResultPtr result, PGconn* conn, std::string_view statement);

} // namespace qav::access
