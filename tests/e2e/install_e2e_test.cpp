// The installer program end to end: the real payload, a real PostgreSQL 17 server registered and
// started by the installer itself on a free port, in a work folder of its own. The cases of one
// installation run in order on the same server: the first install, a second run over it, an
// upgrade from the older structure with its data, and the bad cases that must leave qav alone.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_writer.h"
#include "installer/install_settings.h"
#include "installer/install_window.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/pg_cluster.h"

namespace qav::e2e {
namespace {

namespace fs = std::filesystem;
using installer::ExitCodeOf;
using installer::TInstallEnd;

// The memo lines of the sequence, as the installer shows them.
const std::string kNotInstalled = "Chưa cài PostgreSQL 17";
const std::string kInstalled = "Đã cài PostgreSQL 17";
const std::string kExtracting = "Đang thực hiện giải nén...";
const std::string kOpenZip = "Open Zip...";
const std::string kExtracted = "Giải nén xong...";
const std::string kRuntime = "Cài đặt Visual C++ Runtime...";
const std::string kInitdb = "Bắt đầu khởi tạo PostgreSQL...";
const std::string kRegister = "Tạo Service PostgreSQL...";
const std::string kStartService = "Start Service PostgreSQL...";
const std::string kRebuildList = "Rebuild list service...";
const std::string kStartService17 = "Start Service PostgreSQL17...";
const std::string kCheckDb = "Kiểm tra cài đặt DB...";
const std::string kCreateQav = "Bắt đầu cài đặt Database QAV...";
const std::string kCreateChuan = "Bắt đầu cài đặt Database chuan...";
const std::string kCheckStructure = "Kiểm tra cấu trúc Database ...";
const std::string kCheckingDatabase = "Đang check database...";
const std::string kCompare = "Compare..";
const std::string kDone = "Đã thực hiện xong!";

const std::string kShortcutFile = "Phần mềm kế toán QAV 12.desktop";

fs::path sourceDir() {
    return QAV_SOURCE_DIR;
}
fs::path buildPayloadDir() {
    return QAV_PAYLOAD_BUILD_DIR;
}

// Each table's columns in name order: an upgrade adds columns at the end of a table.
Columns sorted(Columns columns) {
    for (auto& [table, names] : columns)
        std::sort(names.begin(), names.end());
    return columns;
}

// The lines of @p r that are among @p wanted, in their order of appearance.
std::vector<std::string> memoOf(const RunResult& r, const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    for (const auto& line : r.lines())
        if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) out.push_back(line);
    return out;
}

const std::vector<std::string> kAllMemoLines{
    kNotInstalled, kInstalled,   kExtracting,     kOpenZip,          kExtracted,      kRuntime,
    kInitdb,       kRegister,    kStartService,   kRebuildList,      kStartService17, kCheckDb,
    kCreateQav,    kCreateChuan, kCheckStructure, kCheckingDatabase, kCompare};

// The checks every run shares: it ended by itself with @p end, printed no password and left no
// temporary copy of the payload and no password file behind.
void expectCleanEnd(const Workspace& ws, const RunResult& r, TInstallEnd end) {
    EXPECT_FALSE(r.timedOut) << r.describe();
    EXPECT_EQ(r.signal, 0) << r.describe();
    EXPECT_EQ(r.exitCode, ExitCodeOf(end)) << r.describe();
    EXPECT_FALSE(fs::exists(ws.tempDir() / "QAV12D.ZIP"));
    EXPECT_FALSE(fs::exists(ws.installDir() / "p.txt"));
    const auto settings = installer::DefaultInstallSettings();
    const std::string log = readText(ws.logFile());
    for (const auto* secret :
         {&settings.payloadPassword, &settings.archivePassword, &settings.superuserPassword}) {
        EXPECT_FALSE(r.mentions(secret->value()));
        EXPECT_EQ(log.find(secret->value()), std::string::npos);
    }
    const auto lines = r.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Phiên bản Windows: ", 0) == 0 && l.ends_with(" 64bit");
    })) << r.describe();
}

// A payload made by the test, enciphered with the installer's payload password.
void writePayload(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
    archive::ZipWriterOptions options;
    options.password = installer::DefaultInstallSettings().payloadPassword.value();
    archive::ZipWriter zip(path, options);
    for (const auto& [name, data] : files)
        zip.addBuffer(name, data, 0755);
    zip.close();
}

// "chuan12.ZIP" holding @p schema, enciphered with the inner archive's password.
std::string innerArchive(const fs::path& folder, const std::string& schema) {
    const fs::path path = folder / "inner.zip";
    archive::ZipWriterOptions options;
    options.password = installer::DefaultInstallSettings().archivePassword.value();
    archive::ZipWriter zip(path, options);
    zip.addBuffer("chuan.sql", schema);
    zip.close();
    return readText(path);
}

