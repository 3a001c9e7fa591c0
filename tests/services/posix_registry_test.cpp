// The POSIX service registry without a server: records, validation, and states read from a
// data folder.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/svc/run_program.h"
#include "platform/posix/svc/pg_service.h"
#include "platform/posix/svc/posix_service_control.h"
#include "platform/posix/svc/service_registry.h"
#include "services/svc_utils.h"

namespace qav::platform {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the XXXXXX in the buffer in place, giving a unique folder; the destructor
// routes errors into ec so it can never throw.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "qav-svc-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Joins with a plain slash, so the strings compare equal to the paths the registry hands back.
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// The options start with a blank, which the list test checks is kept; the account is qavpg only
// when the effective user is root, and empty otherwise.
ServiceRecord record(const std::string& name, const std::string& dataDir) {
    return {name, dataDir, "/usr/bin/true", " -p 5433", geteuid() == 0 ? "qavpg" : ""};
}

TEST(PosixServiceRegistry, RefusesRecordsThatCouldInjectIntoTheServerCommand) {
    struct Case {
        const char* what;
        ServiceRecord r;
    };
    // Each case spoils one field: a name that is empty or has a folder part, a relative path, or a
    // data folder or options carrying shell characters, quotes or a newline.
    const Case cases[] = {
        {"name with a folder", {"../x", "/d", "/p", "", ""}},
        {"empty name", {"", "/d", "/p", "", ""}},
        {"relative data folder", {"s", "data", "/p", "", ""}},
        {"data folder with $", {"s", "/d/$(id)", "/p", "", ""}},
        {"data folder with a quote", {"s", "/d\"x", "/p", "", ""}},
        {"relative pg_ctl", {"s", "/d", "pg_ctl", "", ""}},
        {"options with ;", {"s", "/d", "/p", "-p 5433; rm -rf /", ""}},
        {"options with a quote", {"s", "/d", "/p", "-c x='y'", ""}},
        {"options with a newline", {"s", "/d", "/p", "-p 1\naccount=root", ""}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(validateRecord(c.r), std::invalid_argument) << c.what;
    // Non-ASCII letters and spaces in the data folder, and commas, dots, colons and equals signs
    // in the options, must still pass.
    EXPECT_NO_THROW(validateRecord({"postgresql-x64-17", "/opt/Cài đặt QAV/data", "/opt/pg/bin/pg_ctl",
                                    " -p 5433 -c listen_addresses=127.0.0.1,::1", "qavpg"}));
}

TEST(PosixServiceRegistry, RecordsAreAddedListedFoundAndRemoved) {
    TempDir dir;
    ServiceRegistry registry(dir / "reg");
    // A registry folder that does not exist yet lists as empty instead of throwing.
    EXPECT_TRUE(registry.list().empty()); // no folder yet
    registry.add(record("b-svc", dir / "b"));
    registry.add(record("a-svc", dir / "a"));
    // A duplicate name is refused even though its data folder differs.
    EXPECT_THROW(registry.add(record("a-svc", dir / "other")), std::runtime_error);
    // A hand-written record with a relative datadir: list() must skip it and report it instead of
    // failing.
    std::ofstream(dir / "reg/broken.service") << "name=broken\ndatadir=relative\n";

    std::vector<std::string> problems;
    const auto all = registry.list(&problems);
    ASSERT_EQ(all.size(), 2u);
    // Records come back in name order, a-svc first, although b-svc was added first.
    EXPECT_EQ(all[0].name, "a-svc");
    EXPECT_EQ(all[0].options, " -p 5433"); // leading blank kept
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(registry.find("b-svc")->dataDir, dir / "b");
    // Registry lookups are case-sensitive and refuse names with folder parts, unlike the facade's
    // lookups further down, which ignore case.
    EXPECT_FALSE(registry.find("B-SVC").has_value());
    EXPECT_FALSE(registry.find("../reg/a-svc").has_value());
    // find on an invalid record throws, whereas list only reports it.
    EXPECT_THROW(registry.find("broken"), std::runtime_error);
    EXPECT_TRUE(registry.remove("a-svc"));
    EXPECT_FALSE(registry.remove("a-svc"));
}

TEST(PosixServiceRegistry, FacadeSeesRegisteredServicesAndTheirState) {
    TempDir dir;
    auto control = std::make_shared<PosixServiceControl>(dir / "reg");
    const auto svc = services::TSvcUtils::New(control);
    EXPECT_FALSE(svc->ServiceExists("postgresql-x64-17"));

    fs::create_directories(dir / "data");
    control->registry().add(record("postgresql-x64-17", dir / "data"));
    // The facade still holds the snapshot taken by New, so the new record shows up only after
    // RebuildServicesList.
    EXPECT_FALSE(svc->ServiceExists("postgresql-x64-17"));
    svc->RebuildServicesList();
    ASSERT_TRUE(svc->ServiceExists("POSTGRESQL-X64-17"));
    const auto pg = svc->GetServiceByName("postgresql-x64-17");
    EXPECT_TRUE(pg->IsStopped());
    // The binary path is a pg_ctl start command with the data folder quoted and the options,
    // leading blank included, quoted after -o.
    EXPECT_NE(pg->GetBinaryPath().find("start -w -D \"" + (dir / "data") + "\" -o \" -p 5433\""),
              std::string::npos);

    // A postmaster.pid left behind by a crash names a process that is no postgres: stopped.
    std::ofstream(dir / "data/postmaster.pid") << getpid() << "\n"
                                               << (dir / "data") << "\n1\n5433\n/tmp\n*\n1 2\nready\n";
    // getpid() is the test runner itself, which is alive, so this checks that a live pid alone is
    // not read as a running server.
    EXPECT_EQ(pgServerState(control->registry().find("postgresql-x64-17").value()), PgServerState::Stopped);

    // Stopping a stopped service is refused, and installing through the POSIX control raises a
    // ServiceError.
    EXPECT_THROW(pg->ServiceStop(false), services::ServiceError);
    EXPECT_THROW(svc->InstallService("x", "x", 0x10, 3, 1, "x", "", 0, "", "", ""), services::ServiceError);
    EXPECT_TRUE(svc->UninstallService("postgresql-x64-17"));
    svc->RebuildServicesList();
    EXPECT_FALSE(svc->ServiceExists("postgresql-x64-17"));
}

} // namespace
} // namespace qav::platform

// Sets the three password variables in this process, runs env as a child, and unsets them before
// checking; the output must still contain PATH, so the environment is passed on, but none of the
// values.
TEST(RunProgram, ChildrenDoNotInheritThePasswords) {
    const char* const names[] = {"QAV_DB_PASSWORD", "QAV_PAYLOAD_PASSWORD", "QAV_ARCHIVE_PASSWORD"};
    for (const char* name : names)
        ::setenv(name, "secret-value", 1);
    const qav::platform::ProgramResult r = qav::platform::runProgram({"/usr/bin/env"});
    for (const char* name : names)
        ::unsetenv(name);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("PATH="), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("secret-value"), std::string::npos) << r.output;
}
