// The install sequence against fakes of every platform interface: what the user sees in each
// situation, which commands run, how the sequence ends, and what it leaves on disk.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "installer/folders.h"
#include "tests/installer/install_fakes.h"

namespace qav::installer::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The outer and inner payload passwords and the password-file text. The first test checks that
// none of them shows up in events, commands or the log.
const char* const kPasswords[] = {"71x3Q#w!Rt9;zMo5", "%)pLw52730#=?Gyv+-QRb", "RiverMoon#135792"};

/// The events of a run from the payload extraction to its end, shared by the cases below.
const std::vector<std::string> kExtraction = {
    "memo: Đang thực hiện giải nén...", "wait: Đang thực hiện...",          "memo: Open Zip...",
    "wait: Đang thực hiện giải nén...", "wait: Đang thực hiện giải nén...", "memo: Giải nén xong..."};

/// Every step that talks to the server shows a wait window, so the window keeps answering.
const std::vector<std::string> kDatabaseChecks = {"wait: Đang chờ máy chủ PostgreSQL...",
                                                  "memo: Kiểm tra cài đặt DB...",
                                                  "wait: Đang kiểm tra cài đặt DB..."};

// Joins the parts in the order given, so a case's expected events can reuse the shared blocks.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> r;
    for (const auto& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

// No service is on the board, so the installer must make the cluster. The register and start
// commands in Rig's callback are what make the service appear and then run.
TEST(InstallSequence, FirstInstallSetsUpClusterServiceAndBothDatabases) {
    Rig rig;
    EXPECT_EQ(rig.run(), TInstallEnd::ieDone);

    EXPECT_THAT(rig.recorder.events,
                ElementsAreArray(concat(
                    {{"clear", "memo: Phiên bản Windows: Test OS 64bit", "memo: Chưa cài PostgreSQL 17"},
                     kExtraction,
                     {"memo: Cài đặt Visual C++ Runtime...", "memo: Bắt đầu khởi tạo PostgreSQL...",
                      "wait: Đang thực khởi tạo PostgreSQL...", "memo: output of initdb",
                      "memo: Tạo Service PostgreSQL...", "wait: Tạo Service PostgreSQL...",
                      "memo: output of register", "memo: Start Service PostgreSQL...",
                      "wait: Đang start Service PostgreSQL...", "memo: output of start",
                      "memo: Rebuild list service..."},
                     kDatabaseChecks,
                     {"memo: Bắt đầu cài đặt Database QAV...", "wait: Đang tạo database qav...",
                      "wait: Đang thực hiện tạo bảng DB QAV .....", "memo: Bắt đầu cài đặt Database chuan...",
                      "wait: Đang tạo database chuan...", "wait: Đang thực hiện tạo bảng DB Chuan .....",
                      "msg: Đã thực hiện xong!"}})));

    const std::string dir = rig.installDir();
    EXPECT_THAT(
        rig.commands.commands,
        ElementsAre("initdb " + dir + "data", "register postgresql-x64-17 5433", "start postgresql-x64-17"));
    EXPECT_THAT(rig.database.calls,
                ElementsAre("CountQav", "CreateQav", "BuildQavTables", "CreateChuan", "BuildChuanTables"));
    EXPECT_THAT(rig.database.scripts, ElementsAre(kSchemaText, kSchemaText));
    // The shortcut goes to the installed application with an empty folder and code -1. It succeeds
    // only because the payload put the file there.
    EXPECT_THAT(rig.shell.shortcuts,
                ElementsAre(dir + rig.settings.names.appExe + "|Phần mềm kế toán QAV 12||-1"));

    // The payload landed in the folder typed with blanks around it; no temporary copy and no
    // password file stay behind; no password anywhere the user or the log can see.
    EXPECT_TRUE(fs::exists(Utf8Path(dir + rig.settings.names.initdb)));
    // The temporary copy of the payload must be gone from the shell's temp folder.
    EXPECT_FALSE(fs::exists(rig.temp.path() / "tmp" / "QAV12D.ZIP"));
    EXPECT_FALSE(fs::exists(Utf8Path(dir + "p.txt")));
    for (const char* pw : kPasswords) {
        for (const auto& e : rig.recorder.events)
            EXPECT_THAT(e, Not(HasSubstr(pw)));
        for (const auto& c : rig.commands.commands)
            EXPECT_THAT(c, Not(HasSubstr(pw)));
        EXPECT_THAT(rig.logText(), Not(HasSubstr(pw)));
    }
}

TEST(InstallSequence, WithTheServiceRunningNoClusterIsMadeAndAStoppedOneIsStarted) {
    // A running service is left alone. A stopped one is started once through its handle rather
    // than through a command, so no command runs in either case.
    for (const std::uint32_t state : {services::svc::kStateRunning, services::svc::kStateStopped}) {
        Rig rig;
        rig.services.set(rig.serviceName, state);
        EXPECT_EQ(rig.run(), TInstallEnd::ieDone);
        EXPECT_THAT(rig.recorder.events,
                    ElementsAreArray(concat(
                        {{"clear", "memo: Phiên bản Windows: Test OS 64bit", "memo: Đã cài PostgreSQL 17"},
                         kExtraction,
                         kDatabaseChecks,
                         {"memo: Bắt đầu cài đặt Database QAV...", "wait: Đang tạo database qav...",
                          "wait: Đang thực hiện tạo bảng DB QAV .....",
                          "memo: Bắt đầu cài đặt Database chuan...", "wait: Đang tạo database chuan...",
                          "wait: Đang thực hiện tạo bảng DB Chuan .....", "msg: Đã thực hiện xong!"}})));
        EXPECT_THAT(rig.commands.commands, IsEmpty());
        EXPECT_EQ(rig.services.starts, state == services::svc::kStateStopped ? 1 : 0);
    }
}

// qavCount 1 makes this an upgrade: only chuan is created, and qav is compared with it and changed
// by the script.
TEST(InstallSequence, UpgradeRebuildsChuanAndBringsQavToItsStructure) {
    Rig rig;
    rig.services.set(rig.serviceName, services::svc::kStateRunning);
    rig.database.qavCount = 1;
    rig.database.scriptLines =
        std::vector<std::string>{"/* Create Table... */", "CREATE TABLE t(a int);", ""};
    // Files that the upgrade is expected to remove from the install folder.
    for (const char* leftover : {"pg17.exe", "qav12.sql", "csche.cmd"}) {
        fs::create_directories(Utf8Path(rig.installDir()));
        std::ofstream(Utf8Path(rig.installDir() + leftover)) << "x";
    }

    EXPECT_EQ(rig.run(), TInstallEnd::ieDone);
    EXPECT_THAT(
        rig.recorder.events,
        ElementsAreArray(concat(
            {{"clear", "memo: Phiên bản Windows: Test OS 64bit", "memo: Đã cài PostgreSQL 17"},
             kExtraction,
             kDatabaseChecks,
             {"memo: Bắt đầu cài đặt Database chuan...", "wait: Đang tạo database chuan...",
              "wait: Đang thực hiện tạo bảng DB Chuan .....", "memo: Kiểm tra cấu trúc Database ...",
              "memo: Đang check database...", "wait: Đang kết nối database chuan...",
              "wait: Đang đọc cấu trúc database chuan và qav...", "memo: Compare..",
              "wait: Đang so sánh cấu trúc database...", "wait: Đang kiểm tra dữ liệu trước khi cập nhật...",
              "wait: Đang sao lưu database qav...",
              "memo: Đã sao lưu database qav vào qav_backup_20250102_030405",
              "wait: Đang thực hiện update Database...", "wait: Đang kiểm tra database sau khi cập nhật...",
              "msg: Đã thực hiện xong!\rBản sao lưu database qav trước khi cập nhật: "
              "qav_backup_20250102_030405"}})));
    // The expected order puts the data checks, row count and backup before the script runs, and
    // the row check after it.
    EXPECT_THAT(rig.database.calls,
                ElementsAre("CountQav", "CreateChuan", "BuildChuanTables", "ConnectChuan", "ReconnectQav",
                            "ExtractChuan", "ExtractQav", "Compare", "DataHazards", "CountRows",
                            "ScriptLines", "BackupQav", "AppendKhac", "ExecuteKhac", "CheckRowCounts",
                            "StatementsLeft"));
    EXPECT_THAT(rig.database.khac, ElementsAre("/* Create Table... */", "CREATE TABLE t(a int);", ""));

    std::ifstream khac(rig.settings.khacSqlPath, std::ios::binary);
    std::stringstream text;
    text << khac.rdbuf();
    // Each script line is written with CRLF after it, including the empty last line, so the text
    // ends in two CRLFs.
    EXPECT_EQ(text.str(), "/* Create Table... */\r\nCREATE TABLE t(a int);\r\n\r\n");
    for (const char* leftover : {"pg17.exe", "qav12.sql", "csche.cmd"})
        EXPECT_FALSE(fs::exists(Utf8Path(rig.installDir() + leftover))) << leftover;
}

TEST(InstallSequence, AnUnsupportedSystemEndsAfterTheCheckWithoutTouchingAnything) {
    struct Case {
        bool meets;
        bool is64;
        const char* version;
    };
    // The version text reported follows is64 alone: "64bit" when meets is cleared, "32bit" when
    // is64 is cleared.
    for (const Case c : {Case{false, true, "64bit"}, Case{true, false, "32bit"}}) {
        Rig rig;
        rig.version.meets = c.meets;
        rig.version.is64 = c.is64;
        EXPECT_EQ(rig.run(), TInstallEnd::ieSystemUnsupported);
        EXPECT_THAT(
            rig.recorder.events,
            ElementsAre("clear", std::string("memo: Phiên bản Windows: Test OS ") + c.version,
                        "memo: Phiên bản Windows không tương thích.",
                        "memo: Yêu cầu tối thiểu là Windows 10 và phiên bản 64bit.",
                        "msg: Phiên bản Windows không tương thích.\rYêu cầu tối thiểu là Windows 10 và phiên "
                        "bản 64bit"));
        // The check comes before any folder is made.
        EXPECT_FALSE(fs::exists(Utf8Path(rig.installDir())));
        EXPECT_THAT(rig.database.calls, IsEmpty());
    }
}

TEST(InstallSequence, AFirstInstallWithoutInitdbStopsWithTheMissingPath) {
    Rig rig;
    // The payload lacks initdb, so extraction finishes but the first install cannot make a
    // cluster.
    rig.resources.payload = makePayload(rig.temp.path(), {archiveName(rig.settings.names.initdb)});
    EXPECT_EQ(rig.run(), TInstallEnd::ieInitdbMissing);
    const std::vector<std::string>& e = rig.recorder.events;
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back(),
              "msg: Có lỗi trong quá trình giải nén " + rig.installDir() + rig.settings.names.initdb);
    // The extraction still reports that it finished, just before the message that names the
    // missing path.
    EXPECT_EQ(e[e.size() - 2], "memo: Giải nén xong...");
    EXPECT_THAT(rig.commands.commands, IsEmpty());
    EXPECT_THAT(rig.database.calls, IsEmpty());
}

