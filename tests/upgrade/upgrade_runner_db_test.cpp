// The upgrade runner on a live server: statement text reaches the server unchanged, a failed
// re-create leaves the old object in force, constraints over violating rows are added NOT
// VALID, and a table locked by another session fails its unit after the retries instead of
// holding up the run.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "script/sql_exec.h"
#include "structure/db_structure.h"
#include "tests/support/test_database.h"
#include "upgrade/upgrade_lock.h"
#include "upgrade/upgrade_plan.h"
#include "upgrade/upgrade_runner.h"

namespace qav::upgrade {
namespace {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatType;

// Holds the outcome of one upgrade() call: whether Prepare succeeded, the plan's script, its
// number of runnable statements, the run's result and every onLog line in the order it came.
struct Upgrade {
    bool prepared = false;
    std::string script;
    int statements = 0; ///< runnable statements of the plan
    TUpgradeRunResult run;
    std::vector<std::string> log;

    // Joins each failed unit's error and statement, with a blank line after each. It is used only
    // as extra text in assertion messages.
    std::string failures() const {
        std::string text;
        for (const auto& u : run.failedUnits)
            text += u.error + "\n" + u.statement + "\n\n";
        return text;
    }
};

/// Reads, compares and runs as qav-schema upgrade does; @p beforeRun runs between the reading
/// and the run.
Upgrade upgrade(const test::TestDatabase& master, const test::TestDatabase& target,
                TUpgradeConfig config = TUpgradeConfig::Installer(),
                const std::function<void()>& beforeRun = {}) {
    // Each call opens its own pair of sessions, so repeated upgrades in one test never share state
    // through a session.
    Upgrade out;
    access::Connection m(master.conninfo());
    access::Connection t(target.conninfo());
    TUpgradePlan plan(config);
    out.prepared = plan.Prepare(m, t);
    EXPECT_TRUE(out.prepared) << plan.ErrorText();
    // The script and the statement count are taken from the plan before beforeRun. They describe
    // what the plan saw, not what the hook changes later.
    out.script = JoinScriptLines(plan.ScriptLines());
    out.statements = static_cast<int>(RunnableStatements(plan.SQLExec()).size());
    // Tests use this hook to lock tables, open transactions or commit rows after the plan is fixed
    // and before anything runs.
    if (beforeRun) beforeRun();
    TUpgradeRunEvents events;
    events.onLog = [&out](const std::string& text) { out.log.push_back(text); };
    // The run uses t, the same session that did the reading.
    out.run = RunUpgrade(t, plan, events);
    EXPECT_TRUE(out.run.started) << out.run.error;
    return out;
}

/// How many statements a second comparison still finds, and its script.
std::pair<int, std::string> diff(const test::TestDatabase& master, const test::TestDatabase& target) {
    // Only Extract and Compare are done and nothing runs. A count of 0 means the target now
    // matches the master.
    access::Connection m(master.conninfo());
    access::Connection t(target.conninfo());
    TUpgradePlan plan;
    EXPECT_TRUE(plan.Extract(m, t)) << plan.ErrorText();
    plan.Compare();
    return {plan.StatementCount(), JoinScriptLines(plan.ScriptLines())};
}

// Lists the check, foreign-key and unique constraints of public.t as "name definition", sorted by
// name and joined by "; ". Primary keys are left out, so expected strings never contain them.
const char* const kCheckDefs =
    "select string_agg(conname || ' ' || pg_get_constraintdef(oid), '; ' order by conname) "
    "from pg_constraint where conrelid = 'public.t'::regclass and contype in ('c', 'f', 'u')";

TEST(UpgradeRunner, LineFeedsInsideLiteralsAndNamesReachTheServerUnchanged) {
    test::TestDatabase master;
    test::TestDatabase target;
    // The master's new column has a line feed in its name and in its default. The target's two
    // rows make the added column fill both rows with that default.
    master.exec("create table public.t(id integer, \"x\ny\" text default 'a\nb')");
    target.exec("create table public.t(id integer); insert into public.t values (1), (2);");

    const Upgrade first = upgrade(master, target);
    EXPECT_EQ(first.run.failed, 0) << first.failures() << first.script;
    // E'x\\ny' reaches the server as an escape string, where \n becomes a line feed, so it is
    // compared with the actual column name.
    EXPECT_EQ(target.scalar("select count(*) from pg_attribute where attrelid = 'public.t'::regclass "
                            "and attname = E'x\\ny'"),
              "1");
    EXPECT_EQ(target.scalar("select pg_get_expr(adbin, adrelid) = E'''a\\nb''::text' from pg_attrdef "
                            "where adrelid = 'public.t'::regclass"),
              "t");
    EXPECT_EQ(target.scalar("select string_agg(id || ':' || \"x\ny\", ',' order by id) from public.t"),
              "1:a\nb,2:a\nb");
    // Finding nothing left in a second comparison shows the name and the default read back equal
    // to the master's.
    const auto [left, script] = diff(master, target);
    EXPECT_EQ(left, 0) << script;

    // A statement built by hand with a raw line feed inside a literal and a name, as a
    // generator that escapes nothing would give it.
    script::TPGSQLExec exec;
    // The C++ "\n" puts a raw line feed into both the quoted name and the literal of the statement
    // text.
    exec.Add("CREATE TABLE public.raw(\"p\nq\" text DEFAULT 'c\nd')", TStatType::stStatement, "public.raw",
             TDbObject::dboTable, TDbOperation::odbCreate);
    exec.Add("INSERT INTO public.raw VALUES ('e\nf'), (DEFAULT)", TStatType::stStatement, "",
             TDbObject::dboUnknown, TDbOperation::odbUnknown);
    access::Connection t(target.conninfo());
    const TUpgradeRunResult run = RunUpgrade(t, exec, TUpgradeConfig::Installer());
    // Both hand-built statements must count as executed. If not, the first failed unit's error is
    // shown.
    EXPECT_EQ(run.executed, 2) << (run.failedUnits.empty() ? "" : run.failedUnits[0].error);
    // The DEFAULT row gets 'c\nd' and the explicit row 'e\nf'. Sorted and joined with '|', they
    // must equal the escape string exactly.
    EXPECT_EQ(
        target.scalar("select string_agg(\"p\nq\", '|' order by \"p\nq\") = E'c\\nd|e\\nf' from public.raw"),
        "t");
    // No carriage return may appear, so the line feeds were not turned into CR LF on the way to
    // the server.
    EXPECT_EQ(target.scalar("select count(*) from public.raw where position(E'\\r' in \"p\nq\") > 0"), "0");
}

TEST(UpgradeRunner, AFailedReCreateRollsBackItsUnitAndTheOldObjectsStay) {
    struct Case {
        const char* what;
        std::string master;
        std::string target;  ///< with its rows
        std::string catalog; ///< what must not change
    };
    // The formatted type of column ten of public.t, such as "text" or "integer".
    const char* const kColumn = "select format_type(atttypid, atttypmod) from pg_attribute "
                                "where attrelid = 'public.t'::regclass and attname = 'ten'";
    // In each case the master's new definition cannot hold over the target's rows. 100 / so
    // divides by the row with so = 0. unique (ma) meets two 'A' rows. The view needs ten as
    // integer, and the cast of 'một' fails, so the drop of v, the type change and the re-create of
    // v fail together.
    const std::vector<Case> cases = {
        {"a changed check that a row makes fail (division by zero)",
         "create table public.t(id integer, so integer, constraint t_so_check check (100 / so > 0));",
         "create table public.t(id integer, so integer, constraint t_so_check check (so >= 0));"
         "insert into public.t values (1, 0), (2, 5);",
         kCheckDefs},
        {"a changed unique key over duplicate rows",
         "create table public.t(id integer, ma text, constraint t_uq unique (ma));",
         "create table public.t(id integer, ma text, constraint t_uq unique (id));"
         "insert into public.t values (1, 'A'), (2, 'A');",
         kCheckDefs},
        {"a view over a column whose type change fails (the new view needs the new type)",
         "create table public.t(id integer, ten integer);"
         "create view public.v as select id, ten + 1 as sau from public.t;",
         "create table public.t(id integer, ten text); create view public.v as select id, ten from public.t;"
         "insert into public.t values (1, 'một'), (2, '2');",
         std::string("select pg_get_viewdef('public.v'::regclass) || (") + kColumn + ")"},
    };
    for (const auto& c : cases) {
        test::TestDatabase master;
        test::TestDatabase target;
        master.exec(c.master);
        target.exec(c.target);
        // catalogBefore and rowsBefore are taken before the run, to prove afterwards that neither
        // the definition nor the data changed.
        const std::string catalogBefore = target.scalar(c.catalog);
        // Every row of public.t as text, sorted, so any change to the data shows up.
        const char* const kRows = "select string_agg(q::text, ';' order by q::text) from public.t q";
        const std::string rowsBefore = target.scalar(kRows);

        const Upgrade run = upgrade(master, target);
        ASSERT_EQ(run.run.failedUnits.size(), 1U) << c.what << "\n" << run.failures() << run.script;
        const TFailedUnit& unit = run.run.failedUnits[0];
        EXPECT_FALSE(unit.error.empty()) << c.what;
        // The statement that failed must be one of the unit's own statements.
        EXPECT_NE(std::find(unit.statements.begin(), unit.statements.end(), unit.statement),
                  unit.statements.end())
            << c.what;
        // The drop and the re-create failed together: the old object is still in force.
        EXPECT_GE(unit.statements.size(), 2U) << c.what;
        // Only this unit failed, so the run's rolled-back count is all of its statements but the
        // failing one. A drop followed by a failed re-create gives 2 - 1 = 1.
        EXPECT_EQ(run.run.rolledBack, static_cast<int>(unit.statements.size()) - 1) << c.what;
        EXPECT_EQ(target.scalar(c.catalog), catalogBefore) << c.what;
        EXPECT_EQ(target.scalar(kRows), rowsBefore) << c.what;
        bool logged = false;
        // The unit's error must appear inside at least one log line.
        for (const auto& line : run.log)
            logged = logged || line.find(unit.error) != std::string::npos;
        EXPECT_TRUE(logged) << c.what;
    }
}

TEST(UpgradeRunner, ASchemaSwitchInsideAFailedUnitStillHoldsForTheStatementsAfterIt) {
    test::TestDatabase target;
    target.exec("create schema b; create table public.t(id integer); create view public.v as select id from "
                "public.t;");

    // The unit (drop of v, the switch to b, the failing re-create of v) rolls back, the switch
    // with it; the unqualified create after it must still land in b.
    script::TPGSQLExec exec;
    // The current schema set before each Add is recorded, so the exec holds a switch from public
    // to b between the drop and the re-create.
    exec.SetCurrentSchema("public");
    exec.Add("DROP VIEW public.v", TStatType::stStatement, "v", TDbObject::dboView, TDbOperation::odbDrop)
        ->Shema = "public";
    exec.SetCurrentSchema("b");
    exec.Add("CREATE VIEW public.v AS SELECT no_such_column FROM public.t", TStatType::stStatement, "v",
             TDbObject::dboView, TDbOperation::odbCreate)
        ->Shema = "public";
    // This create names no schema, so where it lands shows which schema is current after the
    // failed unit.
    exec.Add("CREATE TABLE after_switch(id integer)", TStatType::stStatement, "after_switch",
             TDbObject::dboTable, TDbOperation::odbCreate);
    access::Connection t(target.conninfo());
    const TUpgradeRunResult run = RunUpgrade(t, exec, TUpgradeConfig::Installer());

    ASSERT_EQ(run.failedUnits.size(), 1U);
    // Three statements in the unit: the drop, the switch to b and the create.
    EXPECT_EQ(run.failedUnits[0].statements.size(), 3U);
    // The rollback kept the old view.
    EXPECT_EQ(target.scalar("select pg_get_viewdef('public.v'::regclass) is not null"), "t");
    // After the rollback the switch to b was applied again, so the table is in b and not in
    // public.
    EXPECT_EQ(target.scalar("select to_regclass('b.after_switch') is not null and "
                            "to_regclass('public.after_switch') is null"),
              "t");
}

TEST(UpgradeRunner, ConstraintsOverViolatingRowsAreAddedNotValidAndCounted) {
    test::TestDatabase master;
    test::TestDatabase target;
    // The master adds check so >= 10 and a foreign key (a, b) to p. Both t and p have inheriting
    // children, which is what makes the counts below differ.
    master.exec(R"sql(
        create table public.p(a integer, b integer, primary key (a, b));
        create table public.pc() inherits (public.p);
        create table public.t(id integer, so integer, a integer, b integer, n integer,
                              constraint t_so_check check (so >= 10),
                              constraint t_ab_fkey foreign key (a, b) references public.p(a, b));
        create table public.c() inherits (public.t);
    )sql");
    // Worked counts: t has so = 5 and 3 below 10, giving 2. c has so = 1, giving 1. For the key,
    // (1, 1) is in p, rows with a null column are skipped and (2, 2) exists only in pc, giving 1.
    target.exec(R"sql(
        create table public.p(a integer, b integer, primary key (a, b));
        create table public.pc() inherits (public.p);
        create table public.t(id integer, so integer, a integer, b integer, n integer,
                              constraint t_so_check check (so >= 0));
        create table public.c() inherits (public.t);
        insert into public.p values (1, 1);
        -- a key of the child of p is no key of p
        insert into public.pc values (2, 2);
        -- so: two rows below 10 (a null passes); (a, b): one key without a referenced row, a
        -- key with a null column is not checked
        insert into public.t values (1, 5, 1, 1, 1), (2, 20, 1, null, 2), (3, 3, 2, 2, 3), (4, null, null, null, 4);
        -- the child's copy of the check counts the child's rows, the parent's only its own; the
        -- foreign key is the parent's alone
        insert into public.c values (5, 1, 7, 7, 5), (6, 30, 8, 8, 6);
    )sql");
    const std::string rowsBefore =
        target.scalar("select string_agg(concat_ws(',', id, so, a, b, n), ';' order by id) from public.t");

    const Upgrade run = upgrade(master, target);
    EXPECT_EQ(run.run.failed, 0) << run.failures() << run.script;
    // One warning for each constraint copy that rows violate: t's check, c's copy of the check and
    // t's foreign key.
    ASSERT_EQ(run.run.warnings.size(), 3U) << run.script;
    struct Expected {
        const char* table;
        const char* constraint;
        long long rows;
    };
    for (const Expected& e :
         {Expected{"t", "t_so_check", 2}, Expected{"c", "t_so_check", 1}, Expected{"t", "t_ab_fkey", 1}}) {
        bool found = false;
        for (const auto& w : run.run.warnings)
            if (w.constraint == e.constraint && w.table == e.table) {
                found = true;
                EXPECT_EQ(w.violatingRows, e.rows) << e.table << " " << e.constraint;
                EXPECT_FALSE(w.statement.empty());
            }
        EXPECT_TRUE(found) << e.table << " " << e.constraint;
        bool logged = false;
        for (const auto& line : run.log)
            logged = logged || line.find(e.constraint) != std::string::npos;
        EXPECT_TRUE(logged) << e.constraint;
    }
    // The key is shown as REFERENCES p without a schema because pg_get_constraintdef names it as
    // the session's search path sees it.
    EXPECT_EQ(target.scalar(kCheckDefs), "t_ab_fkey FOREIGN KEY (a, b) REFERENCES p(a, b) NOT VALID; "
                                         "t_so_check CHECK ((so >= 10)) NOT VALID");
    EXPECT_EQ(
        target.scalar("select string_agg(concat_ws(',', id, so, a, b, n), ';' order by id) from public.t"),
        rowsBefore);
    // New rows are checked.
    for (const char* insert : {"insert into public.t values (9, 1, null, null, 9)",
                               "insert into public.t values (9, 10, 5, 5, 9)"})
        EXPECT_THROW(target.exec(insert), std::exception) << insert;
}

// Constraints the target holds NOT VALID: validated when its rows satisfy them, left as they
// are (with the plan's warning) when rows violate them, and left NOT VALID with a counted
// warning when rows that violate them are committed after the plan was made.
TEST(UpgradeRunner, NotValidConstraintsAreValidatedWhenTheRowsAllowIt) {
    // Row 2 has status 'c', so only t_status_check is violated when the plan is made. The key and
    // t_v_check hold and get VALIDATE statements, while the status check gets only a warning in
    // the plan.
    test::TestDatabase master;
    test::TestDatabase target;
    const char* const tables = R"sql(
        create table public.p(id integer primary key);
        create table public.t(id integer primary key, pid integer, v integer, status text);
    )sql";
    master.exec(std::string(tables) + R"sql(
        alter table public.t add constraint t_pid_fkey foreign key (pid) references public.p(id);
        alter table public.t add constraint t_v_check check (v > 0);
        alter table public.t add constraint t_status_check check (status in ('a', 'b'));
    )sql");
    target.exec(std::string(tables) + R"sql(
        insert into public.p values (1);
        insert into public.t values (1, 1, 5, 'a'), (2, null, 7, 'c');
        alter table public.t add constraint t_pid_fkey foreign key (pid) references public.p(id) not valid;
        alter table public.t add constraint t_v_check check (v > 0) not valid;
        alter table public.t add constraint t_status_check check (status in ('a', 'b')) not valid;
    )sql");

