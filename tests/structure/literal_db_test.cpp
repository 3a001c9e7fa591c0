// String literals made by the quoting routine read back unchanged from a real server, whatever
// standard_conforming_strings says.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "structure/quoting.h"
#include "tests/support/test_database.h"

namespace qav::structure {
namespace {

// Deleter that lets Conn close the connection with PQfinish when it leaves scope.
struct ConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClearer {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Returns the first column of the first row, sized with PQgetlength so no byte is lost. A command
// without rows gives empty text, and any other status records a test failure and also gives empty
// text.
std::string selectOne(PGconn* c, const std::string& sql) {
    Result r(PQexec(c, sql.c_str()));
    const auto status = PQresultStatus(r.get());
    if (status == PGRES_COMMAND_OK) return {};
    if (status != PGRES_TUPLES_OK) {
        ADD_FAILURE() << PQerrorMessage(c) << " in " << sql;
        return {};
    }
    return std::string(PQgetvalue(r.get(), 0, 0), static_cast<std::size_t>(PQgetlength(r.get(), 0, 0)));
}

TEST(StringLiteralDb, RoundTripsUnderBothStringSettings) {
    qav::test::TestDatabase db;
    Conn conn(PQconnectdb(db.conninfo().c_str()));
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    PQsetClientEncoding(conn.get(), "UTF8");

    // Quotes, backslashes, control characters, non-ASCII letters, text that looks like an E''
    // literal, and the empty string.
    const std::string texts[] = {
        "it's",
        "C:\\dir\\file",
        "\\",
        "a\\'b''c",
        "tab\there",
        "back\bspace",
        "line1\r\nline2\nline3",
        "Đơn hàng số 5 — Hóa đơn",
        "E'x'",
        "",
    };
    // With standard_conforming_strings off, a plain literal treats backslashes as escapes, so each
    // literal must read back the same under both settings.
    for (const char* setting : {"on", "off"}) {
        selectOne(conn.get(), std::string("SET standard_conforming_strings = ") + setting);
        // Stops the server's notices about backslashes in plain literals.
        selectOne(conn.get(), "SET escape_string_warning = off");
        for (const auto& text : texts) {
            const std::string literal = sqlStringLiteral(text, TDatabaseType::dbPostgreSQL);
            EXPECT_EQ(selectOne(conn.get(), "SELECT " + literal), text) << setting << ": " << literal;
            // The same literal as a comment text (the library's main use) reads back too.
            selectOne(conn.get(), "CREATE TABLE IF NOT EXISTS lit_t (a int)");
            selectOne(conn.get(), "COMMENT ON TABLE lit_t IS " + literal);
            // coalesce turns a missing comment into '', so the empty text compares equal too.
            EXPECT_EQ(
                selectOne(conn.get(), "SELECT coalesce(obj_description('lit_t'::regclass, 'pg_class'), '')"),
                text)
                << setting;
        }
    }
    // NUL cannot be stored in a text: it is dropped.
    EXPECT_EQ(selectOne(conn.get(),
                        "SELECT " + sqlStringLiteral(std::string("a\0b", 3), TDatabaseType::dbPostgreSQL)),
              "ab");
}

} // namespace
} // namespace qav::structure
