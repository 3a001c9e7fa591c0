// qav-schema extract as a program: exit codes, what goes to stdout and what to stderr.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_captured.h"
#include "tests/support/test_database.h"

#ifndef QAV_SCHEMA_BIN
#error "QAV_SCHEMA_BIN must name the qav-schema program"
#endif

namespace {

// exitCode starts at -1, so a run that never set it cannot pass as a success.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Runs qav-schema with @p args; @p env entries ("NAME=value") replace the environment.
Outcome runSchema(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{QAV_SCHEMA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> vars = env;
    vars.emplace_back("HOME=/nonexistent"); // no password file of the caller's
    const auto run = qav::test::runCaptured(argv, vars);
    // Windows text-mode output ends lines with CR LF.
    return {run.exitCode, qav::test::withLfLineEnds(run.out), qav::test::withLfLineEnds(run.err)};
}

// Leaves the password out, so it can only come from the environment each test passes.
std::string conninfoWithoutPassword(const std::string& dbname) {
    const auto& c = qav::test::testCluster();
    return "host=" + c.host + " port=" + std::to_string(c.port) + " user=" + c.user + " dbname=" + dbname;
}

// Counts newline characters, so "one line" means text containing exactly one '\n'.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Each case must exit with 2, write nothing to stdout, write a single line to stderr that contains
// the expected text, and never echo the wrong password.
TEST(QavSchemaExtract, ConnectFailuresGiveOneLineOnStderrAndExitTwo) {
    qav::test::TestDatabase db;
    const std::string password = qav::test::testCluster().password;
    struct Case {
        const char* what;
        std::string conninfo;
        std::vector<std::string> env;
        const char* expected;
    };
    const Case cases[] = {
        {"wrong password",
         conninfoWithoutPassword(db.name()),
         {"PGPASSWORD=Wrong-Pass-123"},
         "password authentication failed"},
        {"missing database",
         conninfoWithoutPassword("no_such_db_qav"),
         {"PGPASSWORD=" + password},
         "does not exist"},
        {"unreachable server", "host=127.0.0.1 port=1 user=x dbname=x connect_timeout=5", {}, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        const Outcome r = runSchema({"extract", "--db", c.conninfo}, c.env);
        EXPECT_EQ(r.exitCode, 2) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(lineCount(r.err), 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("Wrong-Pass-123"), std::string::npos) << c.what;
    }
}

TEST(QavSchemaExtract, ReadsWithThePasswordFromTheEnvironment) {
    qav::test::TestDatabase db;
    db.exec("create table public.t (id integer primary key, ten varchar(40))");
    const std::vector<std::string> env{"PGPASSWORD=" + qav::test::testCluster().password};

    const Outcome text = runSchema({"extract", "--db", conninfoWithoutPassword(db.name())}, env);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // The leading newline requires the table line to begin a line somewhere after the first line
    // of output.
    EXPECT_NE(text.out.find("\ntable\tpublic.t\tCREATE TABLE "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n  column\tten\t"), std::string::npos) << text.out;

    const Outcome json = runSchema(
        {"extract", "--db", conninfoWithoutPassword(db.name()), "--kinds", "all", "--format=json"}, env);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // rfind with position 0 tests only whether the output begins with the text, so the JSON
    // document must open with its objects array.
    EXPECT_EQ(json.out.rfind("{\"objects\":[", 0), 0U) << json.out;
    EXPECT_NE(json.out.find("{\"kind\":\"table\",\"key\":\"public.t\""), std::string::npos) << json.out;
}

TEST(QavSchemaExtract, BadArgumentsShowTheUsageAndExitTwo) {
    // No arguments, a command without --db, a --kinds value without --db, a format the program
    // refuses and an unknown command.
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"extract"},
                                                                  {"extract", "--kinds", "some"},
                                                                  {"extract", "--db", "x", "--format", "xml"},
                                                                  {"frob"}}) {
        const Outcome r = runSchema(args, {});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // Bad arguments also exit with 2 and an empty stdout, but stderr shows the usage instead
        // of a connect error.
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}