// Holds a TCP port on both loopback addresses, as another server on that port would.
class PortHolder {
public:
    explicit PortHolder(int port) {
        m_fds.push_back(listenOn(AF_INET, port));
        if (const int fd6 = listenOn(AF_INET6, port); fd6 >= 0) m_fds.push_back(fd6);
    }
    ~PortHolder() {
        for (int fd : m_fds)
            if (fd >= 0) ::close(fd);
    }
    bool holding() const { return m_fds.front() >= 0; }

private:
    static int listenOn(int family, int port) {
        const int fd = ::socket(family, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        int rc;
        if (family == AF_INET) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(static_cast<std::uint16_t>(port));
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        if (rc != 0 || ::listen(fd, 4) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    std::vector<int> m_fds;
};

// ---------------------------------------------------------------------------------------------
// A fresh folder without a server: payloads that cannot give a cluster, and a taken port.

TEST(FreshFolder, PayloadWithoutUsableServerEndsBeforeTheCluster) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const Workspace&)> prepare; // extra options
        std::map<std::string, std::string> env;
        enum { nothing, anEntry, theArchive } logged; // what the log file must hold
    };
    const std::vector<Case> cases{
        {"wrong payload password",
         [](const Workspace&) {
             return std::vector<std::string>{"--payload", (buildPayloadDir() / "QAV12D.ZIP").string()};
         },
         {{installer::kPayloadPasswordEnv, "not the payload password"}},
         Case::anEntry},
        {"truncated payload",
         [](const Workspace& ws) {
             const std::string whole = readText(buildPayloadDir() / "QAV12D.ZIP");
             const fs::path cut = ws.root() / "cut.zip";
             std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
             return std::vector<std::string>{"--payload", cut.string()};
         },
         {},
         Case::theArchive},
        {"payload without initdb",
         [](const Workspace& ws) {
             const fs::path zip = ws.root() / "no-initdb.zip";
             writePayload(zip, {{"chuan12.ZIP", readText(buildPayloadDir() / "chuan12.ZIP")},
                                {"postgreSQL17/bin/pg_ctl", "#!/bin/sh\nexit 1\n"},
                                {"qav12d", "#!/bin/sh\n"}});
             return std::vector<std::string>{"--payload", zip.string()};
         },
         {},
         Case::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws(QAV_SETUP_EXE);
        ws.port = test::freeTcpPort();
        const RunResult r = ws.runSetup(c.prepare(ws), c.env);
        const std::string initdb = (ws.installDir() / "postgreSQL17/bin/initdb").string();
        const std::string log = readText(ws.logFile());
        if (c.logged == Case::nothing) {
            expectCleanEnd(ws, r, TInstallEnd::ieInitdbMissing);
            EXPECT_EQ(memoOf(r, kAllMemoLines),
                      (std::vector<std::string>{kNotInstalled, kExtracting, kOpenZip, kExtracted}))
                << r.describe();
            EXPECT_TRUE(r.mentions("Có lỗi trong quá trình giải nén " + initdb)) << r.describe();
            EXPECT_TRUE(fs::exists(ws.installDir() / "chuan12.ZIP")); // the extraction itself went well
        } else {
            // A payload that cannot be extracted whole installs nothing.
            expectCleanEnd(ws, r, TInstallEnd::iePayloadDamaged);
            EXPECT_EQ(memoOf(r, kAllMemoLines),
                      (std::vector<std::string>{kNotInstalled, kExtracting, kOpenZip}))
                << r.describe();
            EXPECT_TRUE(r.hasLine(installer::kPayloadDamagedText)) << r.describe();
            EXPECT_TRUE(fs::is_empty(ws.installDir()));
            // An entry's failure is two entries: the reason, then the entry's name.
            if (c.logged == Case::anEntry) {
                EXPECT_NE(log.find("; postgreSQL17/"), std::string::npos) << log.substr(0, 2000);
            }
            EXPECT_FALSE(log.empty()); // why the archive could not be opened
        }
        EXPECT_FALSE(fs::exists(initdb));
        EXPECT_FALSE(ws.serviceRegistered());
    }
}

TEST(FreshFolder, TakenPortLeavesTheServiceStopped) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    PortHolder holder(ws.port);
    ASSERT_TRUE(holder.holding());
    const RunResult r = ws.runSetup();
    expectCleanEnd(ws, r, TInstallEnd::ieTaskFailed);
    EXPECT_EQ(memoOf(r, kAllMemoLines),
              (std::vector<std::string>{kNotInstalled, kExtracting, kOpenZip, kExtracted, kRuntime, kInitdb,
                                        kRegister, kStartService, kRebuildList, kStartService17}))
        << r.describe();
    EXPECT_EQ(ws.serviceState(), "Stopped");
    EXPECT_TRUE(fs::exists(ws.installDir() / "data" / "PG_VERSION"));
}

