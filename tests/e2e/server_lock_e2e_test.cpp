// The installer program end to end on the question of which server and which installer: it
// works only on the server of its own installation folder and port, and only one installer
// runs at a time. The cases after the first install share its server and run in order.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "installer/install_settings.h"
#include "installer/install_window.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/pg_cluster.h"

namespace qav::e2e {
namespace {

namespace fs = std::filesystem;
using installer::ExitCodeOf;
using installer::TInstallEnd;

const std::string kAnotherInstall = "Đang có một chương trình cài đặt khác chạy.";
const std::string kDone = "Đã thực hiện xong!";

std::string serviceName() {
    return installer::DefaultInstallSettings().serviceName;
}

/// Temporary copies of the payload left in @p folder.
std::vector<std::string> payloadCopies(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().starts_with("QAV12D"))
            names.push_back(item.path().filename().string());
    return names;
}

/// Holds the installers' lock file of a temporary folder, as a running installer does.
class LockHolder {
public:
    explicit LockHolder(const fs::path& tempFolder)
        : m_fd(::open((tempFolder / "QAV12Setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~LockHolder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool lock() const { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};

TEST(OneInstallerAtATime, ASecondInstallerEndsAtOnceWithItsOwnCode) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    const LockHolder other(ws.tempDir());
    ASSERT_TRUE(other.lock());
    const RunResult r = ws.runSetup();
    EXPECT_FALSE(r.timedOut) << r.describe();
    EXPECT_EQ(r.exitCode, ExitCodeOf(TInstallEnd::ieInstallerBusy)) << r.describe();
    EXPECT_EQ(r.exitCode, 24);
    EXPECT_TRUE(r.hasLine(kAnotherInstall)) << r.describe();
    EXPECT_TRUE(r.hasLine("[Thông báo] " + kAnotherInstall)) << r.describe();
    EXPECT_FALSE(r.mentions(kDone));
    // Nothing was touched: no payload copy, no files, no service.
    EXPECT_TRUE(payloadCopies(ws.tempDir()).empty());
    EXPECT_FALSE(fs::exists(ws.installDir() / "chuan12.ZIP"));
    EXPECT_FALSE(ws.serviceRegistered());
}

// ---------------------------------------------------------------------------------------------
// One installation, used by the cases below in order.

std::unique_ptr<Workspace> g_install;

class InstalledServer : public ::testing::Test {
protected:
    static Workspace& ws() { return *g_install; }
    void SetUp() override {
        if (!g_install) GTEST_SKIP() << "the first install did not succeed";
    }
};

TEST(FirstInstall, Succeeds) {
    auto ws = std::make_unique<Workspace>(QAV_SETUP_EXE);
    ws->port = test::freeTcpPort();
    const RunResult r = ws->runSetup();
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    ASSERT_TRUE(serverAnswers(ws->port));
    g_install = std::move(ws);
}

TEST_F(InstalledServer, AnotherPortOrFolderEndsTheRunBeforeAnythingChanges) {
    const fs::path otherDir = ws().root() / "Thư mục khác";
    const int otherPort = test::freeTcpPort();
    struct Case {
        const char* what;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases{
        {"another port", {"--port", std::to_string(otherPort)}},
        {"another folder", {"--dir", otherDir.string()}},
    };
    const std::string dataDir = (ws().installDir() / "data").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // chuan is rebuilt by every run that goes on: a table of its own shows that it was not.
            const Db chuan(ws().port, "chuan");
            chuan.exec("CREATE TABLE IF NOT EXISTS public.kept_by_a_refused_run(id int)");
        }
        const auto before = [&] {
            const Db qav(ws().port, "qav");
            return digest(qav, userColumns(qav));
        }();
        const RunResult r = ws().runSetup(c.options);
        EXPECT_FALSE(r.timedOut) << r.describe();
        EXPECT_EQ(r.exitCode, ExitCodeOf(TInstallEnd::ieWrongServer)) << r.describe();
        EXPECT_EQ(r.exitCode, 23);
        // The message names the service, its data folder and its port.
        EXPECT_TRUE(r.mentions("[Thông báo] Service " + serviceName() + " ")) << r.describe();
        EXPECT_TRUE(r.mentions("thư mục dữ liệu: " + dataDir + ", cổng: " + std::to_string(ws().port)))
            << r.describe();
        EXPECT_FALSE(r.mentions(kDone));

        EXPECT_EQ(ws().serviceState(), "Started");
        EXPECT_FALSE(fs::exists(otherDir));
        EXPECT_TRUE(payloadCopies(ws().tempDir()).empty());
        const Db chuan(ws().port, "chuan");
        EXPECT_EQ(chuan.scalar("SELECT count(*) FROM pg_tables WHERE tablename = 'kept_by_a_refused_run'"),
                  "1");
        const Db qav(ws().port, "qav");
        EXPECT_EQ(digest(qav, userColumns(qav)), before);
    }
}

TEST_F(InstalledServer, ACopyLeftByAnotherInstallerDoesNotStopTheRun) {
    // What another installer's payload copy looks like to this one, kept in place: a name in use
    // that cannot be removed.
    const fs::path taken = ws().tempDir() / "QAV12D.ZIP";
    fs::create_directories(taken);
    std::ofstream(taken / "in-use") << "x";
    // A file of the payload that only this run's extraction brings back.
    const fs::path appExe = ws().installDir() / "qav12d";
    ASSERT_TRUE(fs::remove(appExe));
    const RunResult r = ws().runSetup();
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_TRUE(r.mentions(kDone)) << r.describe();
    EXPECT_FALSE(r.mentions("Lỗi file")) << r.describe();
    EXPECT_TRUE(fs::exists(appExe)) << r.describe();
    EXPECT_EQ(payloadCopies(ws().tempDir()), std::vector<std::string>{"QAV12D.ZIP"});
    EXPECT_TRUE(fs::exists(taken / "in-use"));
    fs::remove_all(taken);
}

} // namespace

/// Stops the shared installation's server at the end, whatever happened.
class InstallationCleanup : public ::testing::Environment {
public:
    void TearDown() override { g_install.reset(); }
};

} // namespace qav::e2e

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qav::e2e::InstallationCleanup);
    return RUN_ALL_TESTS();
}