    // A NOT VALID check still checks new rows: the violating row comes in while it is away.
    const Upgrade run = upgrade(master, target, TUpgradeConfig::Installer(), [&target] {
        // In one committed transaction the check is dropped, a row with v = -4 is inserted and the
        // check is added back NOT VALID. The plan's VALIDATE of t_v_check then meets 1 violating
        // row.
        target.exec("begin; alter table public.t drop constraint t_v_check; "
                    "insert into public.t values (3, 1, -4, 'b'); "
                    "alter table public.t add constraint t_v_check check (v > 0) not valid; commit");
    });
    // Two statements: the VALIDATE of the key and of t_v_check. The status check is not validated.
    EXPECT_EQ(run.statements, 2) << run.script;
    EXPECT_NE(run.script.find("ALTER TABLE public.t VALIDATE CONSTRAINT t_pid_fkey"), std::string::npos)
        << run.script;
    EXPECT_EQ(run.run.failed, 0) << run.failures() << run.script;
    // Only the VALIDATE that failed at run time gives a run warning. The plan's warning for the
    // status check is not in this list.
    ASSERT_EQ(run.run.warnings.size(), 1U) << run.script;
    const TNotValidConstraint& w = run.run.warnings[0];
    EXPECT_EQ(w.constraint, "t_v_check");
    EXPECT_EQ(w.table, "t"); // as the session names it (search path public)
    EXPECT_EQ(w.violatingRows, 1);
    EXPECT_TRUE(w.stayed);
    // The key became valid, and both checks stay NOT VALID over their violating rows.
    EXPECT_EQ(target.scalar("select string_agg(conname || ' ' || convalidated, ', ' order by conname) "
                            "from pg_constraint where conrelid = 'public.t'::regclass and contype <> 'p'"),
              "t_pid_fkey true, t_status_check false, t_v_check false");
    EXPECT_EQ(target.scalar("select count(*) from public.t"), "3");
    // A second comparison plans nothing more, so the checks left NOT VALID over violating rows
    // count as matching the master.
    const auto [left, script] = diff(master, target);
    EXPECT_EQ(left, 0) << script;
}

// A trigger in the way of two column changes is kept around each in its own unit: the change
// that fails on a row rolls back its unit alone, and the other change and the trigger stay.
TEST(UpgradeRunner, ADependentKeptAroundTwoChangesJoinsEachUnitAndAFailureStaysInItsOwn) {
    test::TestDatabase master;
    test::TestDatabase target;
    // The trigger fires on update of ma and ten, so it depends on both columns and is in the way
    // of each type change.
    const char* const trigger = R"sql(
        create function public.ghi() returns trigger language plpgsql as 'begin return new; end';
        create trigger kho_doi before update of ma, ten on public.kho for each row execute function public.ghi();
    )sql";
    master.exec(
        std::string("create table public.kho(id integer primary key, ma varchar(10), ten varchar(3));") +
        trigger);
    // 'quá dài' is longer than varchar(3), so only the change of ten fails on the row.
    target.exec(std::string("create table public.kho(id integer primary key, ma text, ten text);"
                            "insert into public.kho values (1, 'A1', 'quá dài');") +
                trigger);

