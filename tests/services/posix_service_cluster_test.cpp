// A real PostgreSQL 17 cluster registered, started and stopped through the service facade over
// the POSIX registry, as the installer does it.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/svc/posix_service_control.h"
#include "platform/posix/svc/run_program.h"
#include "platform/posix/svc/service_account.h"
#include "services/svc_utils.h"
#include "tests/support/pg_cluster.h"

#ifndef QAV_PG_BIN
#error "QAV_PG_BIN must name the PostgreSQL 17 bin folder"
#endif

namespace qav::platform {
namespace {

namespace fs = std::filesystem;

// QAV_PG_BIN is fixed at build time; when the account name is empty no ids are looked up and
// initdb runs as the current user.
TEST(PosixServiceCluster, RegisterStartStopThroughTheFacade) {
    const std::string bin = QAV_PG_BIN;
    const std::string account = ensureServiceAccount();
    std::string root = (fs::temp_directory_path() / "qav-svc-pg-XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    // The destructor removes the temporary root when the test ends, including when an ASSERT
    // returns early.
    struct Cleanup {
        std::string root;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleanup{root};
    // The root is handed to the account before initdb runs with that account's ids, so the data
    // folder can be created under it.
    giveToAccount(root, account);
    const auto ids = account.empty() ? std::nullopt : lookupAccount(account);
    const std::string data = root + "/data";
    const ProgramResult init = runProgram({bin + "/initdb", "-D", data, "-U", "postgres", "-A", "trust",
                                           "--no-sync", "--no-instructions", "-E", "UTF8"},
                                          ids ? &*ids : nullptr);
    ASSERT_EQ(init.exitCode, 0) << init.output;

    auto control = std::make_shared<PosixServiceControl>(root + "/registry");
    const int port = test::freeTcpPort();
    // Options bind to loopback on a free port and put the Unix socket in the temporary root, so
    // this cluster does not clash with any server already on the machine.
    control->registry().add(
        {"qav-test-pg", data, bin + "/pg_ctl",
         " -p " + std::to_string(port) + " -c listen_addresses=127.0.0.1 -c unix_socket_directories=" + root,
         account});
    const auto svc = services::TSvcUtils::New(control);
    ASSERT_TRUE(svc->ServiceExists("qav-test-pg"));
    auto pg = svc->GetServiceByName("qav-test-pg");
    ASSERT_TRUE(pg->IsStopped());

    pg->ServiceStart(true);
    EXPECT_TRUE(pg->IsStarted());
    svc->RebuildServicesList();
    // A fresh snapshot must report running too, not only the entry whose start just completed.
    pg = svc->GetServiceByName("qav-test-pg");
    EXPECT_TRUE(pg->IsStarted());
    EXPECT_THROW(pg->ServiceStart(false), services::ServiceError); // already running
    // Starting must have created server.log in the data folder.
    EXPECT_TRUE(fs::exists(data + "/server.log"));

    pg->ServiceStop(true);
    EXPECT_TRUE(pg->IsStopped());
    EXPECT_TRUE(svc->UninstallService("qav-test-pg"));
}

} // namespace
} // namespace qav::platform