TEST(InstallSequence, ABadPayloadInstallsNothingAndEndsAsDamaged) {
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> spoil;
        std::string logged; ///< in the log file
    };
    const auto names = DefaultInstallSettings().names;
    const std::string app = archiveName(names.appExe);
    // The wrong-password case changes the settings rather than the bytes. Its logged text is empty
    // for the truncated case, which any log contains.
    const Case cases[] = {
        {"wrong password", {}, archiveName(names.initdb)},
        {"truncated", [](std::vector<unsigned char>& p) { p.resize(p.size() / 2); }, ""},
        {"one damaged entry", {}, "; " + app + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // A running service keeps the cluster steps out of the way, so only the payload can end
        // the run.
        rig.services.set(rig.serviceName, services::svc::kStateRunning);
        if (c.spoil)
            c.spoil(*rig.resources.payload);
        else if (std::string(c.what) == "one damaged entry")
            damageEntry(*rig.resources.payload, rig.temp.path(), app);
        else
            rig.settings.payloadPassword = TSecret("not the password");
        EXPECT_EQ(rig.run(), TInstallEnd::iePayloadDamaged);
        const std::vector<std::string> memo = rig.recorder.memo();
        EXPECT_THAT(memo, Not(::testing::Contains("Giải nén xong...")));
        EXPECT_EQ(memo.back(), kPayloadDamagedText);
        EXPECT_EQ(rig.recorder.events.back(), std::string("msg: ") + kPayloadDamagedText);
        EXPECT_THAT(rig.logText(), HasSubstr(c.logged));
        EXPECT_THAT(rig.database.calls, IsEmpty());
        // Nothing reached the install folder, and no staging folder stays beside it.
        const fs::path dir = Utf8Path(rig.installDir()).parent_path();
        EXPECT_TRUE(fs::is_empty(dir));
        for (const auto& item : fs::directory_iterator(dir.parent_path()))
            EXPECT_EQ(item.path().filename().string().find(".qav-staging-"), std::string::npos)
                << item.path();
        EXPECT_FALSE(fs::exists(rig.temp.path() / "tmp" / "QAV12D.ZIP"));
    }
}

