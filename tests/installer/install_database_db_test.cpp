// The window's PostgreSQL components on a live server: a first install builds qav and chuan from
// the shipped schema script, and an upgrade brings an older qav to the structure of chuan while
// its rows stay.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "installer/folders.h"
#include "tests/installer/install_fakes.h"
#include "tests/support/run_captured.h"
#include "tests/support/test_database.h"
#include "upgrade/upgrade_plan.h"

#ifndef QAV_SCHEMA_BIN
#error "QAV_SCHEMA_BIN must name the qav-schema program"
#endif

namespace qav::installer::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string scalarOn(const std::string& db, const std::string& sql) {
    access::Connection c(qav::test::testCluster().conninfo(db));
    auto r = c.execute(sql);
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
}

/// A rig whose database steps reach the test cluster, with the service already running.
struct LiveRig : Rig {
    LiveRig() {
        const auto& pg = qav::test::testCluster();
        settings.dbHost = pg.host;
        settings.port = pg.port;
        settings.dbUser = pg.user;
        settings.superuserPassword = TSecret(pg.password);
        services.set(serviceName, services::svc::kStateRunning);
        // The installation's data folder is the test cluster's: the installer works only on the
        // server of its own folder.
        fs::create_directories(Utf8Path(installDir()));
        fs::create_directory_symlink(pg.dataDir, Utf8Path(installDir() + "data"));
        resources.payload = makePayload(temp.path(), {}, "%)pLw52730#=?Gyv+-QRb",
                                        readText(fs::path(QAV_PAYLOAD_DIR) / "chuan.sql"));
    }
    TInstallEnd runLive() {
        TInstallerInterfaces i = interfaces();
        i.database = nullptr; // the PostgreSQL components of the window
        const TInstallEnd end = runInstaller(settings, i);
        DisableFileLog();
        return end;
    }
};

/// The copy a memo line names ("Đã sao lưu database qav vào <name>"), else empty.
std::string backupNamed(const std::vector<std::string>& memo) {
    const std::string prefix = "Đã sao lưu database qav vào ";
    for (const auto& line : memo)
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return {};
}

void dropBackups() {
    access::Connection admin(qav::test::testCluster().conninfo("postgres"));
    auto r = admin.execute("select datname from pg_database where datname like 'qav\\_backup\\_%'");
    for (int i = 0; i < PQntuples(r.get()); ++i)
        admin.execute(std::string("DROP DATABASE \"") + PQgetvalue(r.get(), i, 0) + "\" WITH (FORCE)");
}

const char* const kUserTables =
    "select count(*) from pg_tables where schemaname not in ('pg_catalog', 'information_schema')";

/// Another session holds an older qav: no copy can be taken, so the upgrade does not run and
/// the memo names the session.
void expectNoUpgradeWithoutABackup() {
    qav::test::execOn("postgres", "DROP DATABASE IF EXISTS qav WITH (FORCE)");
    qav::test::execOn("postgres", "CREATE DATABASE qav WITH TEMPLATE = template0 ENCODING = 'UTF8'");
    qav::test::execOn("qav", readText(fs::path(QAV_PAYLOAD_DIR) / "qav11_cu.sql"));
    access::Connection holder(qav::test::testCluster().conninfo("qav") + " application_name=ke-toan-khac");
    holder.connect();

    LiveRig rig;
    TInstallerInterfaces i = rig.interfaces();
    i.database = nullptr;
    TInstallEnd end = TInstallEnd::ieDone;
    {
        TForm16 form(rig.settings, i);
        auto& database = dynamic_cast<TPgInstallDatabase&>(form.Database());
        database.BackupOptions.attempts = 1; // the server waits a few seconds on its own
        form.FormCreate();
        end = form.Button1Click();
        DisableFileLog();
    }
    EXPECT_EQ(end, TInstallEnd::ieBackupFailed);
    const auto memo = rig.recorder.memo();
    ASSERT_FALSE(memo.empty());
    EXPECT_THAT(memo.back(),
                HasSubstr("Không sao lưu được database qav: database qav is in use by another session"));
    EXPECT_THAT(memo.back(), HasSubstr("application ke-toan-khac"));
    EXPECT_THAT(memo.back(), HasSubstr(". Không cập nhật database."));
    EXPECT_EQ(rig.recorder.events.back(), "msg: " + memo.back());
    EXPECT_THAT(rig.logText(), HasSubstr(memo.back()));
    EXPECT_FALSE(fs::exists(rig.settings.khacSqlPath));
    EXPECT_EQ(scalarOn("qav", "select to_regclass('ketoan.\"SoCai\"') is null"), "t");
    EXPECT_EQ(scalarOn("postgres", "select count(*) from pg_database where datname like 'qav\\_backup\\_%'"),
              "0");

    holder.disconnect();
}

