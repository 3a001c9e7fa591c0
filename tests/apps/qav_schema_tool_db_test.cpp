// qav-schema diff and upgrade as programs: exit codes, what goes where, the saved script, and
// that a failed reading leaves the target untouched.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_captured.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_database.h"

#ifndef QAV_SCHEMA_BIN
#error "QAV_SCHEMA_BIN must name the qav-schema program"
#endif

namespace {

namespace fs = std::filesystem;

// exitCode starts at -1 until a run fills it in.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads in binary mode, so CR LF line ends are seen exactly as written.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A folder of its own for one test, removed at the end.
struct TempFolder {
    // folder is declared before path, so it already exists when path is bound to its path.
    qav::test::TempFolder folder{"qav-schema-tool-"};
    const fs::path& path = folder.path();
    std::string file(const char* name) const { return (path / name).string(); }
};

/// Runs qav-schema with @p args in folder @p cwd, without the caller's environment.
Outcome runSchema(const std::vector<std::string>& args, const TempFolder& cwd) {
    // The program path comes first, followed by the test's arguments.
    std::vector<std::string> argv{QAV_SCHEMA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    // HOME points to a folder that does not exist, so files under the user's home folder cannot
    // feed the run.
    const auto run = qav::test::runCaptured(argv, {"HOME=/nonexistent"}, cwd.path);
    // Windows text-mode output ends lines with CR LF.
    return {run.exitCode, qav::test::withLfLineEnds(run.out), qav::test::withLfLineEnds(run.err)};
}

// Builds a conninfo for the test cluster whose password the server rejects, so reading that side
// fails at authentication. The tests also check that this password never shows up in the output.
std::string wrongPassword(const std::string& dbname) {
    const auto& c = qav::test::testCluster();
    return "host=" + c.host + " port=" + std::to_string(c.port) + " user=" + c.user + " dbname=" + dbname +
           " password=Wrong-Pass-123";
}

/// Lines of a script that are neither blank nor comments.
std::vector<std::string> statementLines(const std::string& script) {
    std::vector<std::string> lines;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("/*", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

// The master adds a quoted non-ASCII column and NOT NULL on n, and has moi where the target has
// cu. Row 2 of the target has NULL in n, so setting NOT NULL fails there.
const char* const kMaster = R"sql(
    create table public.t(id integer primary key, "Tên" varchar(40), n integer not null);
    create table public.moi(id integer);
)sql";
const char* const kTarget = R"sql(
    create table public.t(id integer primary key, n integer);
    create table public.cu(id integer);
    insert into public.t values (1, 10), (2, null);
)sql";

// Each case makes one side unreadable, for diff and for upgrade in turn.
TEST(QavSchemaTool, AFailedReadingExitsTwoAndNeitherComparesNorTouchesTheTarget) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"diff, master",
         {"diff", "--master", wrongPassword(master.name()), "--target", target.conninfo(), "-o", "d.sql"}},
        {"diff, target",
         {"diff", "--master", master.conninfo(), "--target", wrongPassword(target.name()), "-o", "d.sql"}},
        {"upgrade, master",
         {"upgrade", "--master", wrongPassword(master.name()), "--target", target.conninfo()}},
        {"upgrade, target",
         {"upgrade", "--master", master.conninfo(), "--target", wrongPassword(target.name())}},
    };
    for (const auto& c : cases) {
        TempFolder cwd;
        const Outcome r = runSchema(c.args, cwd);
        // Exit 2 marks a failure before any comparison, with nothing printed on stdout.
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        // The server's authentication message is passed through to stderr.
        EXPECT_NE(r.err.find("password authentication failed"), std::string::npos) << c.what << ": " << r.err;
        // The error must name the side that could not be read; the expected word is chosen by
        // whether the case label mentions master.
        EXPECT_NE(r.err.find(std::string(c.what).find("master") != std::string::npos ? "master" : "target"),
                  std::string::npos)
            << c.what << ": " << r.err;
        // The rejected password must not appear in the error text.
        EXPECT_EQ(r.err.find("Wrong-Pass-123"), std::string::npos) << c.what;
        // Neither the diff output file nor the upgrade's default script file is written.
        EXPECT_FALSE(fs::exists(cwd.file("d.sql"))) << c.what;
        EXPECT_FALSE(fs::exists(cwd.file("khac.sql"))) << c.what;
    }
    // After all four runs the target still has cu and has no moi, so no upgrade statement ran.
    EXPECT_EQ(
        target.scalar("select to_regclass('public.cu') is not null and to_regclass('public.moi') is null"),
        "t");
}

