// The installer works only on its own server, one installer at a time, and a failed service
// start leaves its cause in the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "installer/folders.h"
#include "installer/server_check.h"
#include "installer/service_start.h"
#include "tests/installer/install_fakes.h"

namespace qav::installer::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Each case gives a pg_ctl line and the folder and port read from it: -D with or without quotes,
// Windows backslashes kept, and the port from -o written as '-p 5433', '-p7000' among other
// options, or '--port=7001'.
TEST(ServiceCommandLine, DataFolderAndPortAreReadFromPgCtlLines) {
    struct Case {
        const char* line;
        const char* dataDir;
        std::optional<int> port;
    };
    const Case cases[] = {
        // As pg_ctl register leaves it on Windows, and as the POSIX registry shows it.
        {R"("D:\QAV12\postgreSQL17\bin\pg_ctl.exe" runservice -N "postgresql-x64-17" -D "D:\QAV12\data" -w -o " -p 5433")",
         R"(D:\QAV12\data)", 5433},
        {R"("/opt/q/pg_ctl" start -w -D "/opt/Thư mục/data" -o "-p 6543" -l "/opt/Thư mục/data/server.log")",
         "/opt/Thư mục/data", 6543},
        {R"(pg_ctl start -D /srv/pg -o "-p7000 -c fsync=off")", "/srv/pg", 7000},
        {R"(pg_ctl start -D /srv/pg -o "--port=7001")", "/srv/pg", 7001},
        {R"(pg_ctl start -D /srv/pg)", "/srv/pg", std::nullopt},
        {R"(pg_ctl start -D /srv/pg -o "-p x")", "/srv/pg", std::nullopt},
        {"", "", std::nullopt},
    };
    // In the last three cases no -o, or a port that is not a number, gives no port, and an empty
    // line gives an empty folder as well.
    for (const Case& c : cases) {
        // Names the line in any failure, since all cases share one loop.
        SCOPED_TRACE(c.line);
        const TServiceServer server = ParseServiceCommandLine(c.line);
        EXPECT_EQ(server.dataDir, c.dataDir);
        EXPECT_EQ(server.port, c.port);
    }
}

TEST(ServiceCommandLine, AnotherFolderOrPortIsRefusedWithTheServiceNamed) {
    const std::string ours = "/opt/qav/data";
    // A trailing slash and a '.' segment still match our folder, so the folders are compared as
    // paths, not as raw text.
    EXPECT_EQ(CheckServiceCommandLine("pg", R"(pg_ctl start -D "/opt/qav/data/" -o "-p 5433")", ours, 5433),
              std::nullopt);
    EXPECT_EQ(CheckServiceCommandLine("pg", R"(pg_ctl start -D "/opt/qav/./data")", ours, 5433),
              std::nullopt);
    EXPECT_EQ(CheckServiceCommandLine("pg", "", ours, 5433), std::nullopt); // told later by the server

    // Another folder with our port is refused; the message names the service and gives the folder
    // and port read from the line.
    const auto folder =
        CheckServiceCommandLine("pg", R"(pg_ctl start -D "/srv/other" -o "-p 5433")", ours, 5433);
    ASSERT_TRUE(folder);
    EXPECT_THAT(*folder, HasSubstr("Service pg "));
    EXPECT_THAT(*folder, HasSubstr("thư mục dữ liệu: /srv/other, cổng: 5433"));
    // Here the folder matches but 6000 is expected; the message shows the 5433 found on the line.
    const auto port =
        CheckServiceCommandLine("pg", R"(pg_ctl start -D "/opt/qav/data" -o "-p 5433")", ours, 6000);
    ASSERT_TRUE(port);
    EXPECT_THAT(*port, HasSubstr("thư mục dữ liệu: /opt/qav/data, cổng: 5433"));
}

TEST(UniqueFileName, EachCallGivesAnotherNameWithTheSameExtension) {
    // Two calls in a row must differ, and each name keeps the stem, adds '-' and keeps the
    // extension.
    const std::string a = UniqueFileName("QAV12D.ZIP");
    const std::string b = UniqueFileName("QAV12D.ZIP");
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        EXPECT_TRUE(name.starts_with("QAV12D-")) << name;
        EXPECT_TRUE(name.ends_with(".ZIP")) << name;
    }
    // A name with no extension still gets the '-' after it.
    EXPECT_TRUE(UniqueFileName("lock").starts_with("lock-"));
}

// The run is refused before anything is touched: no extraction, no service start, no database.
void expectNothingChanged(Rig& rig) {
    EXPECT_THAT(rig.database.calls, IsEmpty());
    EXPECT_THAT(rig.commands.commands, IsEmpty());
    EXPECT_EQ(rig.services.starts, 0);
    // The payload archive must not have been extracted into the install folder.
    EXPECT_FALSE(fs::exists(Utf8Path(rig.installDir() + "chuan12.ZIP")));
}