// One test: the databases are named qav and chuan, as the installer's statements say.
TEST(InstallDatabase, FirstInstallThenUpgradeOfAnOlderQavKeepingItsRows) {
    // The installation's data folder is a link to the test cluster's.
    if (!qav::test::symlinksAvailable()) GTEST_SKIP() << "no symbolic links on this system";
    for (const char* db : {"qav", "chuan"})
        qav::test::execOn("postgres", std::string("DROP DATABASE IF EXISTS ") + db + " WITH (FORCE)");

    {
        LiveRig rig;
        ASSERT_EQ(rig.runLive(), TInstallEnd::ieDone) << ::testing::PrintToString(rig.recorder.events);
        EXPECT_THAT(rig.recorder.memo(), Contains("Bắt đầu cài đặt Database QAV..."));
        const std::string tables = scalarOn("chuan", kUserTables);
        EXPECT_GT(std::stoi(tables), 5);
        EXPECT_EQ(scalarOn("qav", kUserTables), tables);
    }

    qav::test::execOn("postgres", "DROP DATABASE qav WITH (FORCE)");
    qav::test::execOn("postgres", "CREATE DATABASE qav WITH TEMPLATE = template0 ENCODING = 'UTF8'");
    qav::test::execOn("qav", readText(fs::path(QAV_PAYLOAD_DIR) / "qav11_cu.sql"));
    const std::string rows = "select (select count(*) from public.khach_hang) || '/' || "
                             "(select count(*) from public.chung_tu_ct) || '/' || "
                             "(select string_agg(ten_kh, ',' order by ma_kh) from public.khach_hang)";
    const std::string before = scalarOn("qav", rows);
    {
        LiveRig rig;
        ASSERT_EQ(rig.runLive(), TInstallEnd::ieDone) << ::testing::PrintToString(rig.recorder.events);
        EXPECT_THAT(rig.recorder.memo(), Contains("Compare.."));
        EXPECT_EQ(scalarOn("qav", rows), before);
        EXPECT_EQ(scalarOn("qav", "select to_regclass('ketoan.\"SoCai\"') is not null"), "t");
        const std::string khac = readText(rig.settings.khacSqlPath);
        EXPECT_THAT(khac, HasSubstr("CREATE TABLE ketoan.\"SoCai\""));
        EXPECT_THAT(khac, HasSubstr(";\r\n"));
        EXPECT_THAT(rig.logText(), Not(HasSubstr(qav::test::testCluster().password)));

        // The copy taken before the upgrade holds qav as it was, and only its owner reaches it.
        const std::string copy = backupNamed(rig.recorder.memo());
        ASSERT_FALSE(copy.empty()) << ::testing::PrintToString(rig.recorder.memo());
        EXPECT_EQ(scalarOn(copy, rows), before);
        EXPECT_EQ(scalarOn(copy, "select to_regclass('ketoan.\"SoCai\"') is null"), "t");
        EXPECT_EQ(scalarOn("postgres", "select has_database_privilege('public', '" + copy + "', 'CONNECT')"),
                  "f");
        EXPECT_THAT(rig.logText(), HasSubstr("Đã sao lưu database qav vào " + copy));
        EXPECT_THAT(rig.logText(), HasSubstr("row counts after the upgrade: "));
        EXPECT_THAT(rig.logText(), HasSubstr("every count kept"));
        // The user was told what the upgrade removed and where it stays.
        const auto memo = rig.recorder.memo();
        EXPECT_TRUE(std::any_of(memo.begin(), memo.end(), [](const std::string& line) {
            return line.starts_with("- Xóa bảng ");
        })) << ::testing::PrintToString(memo);
        EXPECT_EQ(rig.recorder.events.back(),
                  "msg: Đã thực hiện xong!\rBản sao lưu database qav trước khi cập nhật: " + copy);
    }

    // A second press in the same window works as a fresh start: the window's own sessions on
    // chuan are closed before chuan is dropped, and nothing of the first run is run again.
    {
        LiveRig rig;
        TInstallerInterfaces i = rig.interfaces();
        i.database = nullptr;
        TForm16 form(rig.settings, i);
        form.FormCreate();
        EXPECT_EQ(form.Button1Click(), TInstallEnd::ieDone);
        EXPECT_EQ(form.Button1Click(), TInstallEnd::ieDone) << ::testing::PrintToString(rig.recorder.events);
        DisableFileLog();
        EXPECT_EQ(rig.recorder.events.back(), "msg: Đã thực hiện xong!");
        EXPECT_THAT(rig.logText(), Not(HasSubstr("currently open database")));
        EXPECT_EQ(scalarOn("qav", rows), before);
    }

    dropBackups();
    expectNoUpgradeWithoutABackup();
    for (const char* db : {"qav", "chuan"})
        qav::test::execOn("postgres", std::string("DROP DATABASE IF EXISTS ") + db + " WITH (FORCE)");
}

