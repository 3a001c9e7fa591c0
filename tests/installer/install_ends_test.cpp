// How a run ends when the office's machine is not as the lab's: a folder that cannot take the
// installation, a full disk, a schema that does not build, data kept from an earlier
// installation, a superuser password that the kept data does not take. None of them may end as
// "done", and the folder checks come before anything is copied.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "installer/folders.h"
#include "tests/installer/install_fakes.h"

namespace qav::installer::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::uint64_t kMegabyte = 1024 * 1024;

/// Nothing was copied, started or asked of a server.
void expectNothingDone(Rig& rig) {
    EXPECT_FALSE(fs::exists(Utf8Path(rig.installDir() + rig.settings.names.initdb)));
    EXPECT_THAT(rig.shell.newFiles, IsEmpty());
    EXPECT_THAT(rig.commands.commands, IsEmpty());
    EXPECT_THAT(rig.database.calls, IsEmpty());
    EXPECT_THAT(rig.processes.killed, IsEmpty());
}

TEST(InstallEnds, AFolderThatCannotTakeTheInstallationEndsTheRunBeforeAnythingIsCopied) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> arrange;
        TInstallEnd end;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no such drive", [](Rig& rig) { rig.shell.driveProblem = "Không có ổ đĩa D: trên máy này."; },
         TInstallEnd::ieFolderUnusable, "Không có ổ đĩa D: trên máy này."},
        {"a file where the folder should be",
         [](Rig& rig) {
             std::ofstream(Utf8Path(NormalizeFolder(rig.settings.installDir)
                                        .substr(0, NormalizeFolder(rig.settings.installDir).size() - 1)))
                 << "x";
         },
         TInstallEnd::ieFolderUnusable, "Không tạo được thư mục cài đặt"},
        {"too little room for the files",
         [](Rig& rig) {
             rig.shell.freeBytes = [&rig](const std::string& folder) -> std::optional<std::uint64_t> {
                 return folder == rig.installDir() ? 20 * kMegabyte : 1ull << 40;
             };
         },
         TInstallEnd::ieDiskFull, "còn trống 20 MB"},
        {"too little room for the copy of the payload",
         [](Rig& rig) {
             rig.shell.freeBytes = [&rig](const std::string& folder) -> std::optional<std::uint64_t> {
                 return folder == rig.shell.GetTempFolder() ? 0 : 1ull << 40;
             };
         },
         TInstallEnd::ieDiskFull, "thư mục tạm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        c.arrange(rig);
        EXPECT_EQ(rig.run(), c.end);
        const std::string last = rig.recorder.events.back();
        EXPECT_THAT(last, HasSubstr(c.message));
        EXPECT_TRUE(last.starts_with("msg: ")) << last;
        EXPECT_THAT(rig.recorder.memo(), Contains(last.substr(5)));
        expectNothingDone(rig);
    }
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieFolderUnusable), 27);
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieDiskFull), 28);

    // The room asked for covers the payload's files and the databases, in megabytes.
    Rig rig;
    rig.shell.freeBytes = [](const std::string&) -> std::optional<std::uint64_t> { return 20 * kMegabyte; };
    EXPECT_EQ(rig.run(), TInstallEnd::ieDiskFull);
    EXPECT_THAT(rig.recorder.events.back(), HasSubstr("cần khoảng 257 MB, còn trống 20 MB"));
}

