// qav-bench: times the upgrade path on generated schemas. For each table count N it builds a
// master database of N tables (columns, keys, indexes, views) and a target that differs from it
// in a share of its tables (--changed, percent, default 1), then measures in a fresh child
// process: reading both databases (at once, as the upgrade does), CompareDatabases, GetScript,
// the process's peak resident memory and that memory above the empty process per table column
// of both databases.
//
//   qav-bench [--tables 100,1000,10000] [--columns 10] [--changed 1] [--repeat 1] [--verify]
//             [--keep] [--steps] [--analyze] [--conninfo CONNINFO] [--pg-dir DIR]
//
// Without --conninfo a throwaway PostgreSQL 17 cluster is started (and removed at the end).
// --conninfo names a server and a user that may create databases; the password comes from the
// conninfo, PGPASSWORD or the password file. --keep leaves the generated databases in place and
// reuses them on the next run. --verify runs each script on a copy of the target and compares
// again (expects 0 failed statements and 0 statements left). --steps shows the time of each
// step of the master extraction. --analyze gathers catalog statistics before measuring (by
// default the databases are read right after they were filled, as the installer reads the
// reference database it has just rebuilt).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "access/connection.h"
#include "bench/measure.h"
#include "bench/schema_gen.h"
#include "tests/support/pg_cluster.h"

namespace {

using namespace qav;
namespace fs = std::filesystem;

struct Options {
    std::vector<int> tables{100, 1000, 10000};
    int columns = 10;
    int changed = 1;
    int repeat = 1;
    bool verify = false;
    bool keep = false;
    bool steps = false;
    bool analyze = false;
    std::string conninfo;
    std::string pgDir = QAV_BENCH_PG_DIR;
};

int usage() {
    std::fprintf(stderr,
                 "usage: qav-bench [--tables N[,N...]] [--columns C] [--changed PERCENT] [--repeat R]\n"
                 "                 [--verify] [--keep] [--steps] [--analyze] [--conninfo CONNINFO]\n"
                 "                 [--pg-dir DIR]\n");
    return 2;
}

bool parseInt(const std::string& text, int low, int high, int& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

bool parseArgs(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--verify") {
            o.verify = true;
            continue;
        }
        if (name == "--keep") {
            o.keep = true;
            continue;
        }
        if (name == "--steps") {
            o.steps = true;
            continue;
        }
        if (name == "--analyze") {
            o.analyze = true;
            continue;
        }
        if (i + 1 >= args.size()) return false;
        const std::string& value = args[++i];
        if (name == "--tables") {
            o.tables.clear();
            std::size_t from = 0;
            while (from <= value.size()) {
                const std::size_t comma = std::min(value.find(',', from), value.size());
                int n = 0;
                if (!parseInt(value.substr(from, comma - from), 1, 99999, n)) return false;
                o.tables.push_back(n);
                from = comma + 1;
            }
        } else if (name == "--columns") {
            if (!parseInt(value, 6, 1000, o.columns)) return false;
        } else if (name == "--changed") {
            if (!parseInt(value, 1, 40, o.changed)) return false;
        } else if (name == "--repeat") {
            if (!parseInt(value, 1, 100, o.repeat)) return false;
        } else if (name == "--conninfo") {
            o.conninfo = value;
        } else if (name == "--pg-dir") {
            o.pgDir = value;
        } else {
            return false;
        }
    }
    return true;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The throwaway cluster, stopped on exit and on an interrupt.
std::string g_clusterState;
pid_t g_mainPid = 0;

void stopOwnCluster() {
    if (g_clusterState.empty()) return;
    test::stopCluster(g_clusterState);
    std::error_code ec;
    fs::remove_all(g_clusterState, ec);
    g_clusterState.clear();
}

void onSignal(int sig) {
    if (getpid() == g_mainPid) stopOwnCluster();
    _exit(128 + sig);
}

/// A session on the server's administration database (the conninfo's own).
class Admin {
public:
    explicit Admin(const access::ConnectSettings& server) : m_session(server) { m_session.connect(); }