// With ignoreDamagedEntries set, the damaged entry is left out, the run goes on through the
// database steps, and it ends with the warning instead of the done message.
TEST(InstallSequence, IgnoredPayloadEntriesEndTheRunWithAWarning) {
    Rig rig;
    rig.services.set(rig.serviceName, services::svc::kStateRunning);
    const std::string app = archiveName(rig.settings.names.appExe);
    damageEntry(*rig.resources.payload, rig.temp.path(), app);
    rig.settings.ignoreDamagedEntries = true;
    EXPECT_EQ(rig.run(), TInstallEnd::ieEntriesIgnored);
    // The good entries are installed, the damaged one is not, and the run goes to its end.
    EXPECT_TRUE(fs::exists(Utf8Path(rig.installDir() + rig.settings.names.serverExe)));
    EXPECT_FALSE(fs::exists(Utf8Path(rig.installDir() + rig.settings.names.appExe)));
    EXPECT_THAT(rig.logText(), HasSubstr("; " + app + "\r\n"));
    EXPECT_THAT(rig.database.calls, ::testing::Contains("BuildChuanTables"));
    EXPECT_THAT(rig.recorder.memo(), ::testing::Contains("Giải nén xong..."));
    EXPECT_EQ(rig.recorder.events.back(), std::string("msg: ") + kPayloadEntriesIgnoredText);
    EXPECT_THAT(rig.recorder.events, Not(::testing::Contains("msg: Đã thực hiện xong!")));
}

