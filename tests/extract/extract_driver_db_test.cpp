// The extraction driver against a live server: step order and gates, progress, the snapshot
// session, and the paths that end an extraction.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/depend_obj.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"
#include "tests/support/test_database.h"

using namespace qav;
using structure::TCmpObjType;

namespace {

/// An extractor wired to a test database, recording everything it reports.
struct Rig {
    // Fixes the server version as 14.x, which the first log line then reports as user defined, and
    // routes the errors of both the adapter and the extractor into the same list.
    explicit Rig(const std::string& conninfo) : session(conninfo) {
        structure::TPGSQLServerOptions o;
        o.SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        st.SetPGSQLServerOptions(o);
        pq.SetDatabase(&session);
        pq.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
        ex.SetDBCConnection(&pq);
        ex.SetDBStructure(&st);
        ex.SetExtractObjects(extract::installerCompareObjects());
        ex.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
        ex.OnProgressUpdate = [this](const void*, int v, int m) {
            // Every progress report must carry 16 as its maximum; the values alone go into
            // progress.
            EXPECT_EQ(m, 16);
            progress.push_back(v);
        };
        ex.OnLogNextLine = [this](const void*, const std::string& t) {
            log.push_back(t);
            // Runs the action registered for exactly this line, if any, after recording it, so a
            // test can act at the start of a given step.
            if (auto it = onLine.find(t); it != onLine.end()) it->second();
        };
    }

    /// Runs @p sql on the extractor's own session and returns column "v" of its first row.
    std::string ask(const std::string& sql) {
        auto q = pq.CreateQuery();
        q->SQL().Add(sql);
        q->Open();
        // Eof is not checked: @p sql must return at least one row.
        return q->FieldByName("v").AsString();
    }

    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    /// Log lines of the steps ("Extracting ...", parsing and linking), in order.
    std::vector<std::string> stepLines() const {
        // Keeps only the step lines, so server-version and other log lines don't disturb the order
        // check.
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.rfind("Extracting ", 0) == 0 || l == "Parsing bodies..." || l == "Linking dependencies...")
                out.push_back(l);
        return out;
    }

    access::Connection session;
    structure::TDBStructure st;
    extract::TDBCConnectionPq pq;
    extract::TPGDBExtract ex;
    std::vector<std::string> errors;
    std::vector<std::string> log;
    std::vector<int> progress;
    std::map<std::string, std::function<void()>> onLine; ///< run when that line is logged
};

// The expected order of the step lines when the installer kinds are extracted, ending with the two
// steps that run after reading.
const std::vector<std::string> kInstallerSteps = {
    "Extracting conversions...",
    "Extracting domains...",
    "Extracting types...",
    "Extracting operators...",
    "Extracting operator classes...",
    "Extracting sequences...",
    "Extracting tables...",
    "Extracting views...",
    "Extracting functions...", // routines a check, default, index or operator may need
    "Extracting indexes...",
    "Extracting primary keys...",
    "Extracting unique constraints...",
    "Extracting foreign keys...",
    "Extracting check constraints...",
    "Extracting dependencies...",
    "Parsing bodies...",
    "Linking dependencies...",
};

// Sums every list except id 0, and the tests pair this count with Sch: schemas are read even when
// it is 0.
int objectCountBeyondSchemas(const structure::TCustomObjs& objs) {
    int n = 0;
    for (std::size_t id = 1; id < structure::kObjListCount; ++id)
        n += objs.List(static_cast<structure::TObjListId>(id)).Count();
    return n;
}

} // namespace

