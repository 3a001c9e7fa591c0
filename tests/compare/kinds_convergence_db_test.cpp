// Sequences, views over views, domains with checks, composite types and operators on a live
// server: the script that the comparison writes runs statement by statement on the target,
// and a second comparison of the two databases then writes no statement at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/connection.h"
#include "compare/comparer.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "script/sql_exec.h"
#include "structure/db_structure.h"
#include "structure/objs.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

/// The structure of one database, read as the upgrade step reads it.
struct Reading {
    // Declaration order matters for teardown: members are destroyed in reverse, so x goes first,
    // before the connection wrapper and structure it holds pointers to. cnn goes before session,
    // which it points at.
    access::Connection session;
    extract::TDBCConnectionPq cnn;
    structure::TDBStructure st;
    extract::TPGDBExtract x;
    std::vector<std::string> errors;

    // Connects the extractor to the connection wrapper and the structure before anything is read.
    // ExtractDatabase must be called afterwards to fill st.
    explicit Reading(const std::string& conninfo) : session(conninfo) {
        cnn.SetDatabase(&session);
        st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        x.SetDBCConnection(&cnn);
        x.SetDBStructure(&st);
        // The same object set the comparer uses below, so both sides read exactly the kinds that
        // get compared.
        x.SetExtractObjects(compare::InstallerCompareObjects());
        x.SetShowFullLog(false);
        // Collected and printed only when ExtractDatabase fails.
        x.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
    }
};

/// Statements (not comments) of one comparison of the two databases, each as one text.
std::vector<std::string> compareDatabases(const std::string& masterInfo, const std::string& targetInfo) {
    // Both readings live only inside this function. The comparer reads their structures before
    // they go out of scope.
    Reading master(masterInfo);
    Reading target(targetInfo);
    // gtest's ASSERT_* cannot be used in a function that returns a value, so a failed read is
    // recorded and the comparison still runs.
    EXPECT_TRUE(master.x.ExtractDatabase()) << ::testing::PrintToString(master.errors);
    EXPECT_TRUE(target.x.ExtractDatabase()) << ::testing::PrintToString(target.errors);

    script::TPGSQLExec exec;
    compare::TDBComparer comparer;
    std::vector<std::string> errors;
    comparer.OnErrorMessage = [&errors](const void*, const std::string& t) { errors.push_back(t); };
    comparer.SetCompareObjects(compare::InstallerCompareObjects());
    comparer.SetSQLExec(&exec);
    comparer.SetDBStructureMaster(&master.st);
    comparer.SetDBStructureTarget(&target.st);
    comparer.CompareDatabases();
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

    // Unlike the fixture's statements(), only comments are dropped here. Each line ends in "\n",
    // so one entry is one statement text sent to the server at once.
    std::vector<std::string> statements;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
        const structure::TStatement* st = exec.Statements(i);
        if (st->Typ == structure::TStatType::stComment) continue;
        std::string text;
        for (const std::string& line : st->Text)
            text += line + "\n";
        statements.push_back(text);
    }
    return statements;
}

// Objects both databases share, so the comparison should leave them alone. Table public.t uses
// both domains and holds the rows later checked.
const char* const kCommon = R"sql(
create schema ketoan;
create domain ketoan.ma_tk as varchar(20) check (value <> '');
create domain public.so_tien as numeric(18,2) not null default 0 constraint so_tien_duong check (value >= 0);
create table public.t (id integer, amount public.so_tien, code ketoan.ma_tk);
create function public.my_eq(a integer, b integer) returns boolean language sql immutable as 'select a = b';
create function public.my_ne(a integer, b integer) returns boolean language sql immutable as 'select a <> b';
)sql";

const char* const kMaster = R"sql(
create domain public.dem as integer check (value > 0) check (value < 1000);
create domain public."MaTK" as integer check (value > 0);
create domain public.bits as bit varying(5);
create domain public.nhan as text;
create type public.cap as (a integer, "Tên" text);
create sequence public.s_big as bigint increment by 10 start with 5000000000 maxvalue 9000000000000 cycle;
create sequence public.s_int as integer;
create sequence public.s_changed increment by 5 maxvalue 3000000000 cycle;
create view public.base_v as select id, amount from public.t;
create view public.top_v as select id from public.base_v where amount > 0;
create view public."Bảng kê" as select id, code from public.t where id > 0 with cascaded check option;
create operator public.=== (procedure = public.my_eq, leftarg = integer, rightarg = integer);
)sql";

