// The schema upgrade step's ends, the object filter of the catalog readers, the settings, the
// Windows command lines and the direct service start.

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "installer/service_start.h"
#include "tests/installer/install_fakes.h"

namespace qav::installer::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

/// A rig at the upgrade: service running, qav present.
struct UpgradeRig : Rig {
    // A running service and one qav found put the run on the upgrade path, whose database calls
    // start with CountQav, CreateChuan and BuildChuanTables.
    UpgradeRig() {
        services.set(serviceName, services::svc::kStateRunning);
        database.qavCount = 1;
    }
};

TEST(UpgradeStep, NothingOfQavIsTouchedWhenChuanCannotBeReachedOrAStructureCannotBeRead) {
    // Each case fails one step before qav is changed: connecting to chuan, reading chuan's
    // structure or reading qav's; calls holds the database calls expected after BuildChuanTables.
    struct Case {
        const char* what;
        std::string connectError;
        TExtractResult chuan;
        TExtractResult qav;
        TInstallEnd end;
        std::string message;
        std::vector<std::string> calls; ///< after BuildChuanTables
    };
    // A failed read with an empty message ends the text at the database name with no ': ' after
    // it; a nonempty message follows a colon.
    const Case cases[] = {
        {"chuan unreachable",
         "connection to server failed: database \"chuan\" does not exist",
         {},
         {},
         TInstallEnd::ieChuanUnreachable,
         "Loi: connection to server failed: database \"chuan\" does not exist",
         {"ConnectChuan"}},
        {"chuan read fails",
         "",
         {false, "ERROR:  permission denied for table pg_authid"},
         {},
         TInstallEnd::ieStructureReadFailed,
         "Loi: Không đọc được cấu trúc database chuan: ERROR:  permission denied for table pg_authid",
         {"ConnectChuan", "ReconnectQav", "ExtractChuan"}},
        {"qav read fails without a message",
         "",
         {},
         {false, ""},
         TInstallEnd::ieStructureReadFailed,
         "Loi: Không đọc được cấu trúc database qav",
         {"ConnectChuan", "ReconnectQav", "ExtractChuan", "ExtractQav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpgradeRig rig;
        rig.database.connectChuanError = c.connectError;
        rig.database.chuanResult = c.chuan;
        rig.database.qavResult = c.qav;
        EXPECT_EQ(rig.run(), c.end);

        // Exact equality with the shared prefix plus the case's calls shows that no later step,
        // such as the backup or the script, was reached.
        std::vector<std::string> calls = {"CountQav", "CreateChuan", "BuildChuanTables"};
        calls.insert(calls.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(rig.database.calls, calls);
        const auto& e = rig.recorder.events;
        // The last event is a message box with the case's text, and the log holds it too.
        EXPECT_EQ(e.back(), "msg: " + c.message);
        // The memo ends at the database check line, so no step after it wrote to the memo.
        EXPECT_EQ(rig.recorder.memo().back(), "Đang check database...");
        EXPECT_THAT(rig.logText(), HasSubstr(c.message));
        // khac.sql was never created.
        EXPECT_FALSE(fs::exists(rig.settings.khacSqlPath));
    }
}

TEST(UpgradeStep, WithoutAScriptHolderNothingIsWrittenOrRun) {
    UpgradeRig rig;
    // Resetting scriptLines leaves no script holder: the run still ends done, ScriptLines is the
    // last database call and khac.sql is not written.
    rig.database.scriptLines.reset();
    EXPECT_EQ(rig.run(), TInstallEnd::ieDone);
    EXPECT_EQ(rig.database.calls.back(), "ScriptLines");
    EXPECT_FALSE(fs::exists(rig.settings.khacSqlPath));
}

TEST(UpgradeStep, AKhacSqlThatCannotBeWrittenEndsBeforeAnyStatementRuns) {
    UpgradeRig rig;
    // A path inside a folder that does not exist cannot be opened for writing.
    rig.settings.khacSqlPath = (rig.temp.path() / "no such folder" / "khac.sql").string();
    EXPECT_EQ(rig.run(), TInstallEnd::ieError);
    // AppendKhac is the last call, so no statement ran after the failed write.
    EXPECT_EQ(rig.database.calls.back(), "AppendKhac");
    // starts_with, because the text after it, the log file location, is not fixed here; \r
    // separates the two parts of the box.
    EXPECT_TRUE(rig.recorder.events.back().starts_with(
        "error: Cài đặt dừng vì lỗi: Không ghi được file " + rig.settings.khacSqlPath +
        " (thư mục đang chạy chương trình có thể không cho phép ghi). Database qav chưa được cập nhật; bản "
        "sao "
        "lưu đã tạo vẫn giữ nguyên.\rXem chi tiết trong file log: "))
        << rig.recorder.events.back();
    // The log names the same path in its own English line.
    EXPECT_THAT(rig.logText(), HasSubstr("cannot write " + rig.settings.khacSqlPath));
}

TEST(UpgradeStep, AFailedBackupEndsTheSequenceBeforeAnyStatementRuns) {
    UpgradeRig rig;
    rig.database.scriptLines = std::vector<std::string>{"DROP TABLE public.cu;", ""};
    // A failed backup with a two-line error; the name is set even though the copy failed.
    rig.database.backup = {false, "qav_backup_20250102_030405",
                           "database qav is in use by another session: pid 42 (user postgres, from local)\n"
                           "DETAIL:  more"};
    // ieBackupFailed maps to exit code 18.
    EXPECT_EQ(rig.run(), TInstallEnd::ieBackupFailed);
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieBackupFailed), 18);

    // Only the error's first line is kept, with a period added; the DETAIL line is dropped.
    const std::string text =
        "Không sao lưu được database qav: database qav is in use by another session: pid 42 "
        "(user postgres, from local). Không cập nhật database.";
    EXPECT_EQ(rig.database.calls.back(), "BackupQav");
    // Nothing was appended to khac and no file was written, so no statement ran.
    EXPECT_TRUE(rig.database.khac.empty());
    EXPECT_FALSE(fs::exists(rig.settings.khacSqlPath));
    const auto& e = rig.recorder.events;
    EXPECT_EQ(e.back(), "msg: " + text);
    // The same text goes to the memo first and then to the message box.
    EXPECT_EQ(e[e.size() - 2], "memo: " + text);
    EXPECT_THAT(rig.logText(), HasSubstr(text));
}

TEST(UpgradeStep, HazardsGoToTheLogBeforeTheBackupAndTheRowCheckAfterTheRun) {
    UpgradeRig rig;
    rig.database.scriptLines = std::vector<std::string>{"DROP TABLE public.cu;", ""};
    upgrade::DataHazard dropTable;
    dropTable.kind = upgrade::HazardKind::DropTable;
    dropTable.schema = "public";
    dropTable.table = "cu";
    dropTable.rows = 3;
    dropTable.description = "drops table \"public\".\"cu\" holding 3 rows";
    // Copies the table hazard, so schema 'public' carries over to the column hazard and its memo
    // line reads 'public.kh'.
    upgrade::DataHazard dropColumn = dropTable;
    dropColumn.kind = upgrade::HazardKind::DropColumn;
    dropColumn.table = "kh";
    dropColumn.column = "ghi_chu";
    dropColumn.rows = 5;
    dropColumn.description = "drops column ghi_chu";
    // The memo lines are built from the fields (schema, table, column, rows), not from
    // description: the table line shows 'public.cu' and 3 without the description's quotes.
    rig.database.hazards = {dropTable, dropColumn};
    // Two row check lines, as the database reports them after the script.
    rig.database.rowCheck = {"row count of \"public\".\"t\" changed: 2 before, 0 after the upgrade",
                             "row counts after the upgrade: 1 tables checked, 1 changed"};
    EXPECT_EQ(rig.run(), TInstallEnd::ieDone);
    // The user learns in the memo what the upgrade removes, and where it stays.
    const auto memo = rig.recorder.memo();
    // Index of a line in the memo, or memo.size() when the line is absent.
    const auto at = [&memo](const std::string& line) {
        return std::find(memo.begin(), memo.end(), line) - memo.begin();
    };
    const auto tableLine = at("- Xóa bảng public.cu (đang có 3 dòng dữ liệu).");
    const auto columnLine = at("- Xóa cột ghi_chu của bảng public.kh (có dữ liệu ở 5 dòng).");
    const auto backupLine = at("Đã sao lưu database qav vào qav_backup_20250102_030405");
    const auto keptLine =
        at("Dữ liệu bị xóa hoặc thay đổi vẫn còn trong bản sao lưu qav_backup_20250102_030405.");
    // Guards the comparisons below, since an absent line would get memo.size() as its index.
    ASSERT_LT(keptLine, static_cast<long>(memo.size()));
    // Order in the memo: the table, then the column, then the backup, then where the removed data
    // stays.
    EXPECT_LT(tableLine, columnLine);
    EXPECT_LT(columnLine, backupLine);
    EXPECT_LT(backupLine, keptLine);
    // The final box adds the backup name after \r.
    EXPECT_EQ(
        rig.recorder.events.back(),
        "msg: Đã thực hiện xong!\rBản sao lưu database qav trước khi cập nhật: qav_backup_20250102_030405");

    const std::string log = rig.logText();
    // In the log each hazard's description follows 'data loss in the upgrade: ' and comes before
    // the backup line, and the row check comes after it.
    const auto hazard = log.find("data loss in the upgrade: drops table \"public\".\"cu\" holding 3 rows");
    const auto backup = log.find("Đã sao lưu database qav vào qav_backup_20250102_030405");
    const auto check = log.find("row count of \"public\".\"t\" changed: 2 before, 0 after the upgrade");
    ASSERT_NE(hazard, std::string::npos) << log;
    ASSERT_NE(backup, std::string::npos) << log;
    ASSERT_NE(check, std::string::npos) << log;
    EXPECT_LT(hazard, backup);
    EXPECT_LT(backup, check);
    EXPECT_THAT(log, HasSubstr("row counts after the upgrade: 1 tables checked, 1 changed"));

    // A plan without a statement needs no copy: no memo line about one.
    UpgradeRig same;
    // A backup that succeeds with no name, on the default script: no memo line may mention a
    // backup.
    same.database.backup = {true, "", ""};
    EXPECT_EQ(same.run(), TInstallEnd::ieDone);
    for (const auto& line : same.recorder.memo())
        EXPECT_THAT(line, Not(HasSubstr("sao lưu")));
}

// The run goes on to its end (shortcut included) but never says "done" while qav differs.
TEST(UpgradeStep, AFailedUnitOrADifferenceLeftAfterTheRunEndsAsIncomplete) {
    struct Case {
        int failedUnits;
        int left;
        TInstallEnd end;
        const char* memo;
        int notRun = -1;            ///< the session to qav was lost with this many statements never run
        bool unconvertible = false; ///< a column type change was left out: no conversion exists
    };
    // For example {0, 3} gives 'còn 3 lệnh', {1, 0} names 1 failed unit and 0 left, left -1 means
    // qav's structure could not be read again, notRun 12 adds the lost session and its 12
    // statements, and unconvertible adds the column that kept its type.
    const Case cases[] = {
        {0, 0, TInstallEnd::ieDone, nullptr},
        {1, 0, TInstallEnd::ieUpgradeIncomplete,
         "Database qav chưa khớp với chuan: 1 nhóm lệnh không thực hiện được; còn 0 lệnh cần thực hiện."},
        {0, 3, TInstallEnd::ieUpgradeIncomplete,
         "Database qav chưa khớp với chuan: còn 3 lệnh cần thực hiện."},
        {0, -1, TInstallEnd::ieUpgradeIncomplete,
         "Database qav chưa khớp với chuan: không đọc lại được cấu trúc."},
        {0, -1, TInstallEnd::ieUpgradeIncomplete,
         "Database qav chưa khớp với chuan: mất kết nối tới database qav giữa chừng, 12 lệnh chưa được thực "
         "hiện (chạy lại chương trình cài đặt để hoàn tất); không đọc lại được cấu trúc.",
         12},
        {0, 1, TInstallEnd::ieUpgradeIncomplete,
         "Database qav chưa khớp với chuan: 1 cột không đổi được kiểu (không có cách chuyển đổi); còn 1 lệnh "
         "cần thực hiện.",
         -1, true},
    };
    for (const Case& c : cases) {
        UpgradeRig rig;
        rig.database.scriptLines = std::vector<std::string>{"ALTER TABLE public.t ADD c int;", ""};
        rig.database.outcome.failedUnits = c.failedUnits;
        // connectionLost follows from notRun; -1, the default, keeps the session.
        rig.database.outcome.connectionLost = c.notRun >= 0;
        rig.database.outcome.notRun = c.notRun;
        // One warning, which must reach the memo in every case, success included.
        rig.database.outcome.warnings = {
            "Cảnh báo: ràng buộc c_check của bảng public.t được thêm NOT VALID, 2 dòng dữ liệu cũ vi phạm."};
        // Statements still needed after the run to make qav match chuan; -1 means the structure
        // could not be read again.
        rig.database.statementsLeft = c.left;
        if (c.unconvertible) {
            upgrade::DataHazard h;
            h.kind = upgrade::HazardKind::NoConversion;
            h.schema = "public";
            h.table = "t";
            h.column = "n";
            h.fromType = "bigint";
            h.toType = "timestamp without time zone";
            h.description = "changes column n, which the server cannot convert";
            rig.database.hazards = {h};
        }
        EXPECT_EQ(rig.run(), c.end) << c.left;
        EXPECT_THAT(rig.recorder.memo(), Contains(rig.database.outcome.warnings.front()));
        const std::string box = rig.recorder.events.back();
        // A null memo marks the success case, whose box starts with the done text and \r.
        if (c.memo == nullptr) {
            EXPECT_TRUE(box.starts_with("msg: Đã thực hiện xong!\r")) << box;
            continue;
        }
        EXPECT_THAT(rig.recorder.memo(), Contains(c.memo));
        EXPECT_THAT(rig.logText(), HasSubstr(c.memo));
        // The box says what failed, that the rest was applied, where the copy and the log are.
        EXPECT_TRUE(box.starts_with(std::string("msg: ") + kUpgradeIncompleteText)) << box;
        if (c.failedUnits > 0) {
            EXPECT_THAT(box, HasSubstr("1 nhóm lệnh không thực hiện được và đã được hoàn lại"));
        }
        if (c.left > 0) {
            EXPECT_THAT(box, HasSubstr("Còn " + std::to_string(c.left) + " lệnh cần thực hiện."));
        }
        if (c.unconvertible) {
            // The unconvertible column gets its own memo line with both types, and the column
            // keeps its old type.
            EXPECT_THAT(
                rig.recorder.memo(),
                Contains("- Không đổi được kiểu cột n của bảng public.t từ bigint sang timestamp without "
                         "time zone (không có cách chuyển đổi dữ liệu): cột giữ kiểu cũ."));
            EXPECT_THAT(box, HasSubstr("1 cột không đổi được kiểu vì không có cách chuyển đổi dữ liệu"));
            // In the log it appears after 'left out of the upgrade: ' with its description.
            EXPECT_THAT(rig.logText(), HasSubstr("left out of the upgrade: changes column n"));
        }
        if (c.notRun >= 0) {
            EXPECT_THAT(box,
                        HasSubstr("Mất kết nối tới database qav giữa chừng: 12 lệnh chưa được thực hiện."));
        }
        EXPECT_THAT(box,
                    HasSubstr("Bản sao lưu database qav trước khi cập nhật: qav_backup_20250102_030405"));
        EXPECT_THAT(box, HasSubstr("Xem chi tiết trong file log: "));
    }
    // ieUpgradeIncomplete maps to exit code 19.
    EXPECT_EQ(ExitCodeOf(TInstallEnd::ieUpgradeIncomplete), 19);
}

TEST(ObjectFilter, RefusesTemporaryDebuggerAndProceduralLanguageObjects) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Names match exactly and with case: 'var', 'frame', 'breakpoint', 'proxyinfo' and
    // 'targetinfo' are refused only as whole names; 'pg_temp_' or 'pg_toast_temp_' followed by
    // more is refused, bare 'pg_temp' is not; names starting 'pldbg_' or 'plpgsql_' are refused,
    // 'PLDBG_x' is not; a schema-qualified or empty name passes.
    const Case cases[] = {
        {"khach_hang", true},   {"var", false},
        {"variant_type", true}, {"public.var", true},
        {"pg_temp_3", false},   {"pg_toast_temp_1", false},
        {"pg_temp", true},      {"mytable_frame", true},
        {"frame", false},       {"invoice_frame", true},
        {"frame_no", true},     {"breakpoints_report", true},
        {"x_pldbg_y", true},    {"variable", true},
        {"Frame", true},        {"breakpoint", false},
        {"proxyinfo", false},   {"targetinfo", false},
        {"pldbg_abort", false}, {"plpgsql_check", false},
        {"PLDBG_x", true},      {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptedObjectName(c.name), c.accepted) << c.name;

    // The window's two filter handlers answer the same.
    Rig rig;
    // The window's two filter handlers must answer as IsAcceptedObjectName does, for tables and
    // views alike.
    TForm16 form(rig.settings, rig.interfaces());
    for (const Case& c : cases) {
        // Each flag starts at the opposite answer, so a handler that left it alone would fail.
        bool s = !c.accepted;
        bool d = !c.accepted;
        form.DBExtractSAcceptObj(nullptr, c.name, structure::TDbObject::dboTable, s);
        form.DBExtractDAcceptObj(nullptr, c.name, structure::TDbObject::dboView, d);
        EXPECT_EQ(s, c.accepted) << c.name;
        EXPECT_EQ(d, c.accepted) << c.name;
    }
}

TEST(WindowHandlers, ScriptAndArchiveFailuresGoToTheLogAndAreSkipped) {
    Rig rig;
    TForm16 form(rig.settings, rig.interfaces());
    form.FormCreate();
    // Starts at eaFail, so the handler itself must choose to go on.
    access::TErrorAction action = access::TErrorAction::eaFail;
    // A statement error is logged and the script goes on; the statement is logged without its
    // surrounding blanks and line breaks.
    form.sKhacError(nullptr, access::DbError("ERROR:  relation \"x\" does not exist"), "  \nDROP TABLE x\n ",
                    action);
    EXPECT_EQ(action, access::TErrorAction::eaContinue);
    // A payload entry that fails ends the extraction (the payload is installed whole or not at
    // all); a failure while reading one member into a stream is skipped.
    archive::TZFAction zipAction = archive::TZFAction::fxaIgnore;
    // Starts at fxaIgnore, so the abort is the handler's own answer.
    form.Zip2ProcessFileFailure(form.Zip2, "bin/initdb", archive::TZFProcessOperation::fpoExtract, 0,
                                archive::ZipErrorCode::zeBadPassword, "Wrong password", zipAction);
    EXPECT_EQ(zipAction, archive::TZFAction::fxaAbort);
    zipAction = archive::TZFAction::fxaAbort;
    // Starts at fxaAbort, so the ignore is the handler's own answer.
    form.Zip2ProcessFileFailure(form.Zip2, "chuan.sql", archive::TZFProcessOperation::fpoExtractToStream, 0,
                                archive::ZipErrorCode::zeCrc, "CRC error", zipAction);
    EXPECT_EQ(zipAction, archive::TZFAction::fxaIgnore);
    form.DBComparerErrorMessage(nullptr, "TDBComparer(DBComparer): something");
    DisableFileLog();

    const std::string log = rig.logText();
    std::vector<std::string> texts;
    // Each log entry ends with \r\n and starts with a 25-character timestamp and '; ', which is
    // cut off before comparing.
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = log.find("\r\n", start);
        texts.push_back(log.substr(start + 25, end - start - 25)); // after "yyyy-mm-dd hh:nn:ss.zzz; "
        start = end + 2;
    }
    // Each failure logs its message first and then the statement or the entry name; the comparer
    // message is logged as given.
    EXPECT_THAT(texts,
                ElementsAre("ERROR:  relation \"x\" does not exist", "DROP TABLE x", "Wrong password",
                            "bin/initdb", "CRC error", "chuan.sql", "TDBComparer(DBComparer): something"));
}