// A schema, a table and a view are enough to make the last step link one object to another across
// schemas.
TEST(ExtractDriver, InstallerKindsRunTheStepsInOrderWithTheirProgressPoints) {
    test::TestDatabase db;
    db.exec("create schema ketoan; create table public.t (id integer primary key);"
            "create view ketoan.v as select id from public.t where id::text ilike '1%';");
    Rig rig(db.conninfo());

    ASSERT_TRUE(rig.ex.ExtractDatabase()) << (rig.errors.empty() ? "" : rig.errors[0]);
    EXPECT_TRUE(rig.errors.empty());
    ASSERT_FALSE(rig.log.empty());
    EXPECT_EQ(rig.log[0], "Server Version (user defined): PostgreSQL 14.x");
    EXPECT_EQ(rig.stepLines(), kInstallerSteps);
    // Seventeen values against seventeen step lines: 6 repeats, the reading steps stop at 13, and
    // the run ends at 16, the maximum that each report carries.
    EXPECT_EQ(rig.progress, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 16, 16}));
    EXPECT_EQ(rig.st.Objs()->ExtractFrom, structure::TExtractFromType::efDatabase);
    EXPECT_EQ(rig.st.DatabaseType(), structure::TDatabaseType::dbPostgreSQL);
    // An extractor that opened the connection itself closes it when it is done.
    EXPECT_FALSE(rig.pq.Connected());

    // Catalog identifiers of this server.
    EXPECT_EQ(rig.ex.PGClassOID, 1259);
    EXPECT_EQ(rig.ex.PGTypeOID, 1247);
    EXPECT_EQ(rig.ex.PGNamespaceOID, 2615);
    EXPECT_EQ(rig.ex.PGAuthidOID, 1260);
    EXPECT_TRUE(rig.ex.IsPgAuthid);
    EXPECT_FALSE(rig.ex.IsPgShadow);
    EXPECT_TRUE(rig.ex.IsPgProArgModes);
    EXPECT_NE(rig.ex.PGOpClassOID, 0);

    // The last step parsed the view body and linked the view to the table it reads.
    auto* view = rig.st.Objs()->Viw.Find("ketoan.v");
    auto* table = rig.st.Objs()->Tbl.Find("public.t");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(table, nullptr);
    // The view uses exactly one object, and that object is the table it selects from.
    ASSERT_EQ(view->UseOf().size(), 1U);
    EXPECT_EQ(view->UseOf()[0]->Obj, table);
}

// With an empty kind list only schemas are read, yet the dependency, parsing and linking steps
// still run and progress still goes from 0 to 16.
TEST(ExtractDriver, WithNoKindsOnlySchemasAreReadAndTheLastStepsStillLog) {
    test::TestDatabase db;
    db.exec("create table t (id integer primary key); create view v as select id from t;");
    Rig rig(db.conninfo());
    rig.ex.SetExtractObjects({});

    ASSERT_TRUE(rig.ex.ExtractDatabase());
    EXPECT_EQ(rig.stepLines(), (std::vector<std::string>{"Extracting dependencies...", "Parsing bodies...",
                                                         "Linking dependencies..."}));
    EXPECT_EQ(objectCountBeyondSchemas(*rig.st.Objs()), 0);
    EXPECT_NE(rig.st.Objs()->Sch.Find("public"), nullptr);
    EXPECT_EQ(rig.progress.front(), 0);
    EXPECT_EQ(rig.progress.back(), 16);
}