TEST(InstallSequence, AServiceThatIsNotCreatedEndsBeforeAnyDatabaseStep) {
    Rig rig;
    // With no callback the registration changes nothing and prints nothing, so openService keeps
    // failing with 1060.
    rig.commands.onRun = {}; // the registration leaves no service
    EXPECT_EQ(rig.run(), TInstallEnd::ieServiceNotCreated);
    const std::vector<std::string> memo = rig.recorder.memo();
    ASSERT_GE(memo.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(memo.end() - 3, memo.end()),
                ElementsAre("Tạo Service PostgreSQL...", "Không tìm thấy Service PostgreSQL...",
                            "Có lỗi trong quá trình tạo Service PostgreSQL"));
    EXPECT_EQ(rig.recorder.events.back(), "msg: Có lỗi trong quá trình tạo Service PostgreSQL");
    EXPECT_THAT(rig.database.calls, IsEmpty());
}

TEST(InstallSequence, AServiceThatWillNotStartEndsWithTheTaskErrorShownOnce) {
    Rig rig;
    auto registerOnly = rig.commands.onRun;
    // Keeps the registration from the base callback but swallows the start command, so the service
    // stays stopped. The installer's own start through the handle then throws kStartError.
    rig.commands.onRun = [&](const std::string& command, const LineCallback& onLine) {
        if (!command.starts_with("start ")) registerOnly(command, onLine);
    };
    rig.services.startFails = true;
    EXPECT_EQ(rig.run(), TInstallEnd::ieTaskFailed);
    const std::vector<std::string>& e = rig.recorder.events;
    // The task error must reach the user exactly once, in its box, and never also through the
    // error display.
    EXPECT_EQ(std::count(e.begin(), e.end(), std::string("box: ") + kStartError), 1);
    EXPECT_EQ(
        std::count_if(e.begin(), e.end(), [](const std::string& s) { return s.starts_with("error: "); }), 0);
    EXPECT_THAT(rig.recorder.memo(), ::testing::Contains("Start Service PostgreSQL17..."));
    EXPECT_THAT(rig.database.calls, IsEmpty());
}

TEST(InstallSequence, AMissingResourceOrAnUnreadableSchemaScriptEndsWithTheErrorShown) {
    {
        Rig rig;
        // With no payload the resource lookup finds nothing, and the run stops with the error
        // shown.
        rig.resources.payload.reset();
        EXPECT_EQ(rig.run(), TInstallEnd::ieError);
        EXPECT_TRUE(
            rig.recorder.events.back().starts_with("error: Cài đặt dừng vì lỗi: Không tìm thấy gói cài đặt "
                                                   "trong chương trình (tài nguyên ZIP1 loại ZIP)"))
            << rig.recorder.events.back();
    }
    {
        // An unreadable "chuan.sql" in an upgrade: chuan stays empty and qav is not compared
        // with it, so nothing of qav is dropped.
        Rig rig;
        // The inner archive uses a different password, so chuan.sql cannot be read even though the
        // outer archive opens.
        rig.resources.payload = makePayload(rig.temp.path(), {}, "another inner password");
        rig.services.set(rig.serviceName, services::svc::kStateRunning);
        rig.database.qavCount = 1;
        EXPECT_EQ(rig.run(), TInstallEnd::ieError);
        EXPECT_TRUE(rig.recorder.events.back().starts_with(
            "error: Cài đặt dừng vì lỗi: Không đọc được chuan.sql trong " + rig.installDir() +
            "chuan12.ZIP\rXem chi tiết trong file log: "))
            << rig.recorder.events.back();
        // The database steps stop right after chuan is created, before any connection or
        // comparison.
        EXPECT_THAT(rig.database.calls, ElementsAre("CountQav", "CreateChuan"));
    }
}