// ---------------------------------------------------------------------------------------------
// One installation, used by the cases below in order.

std::unique_ptr<Workspace> g_install;

class Installed : public ::testing::Test {
protected:
    static Workspace& ws() { return *g_install; }
    void SetUp() override {
        if (!g_install) GTEST_SKIP() << "the first install did not succeed";
    }

    static Db qav() { return Db(ws().port, "qav"); }
    static Db chuan() { return Db(ws().port, "chuan"); }

    /// Row counts and digests of every table of qav.
    static std::map<std::string, TableDigest> qavData() {
        const Db db = qav();
        return digest(db, userColumns(db));
    }

    /// The statement lines of khac.sql (no comment, blank or schema switch).
    static std::vector<std::string> khacStatements() {
        std::vector<std::string> out;
        std::istringstream in(readText(ws().khacSql()));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line.rfind("/*", 0) == 0 || line.rfind("SET SEARCH_PATH=", 0) == 0) continue;
            out.push_back(line);
        }
        return out;
    }
};

TEST(FirstInstall, SetsUpServiceDatabasesAndShortcut) {
    auto ws = std::make_unique<Workspace>(QAV_SETUP_EXE);
    ws->port = test::freeTcpPort();
    const RunResult r = ws->runSetup();
    expectCleanEnd(*ws, r, TInstallEnd::ieDone);
    EXPECT_EQ(memoOf(r, kAllMemoLines),
              (std::vector<std::string>{kNotInstalled, kExtracting, kOpenZip, kExtracted, kRuntime, kInitdb,
                                        kRegister, kStartService, kRebuildList, kCheckDb, kCreateQav,
                                        kCreateChuan}))
        << r.describe();
    EXPECT_TRUE(r.mentions(kDone)) << r.describe();

    EXPECT_EQ(ws->serviceState(), "Started");
    ASSERT_TRUE(serverAnswers(ws->port));
    // qav and chuan are both built from the shipped schema.
    const Db qavDb(ws->port, "qav"), chuanDb(ws->port, "chuan");
    const Columns qavColumns = userColumns(qavDb);
    EXPECT_GT(qavColumns.size(), 10u);
    EXPECT_EQ(qavColumns, userColumns(chuanDb));
    EXPECT_EQ(qavDb.scalar("SELECT count(*) FROM public.tai_khoan"), "11");
    EXPECT_EQ(chuanDb.scalar("SELECT count(*) FROM public.tai_khoan"), "11");

    const fs::path shortcut = ws->desktopDir() / kShortcutFile;
    ASSERT_TRUE(fs::exists(shortcut));
    EXPECT_NE(readText(shortcut).find((ws->installDir() / "qav12d").string()), std::string::npos);
    for (const char* file : {"qav12d", "QAV_SVRD", "chuan12.ZIP", "postgreSQL17/bin/pg_ctl"})
        EXPECT_TRUE(fs::exists(ws->installDir() / file)) << file;

    if (!::testing::Test::HasFailure()) g_install = std::move(ws);
}

TEST_F(Installed, SecondRunStopsTheAppServerAndFindsNothingToUpgrade) {
    const auto before = qavData();
    // The application server runs from the install folder; the installer stops it first.
    const std::string server = (ws().installDir() / "QAV_SVRD").string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(server.c_str(), server.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::usleep(200000);

    const RunResult r = ws().runSetup();
    int status = 0;
    const bool serverEnded = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!serverEnded) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(serverEnded);

    expectCleanEnd(ws(), r, TInstallEnd::ieDone);
    EXPECT_EQ(memoOf(r, kAllMemoLines),
              (std::vector<std::string>{kInstalled, kExtracting, kOpenZip, kExtracted, kCheckDb, kCreateChuan,
                                        kCheckStructure, kCheckingDatabase, kCompare}))
        << r.describe();
    EXPECT_TRUE(r.mentions(kDone)) << r.describe();
    EXPECT_TRUE(fs::exists(ws().khacSql()));
    EXPECT_EQ(khacStatements(), std::vector<std::string>{}) << readText(ws().khacSql());
    EXPECT_EQ(qavData(), before);
    EXPECT_EQ(ws().serviceState(), "Started");
}