// PostgreSQL for Windows cannot take a folder with Vietnamese letters: the Windows cluster says
// so before anything is copied.
TEST(InstallEnds, AFolderTheClusterCannotTakeIsRefusedBeforeAnythingIsCopied) {
    Rig rig; // its install folder has Vietnamese letters
    TWin32ClusterSetup windows(rig.commands);
    struct WindowsRules : FakeCluster {
        TWin32ClusterSetup* rules = nullptr;
        std::string FolderRefusal(const std::string& folder) override { return rules->FolderRefusal(folder); }
    } cluster;
    cluster.rules = &windows;
    TInstallerInterfaces interfaces = rig.interfaces();
    interfaces.cluster = &cluster;
    const TInstallEnd end = runInstaller(rig.settings, interfaces);
    DisableFileLog();
    EXPECT_EQ(end, TInstallEnd::ieFolderRefused);
    EXPECT_THAT(rig.recorder.events.back(), HasSubstr("chỉ được dùng chữ không dấu"));
    expectNothingDone(rig);
    EXPECT_EQ(windows.FolderRefusal("C:\\QAV 12\\"), "");
}

// Most laptops have no drive D:: the window then proposes the system drive; a folder the user
// chose stays as it is.
TEST(InstallEnds, TheDefaultFolderMovesToCWhenDriveDIsNoFixedDisk) {
    struct Case {
        std::string folder;
        std::string driveProblem;
        std::string proposed;
    };
    const std::vector<Case> cases = {
        {"D:\\QAV12", "Không có ổ đĩa D:", "C:\\QAV12"},
        {"D:\\QAV12", "", "D:\\QAV12"},
        {"E:\\Ke toan", "Không có ổ đĩa E:", "E:\\Ke toan"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.shell.driveProblem = c.driveProblem;
        TInstallSettings settings;
        settings.installDir = c.folder;
        ProposeInstallFolder(settings, rig.shell);
        EXPECT_EQ(settings.installDir, c.proposed) << c.folder << " " << c.driveProblem;
    }
}

TEST(InstallEnds, APayloadCopyThatFailsEndsTheRunAndNamesAFullDisk) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "the disk filled up" : "the copy failed");
        Rig rig;
        rig.services.set(rig.serviceName, services::svc::kStateRunning);
        rig.database.qavCount = 1;
        bool written = false;
        rig.shell.onWrite = [&written](const std::string&) {
            written = true;
            throw std::runtime_error("Cannot write QAV12D.ZIP: No space left on device");
        };
        // Room when the run starts; none once the copy was tried.
        rig.shell.freeBytes = [&written, full](const std::string&) -> std::optional<std::uint64_t> {
            return written && full ? std::uint64_t{0} : std::uint64_t{1} << 40;
        };
        const TInstallEnd end = rig.run();
        EXPECT_EQ(end, full ? TInstallEnd::ieDiskFull : TInstallEnd::iePayloadCopyMissing);
        EXPECT_THAT(rig.recorder.events.back(), HasSubstr(full ? "đã đầy" : "Lỗi file "));
        EXPECT_THAT(rig.recorder.events.back(), HasSubstr("Chưa cài đặt file nào."));
        EXPECT_THAT(rig.recorder.events, Not(Contains("msg: Đã thực hiện xong!")));
        // Neither chuan nor qav was touched.
        EXPECT_THAT(rig.database.calls, IsEmpty());
        EXPECT_THAT(rig.logText(), HasSubstr("No space left on device"));
    }
}

// A chuan built in part would make the upgrade drop from qav whatever chuan lacks.
TEST(InstallEnds, FailedSchemaStatementsEndTheRunWithQavKeptAsItWas) {
    Rig rig;
    rig.services.set(rig.serviceName, services::svc::kStateRunning);
    rig.database.qavCount = 1;
    rig.database.failedChuanStatements = 46;
    EXPECT_EQ(rig.run(), TInstallEnd::ieSchemaBuildFailed);
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieSchemaBuildFailed), 29);
    const std::string last = rig.recorder.events.back();
    EXPECT_THAT(last, HasSubstr("Có 46 lệnh lỗi"));
    EXPECT_THAT(last, HasSubstr("Database qav được giữ nguyên"));
    EXPECT_THAT(last, HasSubstr("Xem chi tiết trong file log: "));
    EXPECT_THAT(rig.database.calls, Not(Contains("BackupQav")));
    EXPECT_THAT(rig.database.calls, Not(Contains("ExecuteKhac")));

    // A new qav whose tables did not all build is no "done" either.
    Rig fresh;
    fresh.services.set(fresh.serviceName, services::svc::kStateRunning);
    fresh.database.failedQavStatements = 2;
    EXPECT_EQ(fresh.run(), TInstallEnd::ieSchemaBuildFailed);
    EXPECT_THAT(fresh.recorder.events.back(), HasSubstr("Có 2 lệnh lỗi"));
}

