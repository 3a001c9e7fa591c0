/*
 * Gives each test its own database on the shared test cluster: the constructor creates it through
 * the postgres database, the destructor force-drops it, and every query opens its own libpq
 * connection, runs the SQL and closes it. Cluster settings are read once per process from the
 * state folder named by QAV_TEST_PG_STATE. A failed statement throws with the server message and
 * the SQL text.
 */
#include "tests/support/test_database.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <chrono>
#include <random>
#include <stdexcept>

namespace qav::test {
namespace {

// These deleters release connections and results on every path, including thrown errors.
struct ConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClearer {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

Conn connect(const std::string& dbname) {
    Conn c(PQconnectdb(testCluster().conninfo(dbname).c_str()));
    if (!c || PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error("test cluster: " +
                                 std::string(c ? PQerrorMessage(c.get()) : "out of memory"));
    // UTF8 on the client side makes returned texts independent of the client's locale.
    PQsetClientEncoding(c.get(), "UTF8");
    return c;
}

Result run(PGconn* c, const std::string& sql) {
    Result r(PQexec(c, sql.c_str()));
    const auto st = PQresultStatus(r.get());
    // COMMAND_OK covers statements without rows and TUPLES_OK covers queries; any other status
    // throws.
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error("test SQL failed: " + std::string(PQerrorMessage(c)) + "\n" + sql);
    return r;
}

// For example, TestCluster.ServesAFreshDatabasePerTest gives
// t_testcluster_servesafreshdatabasepertest (41 characters), cut to 40 and followed by
// _tag_counter. The name is spliced into SQL unquoted, hence lower case and underscores only.
std::string databaseNameForCurrentTest() {
    std::string base = "t";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        base += std::string("_") + info->test_suite_name() + "_" + info->name();
    std::string name;
    for (char ch : base) {
        const auto c = static_cast<unsigned char>(ch);
        name += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
    }
    if (name.size() > 40) name.resize(40);
    // The counter separates databases of one process; processTag separates processes sharing the
    // cluster.
    static std::atomic<int> counter{0};
    return name + "_" + std::to_string(processTag()) + "_" + std::to_string(counter++);
}

} // namespace

// The random device mixed with the clock, so that a weak random device of some runtime still
// tells processes apart.
unsigned processTag() {
    // Computed once per process, then reused for every database name.
    static const unsigned tag = [] {
        std::random_device rd;
        const auto now =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seq{rd(), rd(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
        unsigned out = 0;
        // generate fills exactly one unsigned value from the four seeds.
        seq.generate(&out, &out + 1);
        return out;
    }();
    return tag;
}

const ClusterInfo& testCluster() {
    static const ClusterInfo info = [] {
        const char* state = std::getenv("QAV_TEST_PG_STATE");
        // A throwing initializer leaves the static uninitialised, so each later call tries again
        // and throws again.
        if (!state || !*state)
            throw std::runtime_error("QAV_TEST_PG_STATE is not set: run database tests through ctest");
        return readCluster(state);
    }();
    return info;
}

TestDatabase::TestDatabase() : m_name(databaseNameForCurrentTest()) {
    // template0 gives an untouched, empty database and allows choosing the UTF8 encoding.
    execOn("postgres", "CREATE DATABASE " + m_name + " TEMPLATE template0 ENCODING 'UTF8'");
}

TestDatabase::~TestDatabase() {
    try {
        // FORCE ends sessions still connected. Destructors must not throw, so a failed drop is
        // reported as a test failure instead.
        execOn("postgres", "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

void TestDatabase::exec(const std::string& sql) const {
    execOn(m_name, sql);
}

std::string TestDatabase::scalar(const std::string& sql) const {
    auto c = connect(m_name);
    auto r = run(c.get(), sql);
    // No row or no column gives an empty string, just as an SQL NULL or an empty text does.
    if (PQntuples(r.get()) == 0 || PQnfields(r.get()) == 0) return {};
    return PQgetvalue(r.get(), 0, 0);
}

std::vector<std::vector<std::string>> TestDatabase::rows(const std::string& sql) const {
    auto c = connect(m_name);
    auto r = run(c.get(), sql);
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < PQnfields(r.get()); ++j)
            row.emplace_back(PQgetvalue(r.get(), i, j));
        out.push_back(std::move(row));
    }
    return out;
}

void execOn(const std::string& dbname, const std::string& sql) {
    // Each call uses a fresh connection, so no session state carries over between statements.
    auto c = connect(dbname);
    run(c.get(), sql);
}

} // namespace qav::test