    bool exists(const std::string& db) {
        return PQntuples(
                   m_session.executeParams("select 1 from pg_catalog.pg_database where datname = $1", {db})
                       .get()) > 0;
    }
    // Database names are built from numbers only (see databaseBase), so they need no quoting.
    void drop(const std::string& db) { m_session.execute("drop database if exists " + db + " with (force)"); }
    void create(const std::string& db, const std::string& templateDb = {}) {
        m_session.execute("create database " + db + (templateDb.empty() ? "" : " template " + templateDb));
    }

private:
    access::Connection m_session;
};

std::string databaseBase(int tables, int columns) {
    return "qav_bench_" + std::to_string(tables) + "x" + std::to_string(columns);
}

/// Creates @p db and loads the generated schema into it; returns the seconds it took.
double buildDatabase(Admin& admin, const access::ConnectSettings& server, const std::string& db,
                     const bench::SchemaShape& shape, bool target) {
    const auto start = Clock::now();
    admin.drop(db);
    admin.create(db);
    access::ConnectSettings settings = server;
    settings.database = db;
    access::Connection session(settings);
    session.connect();
    session.execute(bench::generateSchemaSql(shape, target));
    return secondsSince(start);
}

/// Gathers statistics of the catalogs that the reader queries, as autovacuum does some time
/// after a database was filled; without them the planner sees the catalogs of an empty one.
void analyzeCatalogs(const access::ConnectSettings& server, const std::string& db) {
    access::ConnectSettings settings = server;
    settings.database = db;
    access::Connection session(settings);
    session.connect();
    session.execute(
        "analyze pg_catalog.pg_class, pg_catalog.pg_attribute, pg_catalog.pg_attrdef, "
        "pg_catalog.pg_description, pg_catalog.pg_constraint, pg_catalog.pg_index, "
        "pg_catalog.pg_depend, pg_catalog.pg_type, pg_catalog.pg_namespace, pg_catalog.pg_sequence");
}

/// Runs one measured round in a child process, so that each starts from a fresh heap.
bench::RoundResult roundInChild(const access::ConnectSettings& server, const std::string& master,
                                const std::string& target, const std::string& targetCopy) {
    bench::RoundResult r;
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(r.error, sizeof r.error, "pipe failed");
        return r;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const bench::RoundResult child = bench::measureRound(server, master, target, targetCopy);
        const auto* bytes = reinterpret_cast<const char*>(&child);
        std::size_t done = 0;
        while (done < sizeof child) {
            const ssize_t n = write(fds[1], bytes + done, sizeof child - done);
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        std::snprintf(r.error, sizeof r.error, "fork failed");
        return r;
    }
    auto* bytes = reinterpret_cast<char*>(&r);
    std::size_t done = 0;
    while (done < sizeof r) {
        const ssize_t n = read(fds[0], bytes + done, sizeof r - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (done != sizeof r) {
        r = bench::RoundResult{};
        std::snprintf(r.error, sizeof r.error, "the measuring process ended without a result (status %d)",
                      status);
    }
    return r;
}

struct Row {
    int tables = 0;
    double loadMaster = 0, loadTarget = 0;
    bench::RoundResult best;
};

void printHeader() {
    std::printf("%7s %5s | %8s %8s | %8s %8s %8s | %8s | %7s %8s | %8s %8s %8s\n", "tables", "cols", "load m",
                "load t", "read", "compare", "script", "total", "stmts", "lines", "base MB", "peak MB",
                "B/column");
}

void printRow(const Row& row, int columns) {
    const bench::RoundResult& r = row.best;
    std::printf("%7d %5d | %8.2f %8.2f | %8.3f %8.3f %8.3f | %8.3f | %7d %8d | %8.1f %8.1f %8.0f\n",
                row.tables, columns, row.loadMaster, row.loadTarget, r.readSeconds, r.compareSeconds,
                r.scriptSeconds, r.totalSeconds(), r.statements, r.scriptLines, r.baseRssMb, r.peakRssMb,
                r.bytesPerColumn());
}

void printSteps(const bench::RoundResult& r) {
    std::printf("        master reading by step:\n");
    for (int i = 0; i < r.stepCount; ++i)
        std::printf("          %8.3f s  %s\n", r.steps[i].seconds, r.steps[i].name);
}

void printDetails(const Row& row, const bench::SchemaShape& shape) {
    const bench::RoundResult& r = row.best;
    const bench::SchemaDifferences d = bench::schemaDifferences(shape);
    std::printf(
        "        master read: %d tables, %d columns, %d indexes, %d constraints, %d views; target: %d "
        "columns; client CPU in both readings %.3f s\n",
        r.masterTables, r.masterColumns, r.masterIndexes, r.masterConstraints, r.masterViews, r.targetColumns,
        r.extractCpuSeconds);
    std::printf(
        "        target differs by: %d extra and %d missing columns, %d retyped, %d indexes, %d views, "
        "%d missing and %d extra tables\n",
        d.extraColumns, d.missingColumns, d.retypedColumns, d.changedIndexes, d.changedViews, d.missingTables,
        d.extraTables);
    if (r.applyFailed >= 0)
        std::printf(
            "        script on a copy of the target: %d statements failed; compared again: %d statements\n",
            r.applyFailed, r.statementsAfterApply);
    std::fflush(stdout);
}

int run(const Options& o) {
    access::ConnectSettings server;
    if (o.conninfo.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "qav-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        g_clusterState = tmpl;
        std::printf("starting a throwaway PostgreSQL cluster from %s ...\n", o.pgDir.c_str());
        std::fflush(stdout);
        const test::ClusterInfo info = test::startCluster(g_clusterState, o.pgDir);
        server.conninfo = info.conninfo("postgres");
    } else {
        server.conninfo = o.conninfo;
    }

    Admin admin(server);
    std::vector<Row> rows;
    bool failed = false;
    for (const int n : o.tables) {
        const bench::SchemaShape shape{n, o.columns, o.changed};
        const std::string base = databaseBase(n, o.columns);
        // The master is the same whatever share the target changes.
        const std::string master = base + "_m";
        const std::string target = base + "_t" + std::to_string(o.changed);
        Row row;
        row.tables = n;
        if (!(o.keep && admin.exists(master)))
            row.loadMaster = buildDatabase(admin, server, master, shape, false);
        if (!(o.keep && admin.exists(target)))
            row.loadTarget = buildDatabase(admin, server, target, shape, true);
        if (o.analyze) {
            analyzeCatalogs(server, master);
            analyzeCatalogs(server, target);
        }

        for (int i = 0; i < o.repeat; ++i) {
            const bench::RoundResult r = roundInChild(server, master, target, {});
            if (!r.ok) {
                std::fprintf(stderr, "qav-bench: %d tables: %s\n", n, r.error);
                failed = true;
                break;
            }
            if (i == 0 || r.totalSeconds() < row.best.totalSeconds()) row.best = r;
        }
        if (row.best.ok && o.verify) {
            const std::string copy = base + "_c";
            admin.drop(copy);
            admin.create(copy, target);
            const bench::RoundResult r = roundInChild(server, master, target, copy);
            admin.drop(copy);
            if (r.ok) {
                row.best.applyFailed = r.applyFailed;
                row.best.statementsAfterApply = r.statementsAfterApply;
                failed = failed || r.applyFailed != 0 || r.statementsAfterApply != 0;
            } else {
                std::fprintf(stderr, "qav-bench: %d tables, verification: %s\n", n, r.error);
                failed = true;
            }
        }
        if (!o.keep) {
            admin.drop(master);
            admin.drop(target);
        }
        if (!row.best.ok) continue;
        if (rows.empty()) printHeader();
        printRow(row, o.columns);
        printDetails(row, shape);
        if (o.steps) printSteps(row.best);
        rows.push_back(row);
    }

    if (rows.size() > 1) {
        std::printf(
            "\nsummary (seconds; best of %d; target changed in %d%% of the tables; peak = resident\n"
            "high-water mark of the measuring process; B/column = (peak - base) / table columns of both)\n",
            o.repeat, o.changed);
        printHeader();
        for (const Row& row : rows)
            printRow(row, o.columns);
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArgs(std::vector<std::string>(argv + 1, argv + argc), options)) return usage();
    g_mainPid = getpid();
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    int rc = 2;
    try {
        rc = run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qav-bench: %s\n", e.what());
    }
    stopOwnCluster();
    return rc;
}