/// Runs qav-schema with @p args (the password in the environment, as with psql); its exit code.
int runQavSchema(std::vector<std::string> args) {
    args.insert(args.begin(), QAV_SCHEMA_BIN);
    return qav::test::runCaptured(args, {"PGPASSWORD=" + qav::test::testCluster().password}).exitCode;
}

/// conninfo of the test cluster without its password.
std::string conninfoOf(const std::string& db) {
    const auto& c = qav::test::testCluster();
    return "host=" + c.host + " port=" + std::to_string(c.port) + " user=" + c.user + " dbname=" + db;
}

// The reference schema of this test: the shipped one, a table whose names merely contain the
// debugger's words, and the debugger's own type "frame", which the upgrade leaves out.
const char* const kExtraChuan = R"sql(
create table public.invoice_frame(id integer primary key, frame_no integer, ghi_chu text);
create view public.breakpoints_report as select id, frame_no from public.invoice_frame;
create type public.frame as (level integer, targetname text);
)sql";

TEST(InstallDatabase, TheInstallerAndQavSchemaUpgradeWriteTheSameScriptAndKeepOnlyDebuggerObjectsOut) {
    // The installation's data folder is a link to the test cluster's.
    if (!qav::test::symlinksAvailable()) GTEST_SKIP() << "no symbolic links on this system";
    for (const char* db : {"qav", "chuan", "qav_schema_copy"})
        qav::test::execOn("postgres", std::string("DROP DATABASE IF EXISTS ") + db + " WITH (FORCE)");
    const std::string chuanSql = readText(fs::path(QAV_PAYLOAD_DIR) / "chuan.sql") + kExtraChuan;
    for (const char* db : {"qav", "chuan"})
        qav::test::execOn("postgres",
                          std::string("CREATE DATABASE ") + db + " TEMPLATE template0 ENCODING 'UTF8'");
    qav::test::execOn("chuan", chuanSql);
    qav::test::execOn("qav", readText(fs::path(QAV_PAYLOAD_DIR) / "qav11_cu.sql") +
                                 "create table public.invoice_frame(id integer primary key, ghi_chu text);"
                                 "insert into public.invoice_frame values (1, 'một'), (2, null);");
    qav::test::execOn("postgres", "CREATE DATABASE qav_schema_copy TEMPLATE qav");

    LiveRig rig;
    rig.resources.payload = makePayload(rig.temp.path(), {}, "%)pLw52730#=?Gyv+-QRb", chuanSql);
    const std::string toolScript = (rig.temp.path() / "tool-khac.sql").string();
    ASSERT_EQ(runQavSchema({"upgrade", "--master", conninfoOf("chuan"), "--target",
                            conninfoOf("qav_schema_copy"), "--script-out", toolScript, "--allow-data-loss"}),
              0);

    ASSERT_EQ(rig.runLive(), TInstallEnd::ieDone) << ::testing::PrintToString(rig.recorder.events);
    const std::string khac = readText(rig.settings.khacSqlPath);
    EXPECT_EQ(khac, readText(toolScript));

    // Names that merely contain a debugger word are upgraded; the debugger's own type is left
    // out, and the log says so.
    EXPECT_THAT(khac, HasSubstr("frame_no"));
    EXPECT_EQ(scalarOn("qav", "select string_agg(a.attname, ',' order by a.attnum) from pg_attribute a "
                              "where a.attrelid = 'public.invoice_frame'::regclass and a.attnum > 0"),
              "id,ghi_chu,frame_no");
    EXPECT_EQ(scalarOn("qav", "select to_regclass('public.breakpoints_report') is not null"), "t");
    EXPECT_EQ(scalarOn("qav", "select to_regtype('public.frame') is null"), "t");
    EXPECT_EQ(
        scalarOn("qav",
                 "select string_agg(coalesce(ghi_chu, '-'), ',' order by id) from public.invoice_frame"),
        "một,-");
    EXPECT_THAT(rig.logText(), HasSubstr("left out of the upgrade"));
    EXPECT_THAT(rig.logText(), HasSubstr("frame"));

    // Nothing is left to do.
    access::Connection master(qav::test::testCluster().conninfo("chuan"));
    access::Connection target(qav::test::testCluster().conninfo("qav"));
    upgrade::TUpgradePlan plan;
    ASSERT_TRUE(plan.Prepare(master, target)) << plan.ErrorText();
    EXPECT_EQ(plan.StatementCount(), 0) << upgrade::JoinScriptLines(plan.ScriptLines());
    master.disconnect();
    target.disconnect();

    for (const char* db : {"qav", "chuan", "qav_schema_copy"})
        qav::test::execOn("postgres", std::string("DROP DATABASE IF EXISTS ") + db + " WITH (FORCE)");
}

} // namespace
} // namespace qav::installer::test
