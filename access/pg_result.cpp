/*
 * Turns a libpq result into either the result itself or a thrown DbError. For the message it falls
 * back from the result's message to the connection's, and then to the status name, so the error
 * text is not left empty.
 */
#include "access/pg_result.h"

#include <string>

#include "access/db_error.h"

namespace qav::access {
namespace {

std::string trimmedMessage(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

PgResultPtr checkResult(PgResultPtr result, PGconn* conn, std::string_view statement) {
    if (!result) {
        // A null result carries no message of its own, so only the connection's last error can
        // explain it; conn may be null here.
        std::string msg = trimmedMessage(conn ? PQerrorMessage(conn) : nullptr);
        throw DbError(msg.empty() ? "no result from the server" : msg, {}, std::string(statement));
    }
    switch (PQresultStatus(result.get())) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
        return result;
    default: {
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        std::string msg = trimmedMessage(PQresultErrorMessage(result.get()));
        if (msg.empty()) msg = trimmedMessage(conn ? PQerrorMessage(conn) : nullptr);
        if (msg.empty()) msg = std::string("unexpected result: ") + PQresStatus(PQresultStatus(result.get()));
        throw DbError(msg, state ? state : "", std::string(statement));
    }
    }
}

} // namespace qav::access