TEST(InstallSequence, ANewClusterGetsThePortAndInitdbLocaleOfTheSettings) {
    Rig rig;
    rig.settings.port = 6543;
    rig.settings.initdbLocale = "en-US";
    std::string locale = "not asked";
    // The locale is read from the paths handed to PrepareCluster, which the installer calls before
    // initdb.
    rig.cluster.onPrepare = [&](const TClusterPaths& paths) { locale = paths.initdbLocale; };
    std::vector<std::string> commands;
    auto base = rig.commands.onRun;
    // Records every command and still calls the base callback, so the service appears and the run
    // can go on.
    rig.commands.onRun = [&](const std::string& command, const LineCallback& onLine) {
        commands.push_back(command);
        base(command, onLine);
    };
    rig.run();
    EXPECT_EQ(locale, "en-US");
    EXPECT_THAT(commands, Contains("register postgresql-x64-17 6543"));
}

TEST(InstallSequence, ConnectsOnlyOnceTheServerTakesConnectionsOrItsWaitIsOver) {
    struct Case {
        int refusedPings;
        int readySeconds;
        int expectedPings;
    };
    // A server that takes connections at once is asked once; one that starts slowly is asked
    // until it answers; one that never answers is given up on and the connection reports it.
    for (const Case& c : {Case{0, 60, 1}, Case{2, 60, 3}, Case{1000, 0, 1}}) {
        SCOPED_TRACE(c.refusedPings);
        Rig rig;
        rig.settings.serverReadySeconds = c.readySeconds;
        rig.database.refusedPings = c.refusedPings;
        rig.run();
        EXPECT_EQ(rig.database.pings, c.expectedPings);
        // Equal counts mean no ping came after CountQav.
        EXPECT_EQ(rig.database.pingsBeforeCountQav, c.expectedPings);
    }
}

TEST(InstallSequence, ThePasswordFileIsPrivateWhileInitdbRunsAndGoneAfterwards) {
    for (const bool initdbFails : {false, true}) {
        SCOPED_TRACE(initdbFails ? "initdb fails" : "initdb succeeds");
        Rig rig;
        const std::string pwFile = rig.installDir() + "p.txt";
        // A password file left by an earlier run, open to everyone. The installer must not write
        // through it, and the shell fake refuses any existing path.
        fs::create_directories(Utf8Path(rig.installDir()));
        std::ofstream(Utf8Path(pwFile)) << "left by an earlier run";
        fs::permissions(Utf8Path(pwFile), fs::perms::all);

        std::string prepared;
        rig.cluster.onPrepare = [&](const TClusterPaths& paths) { prepared = paths.passwordFile; };
        std::string seen;
        auto base = rig.commands.onRun;
        rig.commands.onRun = [&](const std::string& command, const LineCallback& onLine) {
            // The file is read while initdb runs; a failure is raised only after the read, so both
            // cases see the same contents.
            if (command.starts_with("initdb ")) {
                std::ifstream in(Utf8Path(pwFile), std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                seen = ss.str();
                if (initdbFails) throw std::runtime_error("initdb could not run");
            }
            base(command, onLine);
        };
        const TInstallEnd end = rig.run();
        EXPECT_EQ(prepared, pwFile);
        // The password followed by CRLF is what initdb sees in the file.
        EXPECT_EQ(seen, "RiverMoon#135792\r\n");
        // Written as a new private file by the platform (whose tests prove it owner-only), never
        // through the file left there.
        EXPECT_THAT(rig.shell.newFiles, Contains(pwFile));
        // The file is removed whether initdb succeeded or threw, and a throw from the command ends
        // the run as a failed task.
        EXPECT_FALSE(fs::exists(Utf8Path(pwFile)));
        EXPECT_EQ(end, initdbFails ? TInstallEnd::ieTaskFailed : TInstallEnd::ieDone);
    }
}

} // namespace
} // namespace qav::installer::test