    const Upgrade run = upgrade(master, target);
    ASSERT_EQ(run.run.failedUnits.size(), 1U) << run.failures() << run.script;
    EXPECT_NE(run.run.failedUnits[0].statement.find("ALTER COLUMN ten"), std::string::npos) << run.failures();
    // 22001 is the SQLSTATE for a string too long for its type.
    EXPECT_EQ(run.run.failedUnits[0].sqlState, "22001");
    // ma took varchar(10) from its own unit, while ten stayed text because its unit rolled back.
    EXPECT_EQ(target.scalar("select string_agg(format_type(atttypid, atttypmod), ',' order by attnum) "
                            "from pg_attribute where attrelid = 'public.kho'::regclass and attnum > 0"),
              "integer,character varying(10),text");
    // The trigger is kept, with both columns, after one unit committed and the other rolled back.
    EXPECT_EQ(
        target.scalar("select pg_get_triggerdef(oid) from pg_trigger where tgname = 'kho_doi'"),
        "CREATE TRIGGER kho_doi BEFORE UPDATE OF ma, ten ON public.kho FOR EACH ROW EXECUTE FUNCTION ghi()");
    EXPECT_EQ(target.scalar("select id || ma || ten from public.kho"), "1A1quá dài");
}

TEST(UpgradeRunner, ALockedTableFailsItsUnitNamingTheHolderAndTheRestRuns) {
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec(
        "create table public.khoa(id integer, moi text); create table public.mo(id integer, moi text);");
    target.exec("create table public.khoa(id integer); create table public.mo(id integer);");

    // Another session holds the table for as long as the test runs.
    access::Connection holder(target.conninfo() + " application_name=ke_giu_khoa");
    TUpgradeConfig config = TUpgradeConfig::Installer();
    // With a 200 ms lock timeout and 2 retries, the unit on khoa tries three times, logs "trying
    // again" twice and then fails.
    config.lockTimeoutMs = 200;
    config.lockRetries = 2;
    config.lockRetryPauseMs = 10;
    // The lock is taken only after the plan is made, so the reading is not blocked and only the
    // run meets it.
    const Upgrade run = upgrade(master, target, config, [&holder] {
        holder.execute("begin");
        holder.execute("lock table public.khoa in access exclusive mode");
    });
    // Rolling back ends the holder's transaction and frees khoa for the checks that follow.
    holder.rollback();

    ASSERT_EQ(run.run.failedUnits.size(), 1U) << run.failures() << run.script;
    const TFailedUnit& unit = run.run.failedUnits[0];
    // 55P03 is the SQLSTATE for a lock that could not be taken.
    EXPECT_EQ(unit.sqlState, "55P03");
    EXPECT_EQ(unit.lockedTable, "khoa");
    ASSERT_EQ(unit.blockers.size(), 1U);
    EXPECT_EQ(unit.blockers[0].applicationName, "ke_giu_khoa");
    // The holder sits in its open transaction doing nothing, so the server reports it as idle in
    // transaction.
    EXPECT_EQ(unit.blockers[0].state, "idle in transaction");
    EXPECT_NE(unit.error.find("khoa"), std::string::npos) << unit.error;
    EXPECT_NE(unit.error.find("ke_giu_khoa"), std::string::npos) << unit.error;
    int retries = 0;
    for (const auto& line : run.log)
        retries += line.find("trying again") != std::string::npos ? 1 : 0;
    EXPECT_EQ(retries, 2);
    // Only one moi column exists across both tables, and the next query shows it is on mo: the
    // locked table's unit failed and mo's still ran.
    EXPECT_EQ(target.scalar("select count(*) from pg_attribute where attname = 'moi' "
                            "and attrelid in ('public.khoa'::regclass, 'public.mo'::regclass)"),
              "1");
    EXPECT_EQ(target.scalar("select count(*) from pg_attribute where attname = 'moi' "
                            "and attrelid = 'public.mo'::regclass"),
              "1");
}