TEST(InstallSettings, DatabasePasswordHostAndServiceComeFromTheEnvironmentWhenSet) {
    // Defaults: port 5433, service postgresql-x64-17, no initdb locale and fixed passwords.
    TInstallSettings s = DefaultInstallSettings();
    EXPECT_EQ(s.payloadPassword.value(), "71x3Q#w!Rt9;zMo5");
    EXPECT_EQ(s.archivePassword.value(), "%)pLw52730#=?Gyv+-QRb");
    EXPECT_EQ(s.superuserPassword.value(), "RiverMoon#135792");
    EXPECT_EQ(s.port, 5433);
    EXPECT_EQ(s.serviceName, "postgresql-x64-17");
    EXPECT_EQ(s.initdbLocale, "");

    // Every setting has a value here, the archive password an empty one.
    const std::map<std::string, std::string> env = {
        {kPayloadPasswordEnv, "p1"}, {kArchivePasswordEnv, ""},     {kDbPasswordEnv, "p3"},
        {kDbHostEnv, "127.0.0.1"},   {kServiceNameEnv, "qav-test"}, {kDamagedEntriesEnv, "ignore"},
        {kDbPortEnv, "6543"},        {kInitdbLocaleEnv, "en-US"}};
    // Unset names read as empty strings, so unset and empty look the same to ApplyEnvironment.
    const TEnvironmentReader reader = [&](const char* name) {
        const auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    // ApplyEnvironment takes the database password, host, service, damaged entry handling, port
    // and locale, but neither archive password.
    ApplyEnvironment(s, reader);
    // The embedded payload opens only with the passwords it was packed with.
    EXPECT_EQ(s.payloadPassword.value(), "71x3Q#w!Rt9;zMo5");
    EXPECT_EQ(s.archivePassword.value(), "%)pLw52730#=?Gyv+-QRb");
    EXPECT_EQ(s.superuserPassword.value(), "p3");
    EXPECT_EQ(s.dbHost, "127.0.0.1");
    EXPECT_EQ(s.serviceName, "qav-test");
    // 'ignore' turns ignoreDamagedEntries on.
    EXPECT_TRUE(s.ignoreDamagedEntries);
    EXPECT_EQ(s.port, 6543);
    EXPECT_EQ(s.initdbLocale, "en-US");

    // A payload file may come with its own.
    ApplyPayloadFileEnvironment(s, reader);
    // ApplyPayloadFileEnvironment is where the payload password is taken from the environment.
    EXPECT_EQ(s.payloadPassword.value(), "p1");
    EXPECT_EQ(s.archivePassword.value(), "%)pLw52730#=?Gyv+-QRb"); // empty leaves the default
}

TEST(InstallSettings, OnlyAPortFrom1To65535ComesFromTheEnvironment) {
    struct Case {
        const char* text;
        int port;
    };
    // Only plain decimal digits in 1 to 65535 are taken; zero, 65536, a sign, a leading space,
    // trailing letters, an empty text or a number too big for any integer all leave the default
    // 5433.
    const Case cases[] = {{"1", 1},
                          {"65535", 65535},
                          {"5544", 5544},
                          {"0", 5433},
                          {"65536", 5433},
                          {"-5", 5433},
                          {"+5", 5433},
                          {"54x", 5433},
                          {" 5544", 5433},
                          {"", 5433},
                          {"99999999999999999999", 5433}};
    for (const Case& c : cases) {
        TInstallSettings s = DefaultInstallSettings();
        // Only the port variable has a value; every other name reads empty.
        ApplyEnvironment(s, [&](const char* name) { return std::string(name) == kDbPortEnv ? c.text : ""; });
        EXPECT_EQ(s.port, c.port) << "\"" << c.text << "\"";
    }
}

TEST(PasswordFile, RefusesALineBreakAndNeverWritesThroughALink) {
    qav::test::TempFolder temp;
    FakeShell shell(temp.path() / "shell");
    const std::string path = (temp.path() / "p.txt").string();
    // A line break in the password is refused before any file is made.
    EXPECT_THROW(WritePasswordFile(shell, path, "two\nlines"), std::invalid_argument);
    EXPECT_FALSE(fs::exists(path));

    // The rest needs symbolic links, and the test is skipped where they cannot be made.
    if (!qav::test::symlinksAvailable()) GTEST_SKIP() << "no symbolic links on this system";
    // A link planted where the file goes is removed, not followed.
    const fs::path target = temp.path() / "elsewhere";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, path);
    // The link is removed and a new file written in its place, so the target keeps its text.
    WritePasswordFile(shell, path, "secret");
    EXPECT_FALSE(fs::is_symlink(path));
    std::ifstream in(target);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep");
    { TPasswordFileGuard guard(path); }
    EXPECT_FALSE(fs::exists(path));
}

