#pragma once
// A fresh database on the shared test cluster for one test; dropped when the object goes.

#include <string>
#include <vector>

#include "tests/support/pg_cluster.h"

namespace qav::test {

/// The cluster started by the ctest fixture (state folder from QAV_TEST_PG_STATE).
const ClusterInfo& testCluster();

/// A number of this test process that parallel test processes do not share (for unique names).
unsigned processTag();

class TestDatabase {
public:
    /// Creates an empty database (from template0, UTF8) named after the running test.
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return m_name; }
    /// libpq conninfo of this database (holds the generated test password).
    std::string conninfo() const { return testCluster().conninfo(m_name); }
    /// Runs SQL text (one or more statements) as the superuser; throws with the server message.
    void exec(const std::string& sql) const;
    /// First column of the first row of a query, empty when there is none.
    std::string scalar(const std::string& sql) const;
    /// Every row of a query, each value as text (empty for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) const;

private:
    std::string m_name;
};

/// Runs SQL text on database @p dbname of the test cluster; throws with the server message.
void execOn(const std::string& dbname, const std::string& sql);

} // namespace qav::test
