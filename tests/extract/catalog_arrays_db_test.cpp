// Names quoted on the client read as the server quotes them: every keyword of the server and
// names that test each rule of its quoting.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "access/connection.h"
#include "extract/catalog_arrays.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

TEST(CatalogArraysDbTest, NamesAreQuotedAsTheServerQuotesThem) {
    test::TestDatabase db;
    access::Connection server(db.conninfo());
    access::PgResultPtr words = server.execute("select word from pg_catalog.pg_get_keywords()");
    std::vector<std::string> names = {"ma_kh",  "_x1", "1a",    "Ma",   "mã",      "a b", "a$b",
                                      "a\"b\"", "",    "order", "name", "user_id", "\x01"};
    for (int i = 0; i < PQntuples(words.get()); ++i)
        names.emplace_back(PQgetvalue(words.get(), i, 0));
    ASSERT_GT(names.size(), 400U);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        access::PgResultPtr r = server.executeParams("select pg_catalog.quote_ident($1)", {name});
        EXPECT_EQ(extract::serverQuotedName(name), PQgetvalue(r.get(), 0, 0));
    }
}

} // namespace