#ifndef _WIN32
TEST(PasswordFile, ASignalThatEndsTheRunTakesTheFileAlong) {
    qav::test::TempFolder temp;
    FakeShell shell(temp.path() / "shell");
    // Each signal runs in a forked child, so the signal ends only the child and the parent checks
    // the files afterwards.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string path = (temp.path() / "p.txt").string();
        const std::string unguarded = (temp.path() / "other.txt").string();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The cleanup handlers are installed before any guard exists.
            InstallPasswordFileSignalCleanup();
            { TPasswordFileGuard done(unguarded); } // a guard that has ended guards nothing more
            // Written after its guard ended, so the signal must leave this file in place.
            WritePasswordFile(shell, unguarded, "kept");
            TPasswordFileGuard guard(path);
            WritePasswordFile(shell, path, "secret");
            ::raise(signalNumber);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child must still die by the signal itself rather than exit normally, so the cleanup
        // does not swallow the signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
        EXPECT_FALSE(fs::exists(path)) << signalNumber;
        EXPECT_TRUE(fs::exists(unguarded)) << signalNumber;
        // Removed so the next signal starts with neither file present.
        fs::remove(unguarded);
    }
}
#endif

TEST(Win32ClusterSetup, QuotesEveryPathAndPassesNoPassword) {
    FakeCommandRunner runner; // quotes with double quotes, as the Windows runner does
    TWin32ClusterSetup setup(runner);
    TClusterPaths p;
    p.installDir = "D:\\Kế toán\\";
    p.initdb = "D:\\Kế toán\\postgreSQL17\\bin\\initdb.exe";
    p.pgCtl = "D:\\Kế toán\\postgreSQL17\\bin\\pg_ctl.exe";
    p.runtimeInstaller = "D:\\Kế toán\\vc_redist.x64.exe";
    p.dataDir = "D:\\Kế toán\\data";
    p.passwordFile = "D:\\Kế toán\\p.txt";
    // Each command runs through 'cmd.exe /C' with the whole command in one more pair of double
    // quotes, and every path inside is quoted on its own.
    EXPECT_EQ(setup.RuntimeCommand(p), "cmd.exe /C \"\"D:\\Kế toán\\vc_redist.x64.exe\" /quiet /norestart\"");
    // The --pwfile= option is quoted as one argument, and no password appears on the line.
    EXPECT_EQ(
        setup.InitdbCommand(p),
        "cmd.exe /C \"\"D:\\Kế toán\\postgreSQL17\\bin\\initdb.exe\" -D \"D:\\Kế toán\\data\" -E UTF8 -U "
        "postgres -A scram-sha-256 \"--pwfile=D:\\Kế toán\\p.txt\" --no-instructions\"");
    // The service is registered to run as LocalSystem, with '-p 5433' quoted as one -o value.
    EXPECT_EQ(
        setup.RegisterServiceCommand(p, "postgresql-x64-17", 5433),
        "cmd.exe /C \"\"D:\\Kế toán\\postgreSQL17\\bin\\pg_ctl.exe\" register -N \"postgresql-x64-17\" -U "
        "LocalSystem -D \"D:\\Kế toán\\data\" -o \"-p 5433\"\"");
    // The start goes through net start with the service name quoted.
    EXPECT_EQ(setup.StartServiceCommand("postgresql-x64-17"),
              "cmd.exe /C \"net start \"postgresql-x64-17\"\"");
}