TEST_F(Installed, UpgradeFromTheOlderStructureKeepsTheData) {
    {
        const Db admin(ws().port, "postgres");
        admin.exec("DROP DATABASE IF EXISTS qav WITH (FORCE)");
        admin.exec("CREATE DATABASE qav WITH TEMPLATE = template0 ENCODING = 'UTF8'");
        const Db db = qav();
        db.exec(readText(sourceDir() / "payload" / "qav11_cu.sql"));
    }
    const Columns oldColumns = userColumns(qav());
    const Columns kept = commonColumns(oldColumns, userColumns(chuan()));
    const auto before = digest(qav(), kept);
    ASSERT_GT(before.at("public.chung_tu").rows, 0);

    const RunResult r = ws().runSetup();
    expectCleanEnd(ws(), r, TInstallEnd::ieDone);
    EXPECT_EQ(memoOf(r, kAllMemoLines),
              (std::vector<std::string>{kInstalled, kExtracting, kOpenZip, kExtracted, kCheckDb, kCreateChuan,
                                        kCheckStructure, kCheckingDatabase, kCompare}))
        << r.describe();
    EXPECT_TRUE(r.mentions(kDone)) << r.describe();
    EXPECT_FALSE(khacStatements().empty());

    // The rows of every surviving column are unchanged, and qav has chuan's tables and columns.
    EXPECT_EQ(digest(qav(), kept), before);
    EXPECT_EQ(sorted(userColumns(qav())), sorted(userColumns(chuan())));

    // A further run finds the two structures equal: nothing left to upgrade.
    const RunResult again = ws().runSetup();
    expectCleanEnd(ws(), again, TInstallEnd::ieDone);
    EXPECT_EQ(khacStatements(), std::vector<std::string>{}) << readText(ws().khacSql());
    EXPECT_EQ(digest(qav(), kept), before);
}

TEST_F(Installed, WrongPayloadPasswordLeavesQavAlone) {
    const auto before = qavData();
    const std::string app = readText(ws().installDir() / "qav12d");
    const RunResult r = ws().runSetup({"--payload", (buildPayloadDir() / "QAV12D.ZIP").string()},
                                      {{installer::kPayloadPasswordEnv, "not the payload password"}});
    // The first entry that fails ends the extraction; the files of the installation stay and
    // the run stops there.
    expectCleanEnd(ws(), r, TInstallEnd::iePayloadDamaged);
    EXPECT_EQ(memoOf(r, kAllMemoLines), (std::vector<std::string>{kInstalled, kExtracting, kOpenZip}))
        << r.describe();
    EXPECT_NE(readText(ws().logFile()).find("; postgreSQL17/"), std::string::npos);
    EXPECT_EQ(readText(ws().installDir() / "qav12d"), app);
    EXPECT_EQ(qavData(), before);
}

TEST_F(Installed, UnreachableChuanEndsTheUpgradeBeforeQavIsTouched) {
    const auto before = qavData();
    const Columns columns = userColumns(qav());
    // A schema script whose last statement makes every new connection to chuan fail (a library
    // to load at the start of each session that does not exist): the building connection stays,
    // the upgrade step's own connection to chuan is refused.
    const std::string schema =
        readText(sourceDir() / "payload" / "chuan.sql") +
        "\nALTER DATABASE chuan SET session_preload_libraries = 'qav_no_such_library';\n";
    const fs::path payload = ws().root() / "closed-chuan.zip";
    writePayload(payload, {{"chuan12.ZIP", innerArchive(ws().root(), schema)}});
    fs::remove(ws().khacSql());

    const RunResult r = ws().runSetup({"--payload", payload.string()});
    expectCleanEnd(ws(), r, TInstallEnd::ieChuanUnreachable);
    EXPECT_EQ(memoOf(r, kAllMemoLines),
              (std::vector<std::string>{kInstalled, kExtracting, kOpenZip, kExtracted, kCheckDb, kCreateChuan,
                                        kCheckStructure, kCheckingDatabase}))
        << r.describe();
    EXPECT_TRUE(r.mentions("Loi: ")) << r.describe();
    EXPECT_FALSE(r.mentions(kDone));
    EXPECT_FALSE(fs::exists(ws().khacSql()));
    EXPECT_EQ(userColumns(qav()), columns);
    EXPECT_EQ(qavData(), before);
}

} // namespace

/// Stops the shared installation's server at the end, whatever happened.
class InstallationCleanup : public ::testing::Environment {
public:
    void TearDown() override { g_install.reset(); }
};

} // namespace qav::e2e

int main(int argc, char** argv) {
    // The safety net run by ctest after the tests: servers of workspaces a crash left behind.
    if (argc == 3 && std::string(argv[1]) == "--cleanup") return qav::e2e::cleanupRecorded(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qav::e2e::InstallationCleanup);
    return RUN_ALL_TESTS();
}