TEST(QavSchemaTool, DiffWritesTheScriptToStdoutOrAFileAndChangesNothing) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    TempFolder cwd;

    // Without -o the script goes to stdout and stderr stays empty.
    const Outcome printed =
        runSchema({"diff", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    const std::vector<std::string> lines = statementLines(printed.out);
    for (const char* expected : {"ALTER TABLE public.t ADD \"Tên\" varchar(40);", "DROP TABLE public.cu;",
                                 "ALTER TABLE public.t ALTER COLUMN n SET NOT NULL;"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n"
                                                                                << printed.out;

    const Outcome toFile =
        runSchema({"diff", "--master", master.conninfo(), "--target", target.conninfo(), "-o", "d.sql"}, cwd);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    // With -o the file holds exactly what stdout held in the first run, and stdout stays empty.
    EXPECT_EQ(slurp(cwd.file("d.sql")), printed.out);
    // diff leaves the target schema as it was.
    EXPECT_EQ(
        target.scalar("select to_regclass('public.cu') is not null and to_regclass('public.moi') is null"),
        "t");
}

TEST(QavSchemaTool, UpgradeSkipsAFailingStatementRunsTheRestAndExitsOne) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kMaster);
    // A debugger-style name: its statements are left out of the script whole.
    master.exec("create table public.var_tam(id integer, ten text)");
    target.exec(kTarget);
    TempFolder cwd;

    const Outcome r =
        runSchema({"upgrade", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    // Exit 1 means the upgrade ran but at least one statement failed; here the NOT NULL change
    // fails on the NULL in row 2.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    // The error message, then the statement, then how many failed.
    EXPECT_NE(r.err.find("contains null values\nALTER TABLE public.t ALTER COLUMN n SET NOT NULL\n"),
              std::string::npos)
        << r.err;
    // Only the start of the failure summary, "1 of ", is checked.
    EXPECT_NE(r.err.find("qav-schema: 1 of "), std::string::npos) << r.err;
    // The statements after the failing one still ran: cu is dropped and moi exists, while the rows
    // of t keep their values, with row 2's NULL shown as "-".
    EXPECT_EQ(
        target.scalar("select to_regclass('public.cu') is null and to_regclass('public.moi') is not null"),
        "t");
    EXPECT_EQ(target.scalar(
                  "select string_agg(id || ':' || coalesce(n::text, '-'), ',' order by id) from public.t"),
              "1:10,2:-");

    // khac.sql in the current folder: the script as the installer saves it, CR LF and UTF-8.
    const std::string saved = slurp(cwd.file("khac.sql"));
    // The saved script encodes the non-ASCII column name and ends the line with CR LF.
    EXPECT_NE(saved.find("ALTER TABLE public.t ADD \"Tên\" varchar(40);\r\n"), std::string::npos) << saved;
    // The var_tam table is neither in the saved script nor created on the target.
    EXPECT_EQ(saved.find("var_tam"), std::string::npos) << saved;
    EXPECT_EQ(target.scalar("select to_regclass('public.var_tam') is null"), "t");
    // The first LF must come right after the first CR. This also fails when the file has no line
    // break at all, because npos + 1 wraps to 0 and cannot equal npos.
    EXPECT_EQ(saved.find_first_of('\n'), saved.find("\r\n") + 1) << saved;
    for (std::size_t i = saved.find('\n'); i != std::string::npos; i = saved.find('\n', i + 1))
        ASSERT_EQ(saved[i - 1], '\r') << "line break without CR at " << i;
}

TEST(QavSchemaTool, UpgradeWithEveryStatementSucceedingExitsZeroAndLeavesNothingToDo) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    // Filling the NULL lets SET NOT NULL succeed, so every statement passes.
    target.exec("update public.t set n = 0 where n is null");
    TempFolder cwd;

    // --script-out names where the script is saved; with it given, no khac.sql appears in the
    // folder.
    const Outcome r = runSchema(
        {"upgrade", "--master", master.conninfo(), "--target", target.conninfo(), "--script-out", "plan.sql"},
        cwd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(statementLines(slurp(cwd.file("plan.sql"))).empty());
    EXPECT_FALSE(fs::exists(cwd.file("khac.sql")));

    // A second diff against the upgraded target finds nothing left to do.
    const Outcome again =
        runSchema({"diff", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(statementLines(again.out).empty()) << again.out;
}

// A function whose body changed: the installer's kinds leave functions alone, --kinds all
// compares them, on diff and upgrade alike.
TEST(QavSchemaTool, KindsAllComparesWhatTheInstallerKindsLeaveAlone) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    const char* const kFunction = "create function public.phi(x numeric) returns numeric language sql as ";
    // The two function bodies differ only in the constant.
    master.exec(std::string(kFunction) + "'select x * 0.1'");
    target.exec(std::string(kFunction) + "'select x * 0.05'");
    TempFolder cwd;
    const std::vector<std::string> pair{"--master", master.conninfo(), "--target", target.conninfo()};
    const auto run = [&](const char* command, std::vector<std::string> extra) {
        std::vector<std::string> args{command};
        args.insert(args.end(), pair.begin(), pair.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return runSchema(args, cwd);
    };

    // With no --kinds and with --kinds installer alike, the function is left out, so the diff has
    // no statement lines.
    for (const auto& kinds : std::vector<std::vector<std::string>>{{}, {"--kinds", "installer"}}) {
        const Outcome installer = run("diff", kinds);
        EXPECT_EQ(installer.exitCode, 0) << installer.err;
        EXPECT_TRUE(statementLines(installer.out).empty()) << installer.out;
    }
    const Outcome all = run("diff", {"--kinds", "all"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_NE(all.out.find("CREATE OR REPLACE FUNCTION public.phi"), std::string::npos) << all.out;
    // The generated statement carries the master's body.
    EXPECT_NE(all.out.find("x * 0.1"), std::string::npos) << all.out;

    const Outcome upgrade = run("upgrade", {"--kinds", "all", "--script-out", "plan.sql"});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.err;
    // After an upgrade with all kinds, the target's function source holds the master's constant,
    // and a later diff finds nothing.
    EXPECT_NE(target.scalar("select prosrc from pg_proc where proname = 'phi'").find("0.1"),
              std::string::npos);
    const Outcome again = run("diff", {"--kinds", "all"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(statementLines(again.out).empty()) << again.out;
}

TEST(QavSchemaTool, AScriptThatCannotBeSavedRunsNothing) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    TempFolder cwd;

    // The script path lies inside a folder that does not exist, so saving fails before anything
    // runs: exit 2, "cannot write", and the target unchanged.
    const Outcome r = runSchema({"upgrade", "--master", master.conninfo(), "--target", target.conninfo(),
                                 "--script-out", cwd.file("no-such-folder/khac.sql")},
                                cwd);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(
        target.scalar("select to_regclass('public.cu') is not null and to_regclass('public.moi') is null"),
        "t");
}

// A link planted where the script goes is replaced by the script; what it points to stays.
TEST(QavSchemaTool, TheSavedScriptReplacesALinkInsteadOfWritingThroughIt) {
    // Skipped where symbolic links cannot be created.
    if (!qav::test::symlinksAvailable()) GTEST_SKIP() << "no symbolic links on this system";
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    target.exec("update public.t set n = 0 where n is null");
    TempFolder cwd;
    {
        std::ofstream victim(cwd.file("victim.txt"));
        victim << "keep me\n";
    }
    // Both the diff output name and the upgrade's default script name point at victim.txt before
    // either run.
    for (const char* link : {"khac.sql", "diff.sql"})
        fs::create_symlink(cwd.file("victim.txt"), cwd.file(link));

    const Outcome diff = runSchema(
        {"diff", "--master", master.conninfo(), "--target", target.conninfo(), "-o", "diff.sql"}, cwd);
    EXPECT_EQ(diff.exitCode, 0) << diff.err;
    const Outcome up =
        runSchema({"upgrade", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    EXPECT_EQ(up.exitCode, 0) << up.err;

    EXPECT_EQ(slurp(cwd.file("victim.txt")), "keep me\n");
    for (const char* file : {"khac.sql", "diff.sql"}) {
        EXPECT_FALSE(fs::is_symlink(cwd.file(file))) << file;
        EXPECT_FALSE(statementLines(slurp(cwd.file(file))).empty()) << file;
    }
    // No temporary file is left behind.
    int files = 0;
    // victim.txt plus the two scripts makes 3 entries; any leftover temporary file would raise the
    // count.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cwd.path))
        ++files;
    EXPECT_EQ(files, 3);
}

TEST(QavSchemaTool, UpgradeRefusesWhileAnotherUpgradeHoldsTheTarget) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kMaster);
    target.exec(kTarget);
    // The upgrade lock of the tool (the keys are its contract with every other copy of it).
    const std::unique_ptr<PGconn, decltype(&PQfinish)> other(
        PQconnectdb((target.conninfo() + " application_name=nang_cap_khac").c_str()), &PQfinish);
    ASSERT_EQ(PQstatus(other.get()), CONNECTION_OK);
    // This session takes the advisory lock with the same key pair the tool uses and holds it until
    // the connection closes; the result is freed at once.
    PQclear(PQexec(other.get(), "select pg_advisory_lock(1363236401, 12)"));
    TempFolder cwd;

    const Outcome r =
        runSchema({"upgrade", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    // The refusal exits 2 and names the database and the lock holder's application name, says
    // nothing was run, and saves no script.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("another upgrade of database " + target.name() + " is running"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nang_cap_khac"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing run"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(cwd.file("khac.sql")));
    EXPECT_EQ(
        target.scalar("select to_regclass('public.cu') is not null and to_regclass('public.moi') is null"),
        "t");
}

// Help for both commands goes to stdout with exit 0 and mentions the timeouts, data and the
// --kinds choices; --allow-data-loss is checked in upgrade's help only.
TEST(QavSchemaTool, HelpDescribesTimeoutsAndHazards) {
    TempFolder cwd;
    for (const char* command : {"diff", "upgrade"}) {
        const Outcome r = runSchema({command, "--help"}, cwd);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("--lock-timeout"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--connect-timeout"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("data"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--kinds installer|all"), std::string::npos) << r.out;
    }
    EXPECT_NE(runSchema({"upgrade", "--help"}, cwd).out.find("--allow-data-loss"), std::string::npos);
}

// A narrowed column and a renamed table: the rows of the old table and the decimals would go.
const char* const kLossyMaster = R"sql(
    create table public.t(id integer primary key, gia numeric(10,2));
    create table public.khach_hang_moi(id integer);
)sql";
const char* const kLossyTarget = R"sql(
    create table public.t(id integer primary key, gia numeric(10,4));
    insert into public.t values (1, 1.2345), (2, 2.5);
    create table public.khach_hang(id integer);
    insert into public.khach_hang values (1), (2), (3);
)sql";
// The hazard expected before the narrowing statement counts 1 row, because only 1.2345 has more
// than 2 decimals while 2.5 fits numeric(10,2).
const char* const kGiaHazard = "/* hazard: changes column \"public\".\"t\".\"gia\" from numeric(10,4) to "
                               "numeric(10,2): rounds to 2 decimal places; 1 row would change or fail */";
// The 3 rows are the three inserted into khach_hang by kLossyTarget.
const char* const kTableHazard = "/* hazard: drops table \"public\".\"khach_hang\" holding 3 rows */";

TEST(QavSchemaTool, DiffMarksEachDataLosingStatementWithAHazardLineBeforeIt) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kLossyMaster);
    target.exec(kLossyTarget);
    TempFolder cwd;

    const Outcome r = runSchema({"diff", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Each hazard line must be followed directly by the statement it warns about.
    for (const auto& [note, statement] :
         {std::pair<std::string, std::string>{kGiaHazard,
                                              "ALTER TABLE public.t ALTER COLUMN gia TYPE numeric(10,2);"},
          {kTableHazard, "DROP TABLE public.khach_hang;"}}) {
        const auto at = std::find(lines.begin(), lines.end(), note);
        ASSERT_NE(at, lines.end()) << r.out;
        ASSERT_NE(at + 1, lines.end());
        EXPECT_EQ(*(at + 1), statement) << r.out;
    }
    // Exactly 2 hazard lines appear in the whole output.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("/* hazard: "); }),
              2)
        << r.out;
}

TEST(QavSchemaTool, UpgradeRefusesAPlanThatLosesDataUnlessAllowed) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec(kLossyMaster);
    target.exec(kLossyTarget);
    // Sums up the target in one string: the gia values, the row count of the old table, and
    // whether the new table is absent. Before any change it reads "1.2345,2.5000/3/true".
    const std::string state =
        "select (select string_agg(gia::text, ',' order by id) from public.t) || '/' || "
        "(select count(*) from public.khach_hang) || '/' || "
        "(to_regclass('public.khach_hang_moi') is null)::text";
    TempFolder cwd;

    const Outcome refused =
        runSchema({"upgrade", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    // Exit 3 is the refusal: nothing on stdout, each hazard on stderr with a "qav-schema: "
    // prefix, the flag named, no script saved and the target unchanged.
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("qav-schema: hazard: drops table \"public\".\"khach_hang\" holding 3 rows\n"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("qav-schema: hazard: changes column \"public\".\"t\".\"gia\""),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--allow-data-loss"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(cwd.file("khac.sql")));
    EXPECT_EQ(target.scalar(state), "1.2345,2.5000/3/true");

    const Outcome allowed = runSchema(
        {"upgrade", "--allow-data-loss", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    // With the flag the hazards are still reported but the plan runs: gia rounds to 1.23 and 2.50,
    // and the old table is gone.
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("qav-schema: hazard: drops table"), std::string::npos) << allowed.err;
    EXPECT_EQ(target.scalar("select string_agg(gia::text, ',' order by id) from public.t"), "1.23,2.50");
    EXPECT_EQ(target.scalar("select to_regclass('public.khach_hang') is null"), "t");
}

TEST(QavSchemaTool, UpgradeRefusesATypeChangeWithoutAConversionAndLeavesItOutWhenAllowed) {
    qav::test::TestDatabase master;
    qav::test::TestDatabase target;
    master.exec("create table public.t (id integer, n timestamp, ghi_chu varchar(20));");
    // Changing n from bigint to timestamp has no conversion the server accepts.
    target.exec("create table public.t (id integer, n bigint); insert into public.t values (1, 42);");
    const std::string state = "select format_type(atttypid, atttypmod) from pg_attribute "
                              "where attrelid = 'public.t'::regclass and attname = 'n'";
    TempFolder cwd;

    const Outcome refused =
        runSchema({"upgrade", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    // The message names the column, both types and that the server cannot convert between them,
    // and says what --allow-data-loss would do.
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_NE(refused.err.find("qav-schema: hazard: changes column \"public\".\"t\".\"n\" from bigint to "
                               "timestamp without time zone, which the server cannot convert"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("leaving out the type changes the server cannot convert"), std::string::npos)
        << refused.err;
    // ghi_chu was not added, so the refused run changed nothing.
    EXPECT_EQ(target.scalar("select count(*) from pg_attribute where attrelid = 'public.t'::regclass "
                            "and attname = 'ghi_chu'"),
              "0");

    // With the flag the unconvertible change is left out of the plan and reported as left out. n
    // stays bigint with its value 42, the remaining change still runs (ghi_chu is added, empty),
    // and the saved script holds no timestamp.
    const Outcome allowed = runSchema(
        {"upgrade", "--allow-data-loss", "--master", master.conninfo(), "--target", target.conninfo()}, cwd);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("1 column type change(s) left out"), std::string::npos) << allowed.err;
    EXPECT_EQ(target.scalar(state), "bigint");
    EXPECT_EQ(target.scalar("select id || ':' || n || ':' || coalesce(ghi_chu, '-') from public.t"),
              "1:42:-");
    EXPECT_EQ(slurp(cwd.file("khac.sql")).find("timestamp"), std::string::npos);
}

TEST(QavSchemaTool, BadArgumentsShowTheUsageAndExitTwo) {
    TempFolder cwd;
    // Each argument list is wrong in one way: a missing option, a missing value, an unknown
    // option, a bad timeout, an unknown or missing --kinds value, --allow-data-loss on diff, or a
    // value given to that flag.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"diff"},
             {"diff", "--master", "x"},
             {"diff", "--master", "x", "--target", "y", "-x", "z"},
             {"upgrade", "--target", "y"},
             {"upgrade", "--master", "x", "--target"},
             {"upgrade", "--master", "x", "--target", "y", "--lock-timeout", "soon"},
             {"diff", "--master", "x", "--target", "y", "--kinds", "some"},
             {"upgrade", "--master", "x", "--target", "y", "--kinds"},
             {"diff", "--master", "x", "--target", "y", "--allow-data-loss"},
             {"upgrade", "--master", "x", "--target", "y", "--allow-data-loss=1"}}) {
        // Every case exits 2, prints nothing on stdout, and shows a usage naming upgrade's
        // options, [--allow-data-loss] among them, even when the error came from diff.
        const Outcome r = runSchema(args, cwd);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("upgrade --master CONNINFO --target CONNINFO"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[--allow-data-loss]"), std::string::npos) << r.err;
    }
}

} // namespace