// Differs from the master in a check value of "MaTK" (value > 1) and an extra constraint on nhan.
// It also has objects only it holds (old_dom, old_type, s_old, old_v), a different s_changed, a
// where clause in base_v, and === bound to my_ne.
const char* const kTarget = R"sql(
create domain public."MaTK" as integer check (value > 1);
create domain public.nhan as text constraint nhan_khac_rong check (value <> '');
create domain public.old_dom as integer check (value > 0);
create type public.old_type as (x integer);
create sequence public.s_changed increment by 1;
create sequence public.s_old;
create view public.base_v as select id, amount from public.t where id > 0;
create view public.top_v as select id from public.base_v where amount > 0;
create view public.old_v as select id from public.top_v;
create operator public.=== (procedure = public.my_ne, leftarg = integer, rightarg = integer);
create operator public.<<< (procedure = public.my_ne, leftarg = integer, rightarg = integer);
)sql";

} // namespace

TEST(KindsConvergence, TheUpgradeScriptRunsAndLeavesNothingToDo) {
    test::TestDatabase masterDb;
    test::TestDatabase targetDb;
    masterDb.exec(std::string(kCommon) + kMaster);
    targetDb.exec(std::string(kCommon) + kTarget);
    // Both amounts satisfy so_tien_duong (value >= 0), so any re-created domain check must accept
    // them.
    targetDb.exec("insert into public.t values (1, 2.50, 'a'), (2, 0, 'b')");

    const std::vector<std::string> script = compareDatabases(masterDb.conninfo(), targetDb.conninfo());
    ASSERT_FALSE(script.empty());

    // Statement by statement on one session, as the upgrade runs it.
    access::Connection session(targetDb.conninfo());
    // Each statement runs on its own. A failure is caught and recorded, and the loop goes on, so
    // all failures show in one report.
    std::vector<std::string> failures;
    for (const std::string& text : script) {
        try {
            session.execute(text);
        } catch (const std::exception& e) {
            failures.push_back(std::string(e.what()) + "\n" + text);
        }
    }
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures) << "\nscript:\n"
                                  << ::testing::PrintToString(script);

    // A second full reading and comparison. An empty result means the target converged.
    const std::vector<std::string> again = compareDatabases(masterDb.conninfo(), targetDb.conninfo());
    EXPECT_TRUE(again.empty()) << ::testing::PrintToString(again);

    // What the script changed is really there.
    EXPECT_EQ(targetDb.scalar("select seqincrement || ' ' || seqmax || ' ' || seqcycle from pg_sequence "
                              "where seqrelid = 'public.s_changed'::regclass"),
              "5 3000000000 true");
    // The maximum lies beyond the 32-bit range, so it must be stored as bigint.
    EXPECT_EQ(targetDb.scalar("select seqmax from pg_sequence where seqrelid = 'public.s_big'::regclass"),
              "9000000000000");
    // The constraint nhan_khac_rong, found only in the target, is gone.
    EXPECT_EQ(targetDb.scalar("select count(*) from pg_constraint where contypid = 'public.nhan'::regtype"),
              "0");
    // Both of dem's checks were created.
    EXPECT_EQ(targetDb.scalar("select count(*) from pg_constraint where contypid = 'public.dem'::regtype"),
              "2");
    // base_v lost its where clause, so ids 1 and 2 both pass through it. top_v keeps amount > 0:
    // 2.50 passes and 0 does not, so the count is 1.
    EXPECT_EQ(targetDb.scalar("select count(*) from public.top_v"), "1");
    // to_regclass and to_regtype return null for a missing name instead of raising an error, so
    // both target-only objects must have been dropped.
    EXPECT_EQ(targetDb.scalar(
                  "select to_regclass('public.old_v') is null and to_regtype('public.old_type') is null"),
              "t");
    // With === bound to my_eq, 1 === 1 is true. Bound to my_ne, it would be false.
    EXPECT_EQ(targetDb.scalar("select 1 === 1"), "t");
    // The inserted rows survived: 2.50 + 0.
    EXPECT_EQ(targetDb.scalar("select sum(amount) from public.t"), "2.50");
}