TEST(Win32ClusterSetup, InitdbTakesTheLocaleOfTheSettingsWhenOneIsSet) {
    FakeCommandRunner runner;
    TWin32ClusterSetup setup(runner);
    TClusterPaths p;
    p.initdb = "C:\\pg\\initdb.exe";
    p.dataDir = "C:\\data";
    p.passwordFile = "C:\\p.txt";
    const std::string head = "cmd.exe /C \"\"C:\\pg\\initdb.exe\" -D \"C:\\data\" -E UTF8 -U postgres -A "
                             "scram-sha-256 \"--pwfile=C:\\p.txt\"";
    struct Case {
        const char* locale;
        std::string option;
    };
    // An empty locale adds nothing; any other, even one with a space and a dot, becomes one quoted
    // --locale= argument before --no-instructions.
    const Case cases[] = {{"", ""},
                          {"en-US", " \"--locale=en-US\""},
                          {"English_United States.1252", " \"--locale=English_United States.1252\""}};
    for (const Case& c : cases) {
        p.initdbLocale = c.locale;
        EXPECT_EQ(setup.InitdbCommand(p), head + c.option + " --no-instructions\"") << c.locale;
    }
}

TEST(StartServiceAndWait, PollsUntilRunningAndAnswersFalseWhenItCannotStart) {
    ServiceBoard board;
    board.set("pg", services::svc::kStateStopped);
    FakeServiceControl control(board);
    // A stopped service is started and polled until it runs.
    EXPECT_TRUE(StartServiceAndWait(control, "", "pg"));
    EXPECT_FALSE(StartServiceAndWait(control, "", "pg")); // already running: the start fails
    // A service that does not exist answers false.
    EXPECT_FALSE(StartServiceAndWait(control, "", "missing"));

    board.set("pg", services::svc::kStateStopped);
    board.startDoesNothing = true; // stays stopped: the polls are bounded
    // The last argument bounds the polls: after 3 without the service running, the call answers
    // false.
    EXPECT_FALSE(StartServiceAndWait(control, "", "pg", 3));
    // The service manager is closed again after a failed wait.
    EXPECT_FALSE(control.isManagerOpen());
}

} // namespace
} // namespace qav::installer::test