/// A data folder holding a cluster whose PG_VERSION says `version`.
void keepCluster(Rig& rig, const std::string& version) {
    const fs::path data = Utf8Path(rig.installDir() + "data");
    fs::create_directories(data / "global");
    std::ofstream(data / "PG_VERSION") << version << "\n";
    std::ofstream(data / "global" / "pg_control") << "control";
    std::ofstream(data / "kept-rows") << "the customer's books";
}

TEST(InstallEnds, AKeptClusterIsRegisteredAgainWithoutInitdb) {
    Rig rig;
    rig.database.qavCount = 1;
    keepCluster(rig, "17");
    EXPECT_EQ(rig.run(), TInstallEnd::ieDone);
    const std::string data = rig.installDir() + "data";
    EXPECT_THAT(rig.commands.commands, Not(Contains("initdb " + data)));
    EXPECT_THAT(rig.commands.commands, Contains("register postgresql-x64-17 5433"));
    EXPECT_THAT(rig.recorder.memo(),
                Contains("Đã tìm thấy dữ liệu cũ trong " + data + ", đăng ký lại service PostgreSQL..."));
    EXPECT_THAT(rig.recorder.memo(), Not(Contains("Bắt đầu khởi tạo PostgreSQL...")));
    EXPECT_TRUE(fs::exists(Utf8Path(data) / "kept-rows"));
    EXPECT_FALSE(fs::exists(Utf8Path(rig.installDir() + "p.txt")));
    // qav was found on it and upgraded, not made anew.
    EXPECT_THAT(rig.database.calls, Contains("ExecuteKhac"));
    EXPECT_THAT(rig.database.calls, Not(Contains("CreateQav")));
}

TEST(InstallEnds, AKeptClusterOfAnotherMajorVersionIsRefusedWithNothingChanged) {
    Rig rig;
    keepCluster(rig, "16");
    EXPECT_EQ(rig.run(), TInstallEnd::ieKeptClusterRefused);
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieKeptClusterRefused), 30);
    EXPECT_THAT(rig.recorder.events.back(), HasSubstr("PostgreSQL 16"));
    EXPECT_TRUE(fs::exists(Utf8Path(rig.installDir() + "data") / "kept-rows"));
    expectNothingDone(rig);
}

TEST(InstallEnds, ARefusedLoginSaysThePasswordMayDifferAndChangesNothing) {
    Rig rig;
    rig.services.set(rig.serviceName, services::svc::kStateRunning);
    rig.database.serverDataDir = std::nullopt;
    struct RefusingDatabase : FakeDatabase {
        int CountQavDatabases() override {
            throw access::DbError(
                "connection to server failed: FATAL:  password authentication failed for user "
                "\"postgres\"");
        }
    } refusing;
    auto interfaces = rig.interfaces();
    interfaces.database = &refusing;
    const TInstallEnd end = runInstaller(rig.settings, interfaces);
    DisableFileLog();
    EXPECT_EQ(end, TInstallEnd::ieLoginRefused);
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieLoginRefused), 31);
    EXPECT_THAT(rig.recorder.events.back(), HasSubstr("QAV_DB_PASSWORD"));
    EXPECT_THAT(rig.recorder.events.back(), HasSubstr("msg: Máy chủ PostgreSQL từ chối đăng nhập"));
    EXPECT_THAT(refusing.calls, Not(Contains("CreateChuan")));
}

} // namespace
} // namespace qav::installer::test