TEST(InstallSequence, AServiceOfAnotherFolderOrPortEndsTheRunWithNothingChanged) {
    struct Case {
        const char* what;
        std::function<std::string(const Rig&)> commandLine;
    };
    const Case cases[] = {
        {"another data folder",
         [](const Rig&) { return std::string(R"(pg_ctl start -w -D "/srv/other/data" -o "-p 5433")"); }},
        {"another port",
         [](const Rig& rig) { return "pg_ctl start -w -D \"" + rig.installDir() + "data\" -o \"-p 6000\""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // The service is stopped and registered with a line naming another folder or port than the
        // installation's.
        rig.services.set(rig.serviceName, services::svc::kStateStopped);
        rig.services.commandLines[rig.serviceName] = c.commandLine(rig);
        // The run ends with ieWrongServer, exit code 23, its last event a message box naming the
        // service, and the log holds the same text.
        EXPECT_EQ(rig.run(), TInstallEnd::ieWrongServer);
        EXPECT_EQ(ExitCodeOf(TInstallEnd::ieWrongServer), 23);
        const auto& last = rig.recorder.events.back();
        EXPECT_TRUE(last.starts_with("msg: Service postgresql-x64-17 ")) << last;
        EXPECT_THAT(rig.logText(), HasSubstr("Service postgresql-x64-17 "));
        expectNothingChanged(rig);
    }
}

TEST(InstallSequence, AnotherServerOnThePortEndsTheRunBeforeAnyDatabaseStep) {
    Rig rig;
    rig.services.set(rig.serviceName, services::svc::kStateRunning);
    // The registration matches, but the server on the port reports another data folder, so it
    // belongs to another installation.
    rig.services.commandLines[rig.serviceName] =
        "pg_ctl start -w -D \"" + rig.installDir() + "data\" -o \"-p 5433\"";
    rig.database.qavCount = 1;
    rig.database.serverDataDir = "/var/lib/postgresql/17/main";
    EXPECT_EQ(rig.run(), TInstallEnd::ieWrongServer);
    EXPECT_THAT(rig.recorder.events.back(), HasSubstr("cổng 5433"));
    EXPECT_THAT(rig.recorder.events.back(), HasSubstr("/var/lib/postgresql/17/main"));
    // No database call is recorded, so the refusal comes before CountQav.
    EXPECT_THAT(rig.database.calls, IsEmpty());

    // The installation's own server goes on as before.
    Rig own;
    own.services.set(own.serviceName, services::svc::kStateRunning);
    // When the server reports the installation's own data folder, the run finishes and reaches
    // CountQav.
    own.database.serverDataDir = own.installDir() + "data";
    EXPECT_EQ(own.run(), TInstallEnd::ieDone);
    EXPECT_THAT(own.database.calls, Contains("CountQav"));
}

TEST(InstallSequence, AnotherInstallerRunningEndsTheRunAtOnce) {
    Rig rig;
    // Another process holds the run lock.
    rig.runLock.heldElsewhere = true;
    rig.services.set(rig.serviceName, services::svc::kStateStopped);
    EXPECT_EQ(rig.run(), TInstallEnd::ieInstallerBusy);
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieInstallerBusy), 24);
    EXPECT_EQ(rig.recorder.events.back(), "msg: Đang có một chương trình cài đặt khác chạy.");
    EXPECT_THAT(rig.recorder.memo(), Contains("Đang có một chương trình cài đặt khác chạy."));
    // A lock that was never acquired is never released.
    EXPECT_THAT(rig.runLock.calls, Not(Contains("release")));
    expectNothingChanged(rig);

    // A run that took the lock holds it to its end, also when it ends early.
    Rig own;
    // With no command effects, registration leaves no service and the run ends early, yet the lock
    // taken in the temp folder is still released.
    own.commands.onRun = {}; // no service: the run ends after the registration
    EXPECT_EQ(own.run(), TInstallEnd::ieServiceNotCreated);
    EXPECT_EQ(own.runLock.calls,
              (std::vector<std::string>{"acquire " + own.shell.GetTempFolder(), "release"}));
}

TEST(StartServiceAndWait, AFailedStartLeavesItsCauseInTheLog) {
    Rig rig; // its log file
    // The file log is on for the start attempt and turned off again before its text is read.
    EnableFileLog(LogFileSettingsFor(rig.shell));
    rig.services.set("pg", services::svc::kStateStopped);
    rig.services.startFails = true;
    FakeServiceControl control(rig.services);
    // startFails makes the start fail; with one poll the call answers false, and the start error
    // text must then be in the log.
    EXPECT_FALSE(StartServiceAndWait(control, "", "pg", 1));
    DisableFileLog();
    EXPECT_THAT(rig.logText(), HasSubstr(kStartError));
}

} // namespace
} // namespace qav::installer::test
