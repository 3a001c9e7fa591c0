// The installer program end to end on what must never go wrong around a new cluster: a folder
// name that a shell would run, a relative folder, a failing initdb, a data folder that an
// interrupted run left half made, and passwords reaching the programs it starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/zip_writer.h"
#include "installer/install_settings.h"
#include "installer/install_window.h"
#include "tests/e2e/e2e_expect.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/pg_cluster.h"

namespace qav::e2e {
namespace {

namespace fs = std::filesystem;
using installer::ExitCodeOf;
using installer::TInstallEnd;

const std::string kNotInstalled = "Chưa cài PostgreSQL 17";
const std::string kInitdb = "Bắt đầu khởi tạo PostgreSQL...";
const std::string kRegister = "Tạo Service PostgreSQL...";
const std::string kDone = "Đã thực hiện xong!";

fs::path buildPayloadDir() {
    return QAV_PAYLOAD_BUILD_DIR;
}

// The installer's three passwords, as its environment may set them.
std::map<std::string, std::string> passwordEnvironment() {
    const auto settings = installer::DefaultInstallSettings();
    return {{installer::kDbPasswordEnv, settings.superuserPassword.value()},
            {installer::kPayloadPasswordEnv, settings.payloadPassword.value()},
            {installer::kArchivePasswordEnv, settings.archivePassword.value()}};
}

// The environment of the server's postmaster, whose pid heads postmaster.pid.
std::vector<std::string> serverEnvironment(const fs::path& dataDir) {
    std::ifstream pidFile(dataDir / "postmaster.pid");
    std::string pid;
    std::getline(pidFile, pid);
    const std::string text = readText("/proc/" + pid + "/environ");
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        entries.push_back(text.substr(start, end - start));
    return entries;
}

TEST(InstallFolder, ANameThatAShellWouldRunIsRefusedBeforeAnythingRuns) {
    // A folder that every account may write to, so that a command run as the service account
    // would leave its mark there.
    for (const std::string name : {"p$(touch ../open/pwned)q", "p`touch ../open/pwned`q", "a\\b"}) {
        SCOPED_TRACE(name);
        Workspace ws(QAV_SETUP_EXE);
        ws.port = test::freeTcpPort();
        fs::create_directories(ws.root() / "open");
        fs::permissions(ws.root() / "open", fs::perms::all);
        const fs::path dir = ws.root() / name;
        const RunResult r = ws.runSetup({"--dir", dir.string()});
        expectEnd(r, TInstallEnd::ieFolderRefused);
        EXPECT_TRUE(r.mentions("Thư mục cài đặt không được chứa các ký tự ")) << r.describe();
        EXPECT_FALSE(r.hasLine(kNotInstalled)) << r.describe();
        EXPECT_FALSE(fs::exists(dir));
        EXPECT_FALSE(fs::exists(ws.root() / "open" / "pwned"));
        EXPECT_FALSE(ws.serviceRegistered());
        EXPECT_NE(readText(ws.logFile()).find("Thư mục cài đặt không được chứa"), std::string::npos);
    }
}

TEST(InstallFolder, ARelativeFolderIsTakenFromTheCurrentFolderAndNoChildHoldsAPassword) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    const std::string relative = "Thư mục tương đối";
    const RunResult r = ws.runSetup({"--dir", relative}, passwordEnvironment());
    expectEnd(r, TInstallEnd::ieDone);
    const fs::path dataDir = ws.root() / relative / "data";
    EXPECT_TRUE(fs::exists(dataDir / "PG_VERSION"));
    EXPECT_FALSE(fs::exists(ws.root() / relative / "p.txt"));
    EXPECT_EQ(ws.serviceState(), "Started");
    ASSERT_TRUE(serverAnswers(ws.port));