/// Waits (up to 20 s) until a session other than @p except waits for a lock on a relation of
/// @p db (the cluster is shared with other tests), and returns its pid (0 when none came).
int waitingSession(const test::TestDatabase& db, int except) {
    // 400 tries 50 ms apart make the 20 s limit. Each try takes the lowest pid among ungranted
    // locks in this database, leaving out @p except.
    for (int i = 0; i < 400; ++i) {
        const std::string pid = db.scalar(
            "select coalesce(min(l.pid), 0) from pg_locks l join pg_database d on d.oid = l.database "
            "where not l.granted and d.datname = current_database() and l.pid <> " +
            std::to_string(except));
        if (pid != "0") return std::stoi(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

TEST(UpgradeRunner, RowsCommittedWhileAUnitWaitsRefuseItsDropInsteadOfLosingThem) {
    // The plan drops a table and a column that are empty when it is made; an application
    // writes to both and commits while the drops wait for its locks.
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec("create table public.kh(id integer); create table public.moi(id integer);");
    // When the plan is made, ghi_chu holds only a null and ghi_tam is empty, so dropping the
    // column and dropping the table look harmless. The table moi is still created.
    target.exec("create table public.kh(id integer, ghi_chu text); insert into public.kh values (1);"
                "create table public.ghi_tam(id integer);");
    access::Connection app(target.conninfo() + " application_name=ung_dung");
    TUpgradeConfig config = TUpgradeConfig::Installer();
    // With data loss not allowed, a drop that would remove data must be refused.
    config.allowDataLoss = false;
    std::thread commitLater;
    const Upgrade run = upgrade(master, target, config, [&] {
        app.execute("begin");
        app.execute("insert into public.ghi_tam values (7)");
        app.execute("update public.kh set ghi_chu = 'giu lai'");
        // The thread commits only once the upgrade's session waits for a lock held by app, so the
        // rows are committed while the drops are waiting.
        commitLater = std::thread([&] {
            waitingSession(target, app.backendPid());
            app.commit();
        });
    });
    // The thread is joined before the checks, so the commit has certainly happened.
    commitLater.join();

    EXPECT_EQ(run.run.failed, 2) << run.failures() << run.script;
    std::vector<std::string> refused;
    for (const auto& unit : run.run.failedUnits)
        refused.push_back(unit.refusedHazard);
    std::sort(refused.begin(), refused.end());
    // Sorted, so the order in which units failed does not matter. Each refusal names the object
    // and how much data it would lose.
    EXPECT_EQ(refused, (std::vector<std::string>{
                           R"(drops column "public"."kh"."ghi_chu" holding 1 value)",
                           R"(drops table "public"."ghi_tam" holding 1 row)",
                       }));
    EXPECT_EQ(target.scalar("select id from public.ghi_tam"), "7");
    EXPECT_EQ(target.scalar("select ghi_chu from public.kh"), "giu lai");
    // The create of moi is in a unit of its own and still ran.
    EXPECT_EQ(target.scalar("select count(*) from pg_class where relname = 'moi'"), "1");
}

TEST(UpgradeRunner, AUnitEndedByADeadlockIsTriedAgainOrFailsNamingTheTables) {
    // The new foreign key locks phieu, then khach; the application holds khach and then writes
    // to phieu. The server ends the upgrade's unit, which waited first.
    struct Case {
        int retries;
        bool added;
    };
    // With 2 retries the unit that ended in deadlock is tried again and the key is added. With 0
    // retries it fails.
    for (const Case c : {Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(c.retries);
        test::TestDatabase master;
        test::TestDatabase target;
        const char* const kTables = "create table public.khach(id integer primary key, ten text);"
                                    "create table public.phieu(id integer, kh integer);";
        master.exec(std::string(kTables) + "alter table public.phieu add constraint phieu_kh_fk "
                                           "foreign key (kh) references public.khach;");
        target.exec(std::string(kTables) + "insert into public.khach values (1, 'a');");
        access::Connection app(target.conninfo() + " application_name=ung_dung");
        TUpgradeConfig config = TUpgradeConfig::Installer();
        // A 20 s lock timeout cannot fire before the server detects the deadlock, so the unit ends
        // by deadlock and not by timeout.
        config.lockTimeoutMs = 20000;
        config.lockRetries = c.retries;
        config.lockRetryPauseMs = 10;
        std::thread writer;
        const Upgrade run = upgrade(master, target, config, [&] {
            app.execute("begin");
            // The update holds a lock on khach's row. The writer's later insert into phieu then
            // waits for the upgrade, which is waiting for khach.
            app.execute("update public.khach set ten = 'b'");
            writer = std::thread([&] {
                waitingSession(target, app.backendPid());
                app.execute("insert into public.phieu values (1, 1)");
                app.commit();
            });
        });
        writer.join();

        const std::string added =
            target.scalar("select count(*) from pg_constraint where conname = 'phieu_kh_fk'");
        if (c.added) {
            EXPECT_EQ(run.run.failed, 0) << run.failures();
            EXPECT_EQ(added, "1");
            EXPECT_TRUE(std::any_of(run.log.begin(), run.log.end(), [](const std::string& line) {
                return line.find("deadlock") != std::string::npos &&
                       line.find("trying again") != std::string::npos;
            }));
        } else {
            ASSERT_EQ(run.run.failedUnits.size(), 1U) << run.script;
            // 40P01 is the SQLSTATE for a detected deadlock.
            EXPECT_EQ(run.run.failedUnits[0].sqlState, "40P01");
            // The error text must name both khach and phieu.
            EXPECT_NE(run.run.failedUnits[0].error.find("khach)"), std::string::npos) << run.failures();
            EXPECT_NE(run.run.failedUnits[0].error.find("phieu)"), std::string::npos) << run.failures();
            EXPECT_EQ(added, "0");
        }
        // In both cases the application's insert was committed.
        EXPECT_EQ(target.scalar("select count(*) from public.phieu"), "1");
    }
}

TEST(UpgradeRunner, ALostTargetStopsTheRunCountingWhatNeverRanAndARunAgainCompletesIt) {
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec("create table public.a(id integer, moi text); create table public.b(id integer, moi text);"
                "create table public.c(id integer, moi text);");
    target.exec("create table public.a(id integer); create table public.b(id integer);"
                "create table public.c(id integer);");
    // The run waits for b, held by another session, and loses its session there; the database
    // takes no new session until the test lets it again.
    access::Connection holder(target.conninfo());
    // ALTER DATABASE on the target runs from a session in the master database.
    access::Connection admin(master.conninfo()); // a database cannot close itself to sessions
    std::thread cut;
    const Upgrade run = upgrade(master, target, TUpgradeConfig::Installer(), [&] {
        holder.execute("begin");
        holder.execute("lock table public.b in access exclusive mode");
        // Once the run waits for b, the target first stops taking new sessions and then its
        // waiting backend is ended. The run loses its session and cannot open another.
        cut = std::thread([&] {
            const int pid = waitingSession(target, holder.backendPid());
            admin.execute("alter database " + target.name() + " allow_connections false");
            admin.execute("select pg_terminate_backend(" + std::to_string(pid) + ")");
        });
    });
    cut.join();
    // The held lock is released and connections are allowed again, so the second upgrade below can
    // connect.
    holder.rollback();
    admin.execute("alter database " + target.name() + " allow_connections true");

    EXPECT_TRUE(run.run.connectionLost) << run.run.error;
    EXPECT_EQ(run.run.failed, 0) << run.failures();
    EXPECT_NE(run.run.error.find("the connection to the target was lost"), std::string::npos)
        << run.run.error;
    // Every runnable statement is counted exactly once: as executed, as rolled back or as never
    // run.
    EXPECT_EQ(run.run.executed + run.run.rolledBack + run.run.notRun, run.statements) << run.script;
    EXPECT_LT(run.run.unitsApplied, run.run.unitsTotal);
    // The unit in progress when the session was lost counts as rolled back.
    EXPECT_GT(run.run.rolledBack, 0);

    // A fresh upgrade applies what the lost run left, and a last comparison finds nothing more.
    const Upgrade again = upgrade(master, target);
    EXPECT_EQ(again.run.failed, 0) << again.failures();
    EXPECT_EQ(diff(master, target).first, 0) << diff(master, target).second;
}

TEST(UpgradeRunner, TheDatabasesOwnStatementTimeoutDoesNotCancelTheUpgrade) {
    // Validating the new check takes about a second (a slow function on four rows); the
    // database cancels its sessions' statements after 500 ms.
    test::TestDatabase master;
    test::TestDatabase target;
    // Each call sleeps 0.25 s, so validating the check over four rows takes about 1 s, twice the
    // database's 500 ms statement timeout.
    const char* const kSlow = "create function public.cham(integer) returns boolean language sql immutable "
                              "as $$ select pg_sleep(0.25) is not null $$;";
    master.exec(std::string(kSlow) + "create table public.t(id integer check (public.cham(id)));");
    target.exec(std::string(kSlow) +
                "create table public.t(id integer); insert into public.t values (1), (2), (3), (4);");
    target.exec("alter database " + target.name() + " set statement_timeout = '500ms'");
    // The idle-in-transaction limit is also set to 500 ms, so a pause longer than that inside a
    // transaction would end the session.
    target.exec("alter database " + target.name() + " set idle_in_transaction_session_timeout = '500ms'");

    const Upgrade run = upgrade(master, target);
    EXPECT_EQ(run.run.failed, 0) << run.failures() << run.script;
    // The check was added and validated despite both limits.
    EXPECT_EQ(target.scalar("select count(*) from pg_constraint where contype = 'c' and convalidated "
                            "and conrelid = 'public.t'::regclass"),
              "1");
}

TEST(UpgradeRunner, OneUpgradeOfADatabaseAtATime) {
    test::TestDatabase master;
    test::TestDatabase target;
    master.exec("create table public.t(id integer, moi text); create table public.khac(id integer);");
    target.exec("create table public.t(id integer); insert into public.t values (1);");

    // Another upgrade holds the target: this one refuses, naming it, and runs nothing.
    access::Connection other(target.conninfo() + " application_name=nang_cap_khac");
    // The other session holds the target lock, so the upgrade below must refuse to start.
    TTargetLock otherLock(other);
    ASSERT_TRUE(otherLock.Acquire());
    const Upgrade refused = [&] {
        Upgrade out;
        access::Connection m(master.conninfo());
        access::Connection t(target.conninfo());
        TUpgradePlan plan;
        EXPECT_TRUE(plan.Prepare(m, t)) << plan.ErrorText();
        out.run = RunUpgrade(t, plan);
        return out;
    }();
    EXPECT_FALSE(refused.run.started);
    EXPECT_TRUE(refused.run.busy);
    // Nothing was executed and nothing failed, and the next query confirms that no object changed.
    EXPECT_EQ(refused.run.executed + refused.run.failed, 0);
    EXPECT_NE(refused.run.error.find("another upgrade of database " + target.name() + " is running"),
              std::string::npos)
        << refused.run.error;
    EXPECT_NE(refused.run.error.find("nang_cap_khac"), std::string::npos) << refused.run.error;
    // Neither was khac created nor did t get a second column.
    EXPECT_EQ(target.scalar("select count(*) from pg_class where relname in ('khac') or "
                            "(relname = 't' and relnatts > 1)"),
              "0");

    // A session takes its own lock again (the caller's before the reading, the run's own): the
    // upgrade runs, and the caller still holds the lock after it.
    otherLock.Release();
    {
        access::Connection m(master.conninfo());
        access::Connection t(target.conninfo());
        // The lock is taken on the same session the run uses. The run can take it again and must
        // not give it up at its end.
        TTargetLock own(t);
        ASSERT_TRUE(own.Acquire());
        TUpgradePlan plan;
        ASSERT_TRUE(plan.Prepare(m, t)) << plan.ErrorText();
        const TUpgradeRunResult run = RunUpgrade(t, plan);
        EXPECT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.failed, 0);
        EXPECT_GT(run.executed, 0);
        // The caller still holds the lock after the run, so the other session cannot take it until
        // own.Release().
        EXPECT_FALSE(otherLock.Acquire());
        own.Release();
        EXPECT_TRUE(otherLock.Acquire()) << otherLock.Refusal();
        otherLock.Release();
        // A run that took the lock itself lets it go at its end; its session stays open.
        const script::TPGSQLExec nothing;
        // An empty exec on a session that does not hold the lock makes the run take the lock
        // itself. It must free the lock at its end and leave the session connected.
        const TUpgradeRunResult again = RunUpgrade(t, nothing, plan.Config());
        EXPECT_TRUE(again.started) << again.error;
        EXPECT_TRUE(t.connected());
        EXPECT_TRUE(otherLock.Acquire()) << otherLock.Refusal();
    }
}

TEST(UpgradeRunner, TheCatalogReadingGivesUpOnALockedTableOrAServerThatStopsAnswering) {
    // Another session holds a table and a view. With a lock timeout the reading fails on it;
    // without one, a catalog query that waits for the lock leaves the server silent, as a stalled
    // server would, and the reading gives up after its answer timeout and says why.
    struct Case {
        int lockTimeoutMs;
        int answerTimeoutSeconds;
        const char* reason;
        bool sessionKept;
    };
    for (const Case c :
         {Case{200, 60, "lock timeout", true}, Case{0, 1, "the server sent no answer for 1.0 s", false}}) {
        SCOPED_TRACE(c.reason);
        test::TestDatabase target;
        target.exec(
            "create table public.khoa(id integer); create view public.v as select id from public.khoa;");
        access::Connection holder(target.conninfo() + " application_name=ke_giu_khoa");
        holder.execute("begin");
        holder.execute("lock table public.khoa in access exclusive mode");
        // The table and the view are both locked, so reading either one's catalog details has to
        // wait.
        holder.execute("lock table public.v in access exclusive mode");

        TUpgradeConfig config = TUpgradeConfig::Installer();
        config.lockTimeoutMs = c.lockTimeoutMs;
        config.readAnswerTimeoutSeconds = c.answerTimeoutSeconds;
        access::Connection session(target.conninfo());
        structure::TDBStructure st;
        std::vector<std::string> messages;
        // The empty argument passes no reading events. The reasons come back as messages.
        EXPECT_FALSE(ReadStructure(session, st, config, {}, messages));
        std::string text;
        for (const auto& m : messages)
            text += m + "\n";
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        if (!c.sessionKept) {
            EXPECT_FALSE(session.connected());
            // The limit was the reading's: the session opens again without it.
            EXPECT_EQ(session.settings().answerTimeoutMs, 0);
        }
        // Rolling back ends the holder's transaction so each case starts free.
        holder.rollback();
    }
}

} // namespace
} // namespace qav::upgrade