// The checks run from the first step's log line, so they see the session exactly as the extractor
// set it up for reading.
TEST(ExtractDriver, AllCatalogStatementsSeeOneReadOnlySnapshotWithAnEmptySearchPath) {
    test::TestDatabase db;
    Rig rig(db.conninfo());
    std::map<std::string, std::string> seen;
    rig.onLine["Extracting conversions..."] = [&] {
        seen["isolation"] = rig.ask("select current_setting('transaction_isolation') as v");
        seen["read_only"] = rig.ask("select current_setting('transaction_read_only') as v");
        seen["search_path"] = rig.ask("select current_setting('search_path') as v");
        seen["workers"] = rig.ask("select current_setting('max_parallel_workers_per_gather') as v");
        // Another session adds a table once the snapshot is taken.
        db.exec("create table late_table (id integer)");
    };
    // By the tables step the late table still reads as absent, because every statement of the
    // extraction sees the snapshot taken at its start.
    rig.onLine["Extracting tables..."] = [&] {
        seen["late"] =
            rig.ask("select count(*)::text as v from pg_catalog.pg_class where relname = 'late_table'");
    };

    ASSERT_TRUE(rig.ex.ExtractDatabase());
    EXPECT_EQ(seen["isolation"], "repeatable read");
    EXPECT_EQ(seen["read_only"], "on");
    EXPECT_EQ(seen["search_path"], "");
    EXPECT_EQ(seen["workers"], "0");
    EXPECT_EQ(seen["late"], "0");
    // When it ends, the extraction has closed its transaction and the connection it opened.
    EXPECT_FALSE(rig.session.inTransaction());
    EXPECT_FALSE(rig.pq.Connected());
}

// The session is connected before extraction, so the extractor must read through that same backend
// and hand it back unchanged.
TEST(ExtractDriver, ASessionTheCallerOpenedIsReadThroughAndLeftOpenAsItWasFound) {
    test::TestDatabase db;
    db.exec("create table public.t (id integer primary key)");
    Rig rig(db.conninfo());
    rig.session.connect();
    // The pid, search path and worker setting are taken first so they can be compared with what is
    // left after the extraction.
    const std::string pid = rig.ask("select pg_backend_pid()::text as v");
    const std::string searchPath = rig.ask("select current_setting('search_path') as v");
    const std::string workers = rig.ask("select current_setting('max_parallel_workers_per_gather') as v");
    std::string pidWhileReading;
    rig.onLine["Extracting tables..."] = [&] {
        pidWhileReading = rig.ask("select pg_backend_pid()::text as v");
    };

    ASSERT_TRUE(rig.ex.ExtractDatabase()) << (rig.errors.empty() ? "" : rig.errors[0]);
    EXPECT_NE(rig.st.Objs()->Tbl.Find("public.t"), nullptr);
    EXPECT_EQ(pidWhileReading, pid);
    // A session the caller opened stays connected, with no open transaction and with the search
    // path and worker setting it had before.
    ASSERT_TRUE(rig.pq.Connected());
    EXPECT_EQ(rig.ask("select pg_backend_pid()::text as v"), pid);
    EXPECT_FALSE(rig.session.inTransaction());
    EXPECT_EQ(rig.ask("select current_setting('search_path') as v"), searchPath);
    EXPECT_EQ(rig.ask("select current_setting('max_parallel_workers_per_gather') as v"), workers);
}

// The throw comes from inside the log handler of the domains step, so it passes through the driver
// while that step runs.
TEST(ExtractDriver, AnErrorInAStepEndsTheExtractionAndKeepsWhatWasRead) {
    test::TestDatabase db;
    Rig rig(db.conninfo());
    rig.onLine["Extracting domains..."] = [] { throw std::runtime_error("domain step failed"); };

    // The driver catches the error, reports its message once, counts one error, skips every later
    // step and closes the connection.
    EXPECT_FALSE(rig.ex.ExtractDatabase());
    EXPECT_EQ(rig.errors, std::vector<std::string>{"domain step failed"});
    EXPECT_EQ(rig.ex.MsgManager().ErrCount(), 1);
    EXPECT_TRUE(rig.logged("Extracting conversions..."));
    EXPECT_FALSE(rig.logged("Extracting tables..."));
    EXPECT_FALSE(rig.logged("Linking dependencies..."));
    EXPECT_FALSE(rig.pq.Connected());
}