    const auto environment = serverEnvironment(dataDir);
    ASSERT_FALSE(environment.empty());
    for (const auto& variable : passwordEnvironment()) {
        const std::string& name = variable.first;
        const std::string& value = variable.second;
        EXPECT_TRUE(std::none_of(environment.begin(), environment.end(), [&](const std::string& entry) {
            return entry.starts_with(name + "=") || entry.find(value) != std::string::npos;
        })) << name;
    }
}

TEST(NewCluster, AFailedInitdbEndsTheRunWithItsOutputInTheLog) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    const fs::path zip = ws.root() / "failing-initdb.zip";
    {
        archive::ZipWriterOptions options;
        options.password = installer::DefaultInstallSettings().payloadPassword.value();
        archive::ZipWriter writer(zip, options);
        writer.addBuffer("chuan12.ZIP", readText(buildPayloadDir() / "chuan12.ZIP"), 0755);
        writer.addBuffer("postgreSQL17/bin/initdb", "#!/bin/sh\necho 'initdb: error: ổ đĩa đầy'\nexit 1\n",
                         0755);
        writer.addBuffer("postgreSQL17/bin/pg_ctl", "#!/bin/sh\nexit 1\n", 0755);
        writer.addBuffer("qav12d", "#!/bin/sh\n", 0755);
        writer.close();
    }
    const RunResult r = ws.runSetup({"--payload", zip.string()});
    expectEnd(r, TInstallEnd::ieInitdbFailed);
    EXPECT_TRUE(r.hasLine(kInitdb)) << r.describe();
    EXPECT_TRUE(r.mentions("Khởi tạo PostgreSQL không thành công (initdb trả về mã lỗi 1)")) << r.describe();
    EXPECT_FALSE(r.hasLine(kRegister)) << r.describe();
    EXPECT_FALSE(ws.serviceRegistered());
    EXPECT_FALSE(fs::exists(ws.installDir() / "p.txt"));
    const std::string log = readText(ws.logFile());
    EXPECT_NE(log.find("initdb trả về mã lỗi 1"), std::string::npos) << log;
    EXPECT_NE(log.find("initdb: error: ổ đĩa đầy"), std::string::npos) << log;
}

// The system was reinstalled with the data drive kept: the data folder holds the customer's
// cluster and no service is registered. It is registered again on that cluster, never
// initialised over, and the customer's rows stay.
TEST(NewCluster, DataKeptFromAnEarlierInstallationIsRegisteredAgainWithItsRows) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    expectEnd(ws.runSetup(), TInstallEnd::ieDone);
    {
        Db qav(ws.port, "qav");
        qav.exec("insert into public.tai_khoan(ma_tk, ten_tk) values ('99991', 'Sổ cái giữ lại')");
    }
    ws.removeService();
    ASSERT_FALSE(ws.serviceRegistered());

    const RunResult r = ws.runSetup();
    expectEnd(r, TInstallEnd::ieDone);
    const fs::path data = ws.installDir() / "data";
    EXPECT_TRUE(
        r.hasLine("Đã tìm thấy dữ liệu cũ trong " + data.string() + ", đăng ký lại service PostgreSQL..."))
        << r.describe();
    EXPECT_FALSE(r.hasLine(kInitdb)) << r.describe();
    EXPECT_EQ(ws.serviceState(), "Started");
    Db qav(ws.port, "qav");
    EXPECT_EQ(qav.scalar("select ten_tk from public.tai_khoan where ma_tk = '99991'"), "Sổ cái giữ lại");
}

TEST(NewCluster, AHalfMadeDataFolderIsMovedAsideAndTheClusterMadeAfresh) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    // What killing the installer while initdb ran leaves: files, but no PG_VERSION and no
    // global/pg_control; and a password file of the interrupted run.
    const fs::path data = ws.installDir() / "data";
    fs::create_directories(data / "base" / "1");
    fs::create_directories(data / "global");
    std::ofstream(data / "postgresql.conf") << "# half made\n";
    std::ofstream(ws.installDir() / "p.txt") << "old\r\n";

    const RunResult r = ws.runSetup();
    expectEnd(r, TInstallEnd::ieDone);
    EXPECT_TRUE(fs::exists(data / "PG_VERSION"));
    EXPECT_FALSE(fs::exists(ws.installDir() / "p.txt"));
    EXPECT_EQ(ws.serviceState(), "Started");

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(ws.installDir()))
        if (entry.path().filename().string().starts_with("data_")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readText(aside.front() / "postgresql.conf"), "# half made\n");
    EXPECT_TRUE(r.hasLine("Thư mục dữ liệu " + data.string() + " chưa được khởi tạo xong, đã đổi tên thành " +
                          aside.front().string()))
        << r.describe();
}

} // namespace
} // namespace qav::e2e