TEST(ExtractDriver, AReaderThatCatchesItsOwnErrorStillFailsTheExtraction) {
    test::TestDatabase db;
    Rig rig(db.conninfo());
    // What the table reader does with an error of its statement.
    rig.onLine["Extracting tables..."] = [&] {
        // Records the statement and the error without throwing, so the table step ends normally.
        rig.ex.NoteReaderFailure("SELECT broken", "relation does not exist");
    };

    EXPECT_FALSE(rig.ex.ExtractDatabase());
    EXPECT_TRUE(rig.ex.ReaderFailed());
    const auto at = std::find(rig.log.begin(), rig.log.end(), "Extracting tables...");
    ASSERT_NE(at, rig.log.end());
    // At least three lines from the table step onward, so the two lines after it can be read.
    ASSERT_GE(rig.log.end() - at, 3);
    EXPECT_EQ(*(at + 1), "SELECT broken");
    EXPECT_EQ(*(at + 2), "relation does not exist");
    // The extraction went on with the next steps, and the failure is on record.
    EXPECT_TRUE(rig.logged("Extracting check constraints..."));
    EXPECT_TRUE(rig.logged("Linking dependencies..."));
    EXPECT_EQ(rig.errors, std::vector<std::string>{"relation does not exist"});
    EXPECT_EQ(rig.ex.MsgManager().ErrCount(), 1);

    // The next extraction starts clean.
    rig.onLine.clear();
    rig.errors.clear();
    EXPECT_TRUE(rig.ex.ExtractDatabase());
    EXPECT_FALSE(rig.ex.ReaderFailed());
    EXPECT_EQ(rig.ex.MsgManager().ErrCount(), 0);
}

TEST(ExtractDriver, ASecondExtractionStartsFromAnEmptyStructure) {
    test::TestDatabase db;
    Rig rig(db.conninfo());
    ASSERT_TRUE(rig.ex.ExtractDatabase());
    // Added by hand after the first run, the ghost table cannot come from the server, so its
    // absence after the second run shows the structure was emptied first.
    auto ghost = std::make_unique<structure::TTblData>(rig.st.Objs());
    ghost->SetObjName("ghost");
    ghost->SetSchema("public");
    ASSERT_NE(rig.st.Objs()->AddObj(std::move(ghost)), nullptr);

    ASSERT_TRUE(rig.ex.ExtractDatabase());
    EXPECT_EQ(rig.st.Objs()->Tbl.Find("public.ghost"), nullptr);
}

TEST(ExtractDriver, AStopRequestEndsTheStepsAndIsNotTakenForSuccess) {
    test::TestDatabase db;
    Rig rig(db.conninfo());
    // The stop flag is static, shared across all extractors, so it is reset right after the run to
    // keep it from reaching later tests.
    rig.onLine["Extracting sequences..."] = [] { extract::TPGDBExtract::SetStopRequested(true); };

    const bool ok = rig.ex.ExtractDatabase();
    extract::TPGDBExtract::SetStopRequested(false);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(rig.logged("Extracting tables..."));
    EXPECT_FALSE(rig.logged("Linking dependencies..."));
    // A stopped run still ends its progress at 16 and reports no error, yet returns false.
    EXPECT_EQ(rig.progress.back(), 16);
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_FALSE(rig.pq.Connected());
}

TEST(ExtractDriver, AFailedConnectEndsTheExtractionWithFalse) {
    test::TestDatabase db;
    const auto& cluster = test::testCluster();
    // Same host, port, user and database as the test database, but a password that authentication
    // refuses.
    Rig rig("host=" + cluster.host + " port=" + std::to_string(cluster.port) + " user=" + cluster.user +
            " password=not-the-password dbname=" + db.name());

    EXPECT_FALSE(rig.ex.ExtractDatabase());
    ASSERT_FALSE(rig.errors.empty());
    EXPECT_NE(rig.errors[0].find("password authentication failed"), std::string::npos) << rig.errors[0];
    EXPECT_FALSE(rig.logged("Extracting tables..."));
    // Not even schemas are read when the connect fails.
    EXPECT_EQ(objectCountBeyondSchemas(*rig.st.Objs()) + rig.st.Objs()->Sch.Count(), 0);
}
