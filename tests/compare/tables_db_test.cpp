// Tables, columns and schemas against the live server: the script that the comparison writes
// runs without a failing statement, a second comparison finds nothing left to do, and the rows
// of the surviving columns are unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/connection.h"
#include "compare/comparer.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "script/sql_exec.h"
#include "structure/db_structure.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

/// One database read with the installer's kinds.
struct Reading {
    // Declared first, so it is built before and destroyed after the members below. cnn keeps a
    // pointer to it, and x keeps pointers to cnn and st, which are declared before x for the same
    // reason.
    access::Connection session;
    extract::TDBCConnectionPq cnn;
    structure::TDBStructure st;
    extract::TPGDBExtract x;
    // Collects every message the extractor reports, in order; compareDatabases shows only the
    // first one when a read fails.
    std::vector<std::string> errors;

    // Wires the reader in steps: cnn gets the session, the structure gets the PostgreSQL 14.x
    // server kind, and the extractor gets cnn, st and the same object kinds that compareDatabases
    // gives the comparer. Both sides are therefore read with one set of kinds and compared with
    // it.
    explicit Reading(const std::string& conninfo) : session(conninfo) {
        cnn.SetDatabase(&session);
        st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        x.SetDBCConnection(&cnn);
        x.SetDBStructure(&st);
        x.SetExtractObjects(compare::InstallerCompareObjects());
        // The handler captures this, so each message goes into this Reading's own vector.
        x.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
    }
};

/// The statements (not the comments) of one comparison of master and target.
std::vector<std::string> compareDatabases(const test::TestDatabase& master,
                                          const test::TestDatabase& target) {
    // Each side gets its own session and structure, and both are read before anything is compared.
    Reading m(master.conninfo());
    Reading t(target.conninfo());
    // A failed read is recorded but does not stop the test, so the comparison then runs on
    // whatever was read. The first error message, if there is one, explains the failure.
    EXPECT_TRUE(m.x.ExtractDatabase()) << (m.errors.empty() ? "" : m.errors.front());
    EXPECT_TRUE(t.x.ExtractDatabase()) << (t.errors.empty() ? "" : t.errors.front());
    script::TPGSQLExec exec;
    compare::TDBComparer comparer;
    comparer.SetCompareObjects(compare::InstallerCompareObjects());
    comparer.SetSQLExec(&exec);
    // Each error the comparer reports becomes a test failure without stopping the comparison.
    comparer.OnErrorMessage = [](const void*, const std::string& text) { ADD_FAILURE() << text; };
    comparer.SetDBStructureMaster(&m.st);
    comparer.SetDBStructureTarget(&t.st);
    // The comparer only writes statements into exec; the target database is not touched here.
    comparer.CompareDatabases();
    std::vector<std::string> r;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
        const auto* st = exec.Statements(i);
        // Comment statements are left out, so only texts meant for the server are run against the
        // target and counted by the convergence check.
        if (st->Typ == structure::TStatType::stComment) continue;
        std::string text;
        // The lines of one statement are joined by a line break, with none at the end. For
        // example, the lines ALTER TABLE t and ADD c text become two lines of one text.
        for (const auto& line : st->Text)
            text += (text.empty() ? "" : "\n") + line;
        r.push_back(text);
    }
    return r;
}

// Formats a script for failure messages by ending each text with a semicolon and a line break.
// {"A", "B"} gives A; and B; on two lines.
std::string joined(const std::vector<std::string>& texts) {
    std::string r;
    for (const auto& t : texts)
        r += t + ";\n";
    return r;
}

// One scenario: the SQL that builds each database, plus a query whose single value stands for the
// target's kept data.
struct Case {
    const char* what;
    // Run as given on a fresh master database before the comparison.
    std::string master;
    std::string target;
    std::string rows; ///< a query over the target's surviving columns, the same before and after
};

TEST(TableConvergence, UpgradedTargetMatchesTheMasterAndKeepsItsRows) {
    // Each case mixes objects that only one side has with objects that differ. The first case also
    // has a target-only table whose name holds a double quote, a semicolon and a comment marker,
    // so its drop runs as one statement only if the name is quoted with the inner quote doubled.
    const std::vector<Case> cases = {
        {"names that need quoting",
         R"sql(
            create schema "Báo cáo";
            create table public."KhachHang"("MaKH" varchar(20) not null, "DiaChi" text);
            create table "Báo cáo"."Kỳ báo cáo"(id integer, "Số tiền" numeric(18,2));
            comment on schema "Báo cáo" is 'Báo cáo tháng';
         )sql",
         R"sql(
            create schema "Cũ";
            create table "Cũ"."KhachHang"("MaKH" varchar(5), "GhiChu" text);
            create table public."KhachHang"("MaKH" varchar(10) not null, "GhiChu" text);
            insert into public."KhachHang" values ('KH01', 'a'), ('KH02', null);
            create table public."x""; drop table t; --"(id integer);
         )sql",
         R"sql(select string_agg("MaKH", ',' order by "MaKH") from public."KhachHang")sql"},
        {"column type, default and nullability",
         R"sql(
            create table t(a integer, b varchar(40), c bigint not null default 0, d text,
                           e date default current_date, f numeric(12,2), g char(1));
         )sql",
         R"sql(
            create table t(a integer, b varchar(10) not null default 'x', c integer, d text default 'q',
                           f numeric(10,2), g char(2), old text);
            insert into t values (1, 'one', 10, 'd1', 1.5, 'a', 'gone'), (2, 'two', 20, null, null, 'b', null);
         )sql",
         "select string_agg(concat_ws('|', a, b, c, d, f, rtrim(g)), ',' order by a) from t"},
        {"types outside the mapping",
         R"sql(
            create domain ma_tk as varchar(10);
            create type "Status" as enum ('mới', 'cũ');
            create table t(id integer, tk ma_tk, s "Status", u uuid, arr integer[], bv bit varying(5));
            create table n(tk ma_tk, s "Status"[], iv interval, j jsonb);
         )sql",
         R"sql(
            create domain ma_tk as varchar(10);
            create type "Status" as enum ('mới', 'cũ');
            create table t(id integer, tk varchar(10), s "Status", u uuid, arr integer[], bv bit varying(5));
            insert into t values (1, '111', 'mới', '0e37df36-f698-11e6-8dd4-cb9ced3df976', '{1,2}', B'101');
         )sql",
         "select string_agg(concat_ws('|', id, tk, s, u, arr, bv), ',' order by id) from t"},
        {"sequences of defaults, serial and identity columns",
         R"sql(
            create schema ketoan;
            create sequence ketoan.so_ct;
            create table phieu(so bigint not null default nextval('ketoan.so_ct'), ten text);
            create table hd(id serial, ten text);
            create table old(id integer, so2 bigint default nextval('ketoan.so_ct'),
                             twice integer generated always as (id * 2) stored,
                             nr integer generated always as identity);
         )sql",
         R"sql(
            create table old(id integer);
            insert into old values (1), (2);
            create table legacy(id bigserial, ten text);
            create table ident(id integer generated by default as identity);
         )sql",
         "select string_agg(id::text, ',' order by id) from old"},
        {"columns becoming or leaving serial, identity and generated",
         R"sql(
            create table t(id serial, a integer, n integer generated always as identity,
                           g integer generated always as (a * 3) stored, h integer, k integer,
                           m integer generated always as (a * 4) stored);
         )sql",
         R"sql(
            create table t(id integer not null, a integer, n integer not null,
                           g integer generated always as (a * 2) stored,
                           h integer generated always as (a + 1) stored, k serial, m integer);
            insert into t(id, a, n) values (1, 10, 1), (2, 20, 2);
         )sql",
         "select string_agg(concat_ws('|', id, a, n, h), ',' order by id) from t"},
    };

    for (const auto& c : cases) {
        // Labels any failure below with the case's description.
        SCOPED_TRACE(c.what);
        // Fresh databases for each case, so no case sees another case's objects.
        test::TestDatabase master;
        test::TestDatabase target;
        master.exec(c.master);
        target.exec(c.target);
        // Read before the script runs. A statement that loses or rewrites data in a kept column
        // changes this value.
        const std::string rowsBefore = target.scalar(c.rows);

        const std::vector<std::string> script = compareDatabases(master, target);
        // Every case has differences, so an empty script means the comparison missed them. Because
        // this is an ASSERT, it also ends the remaining cases.
        ASSERT_FALSE(script.empty());
        // A separate session on the target runs the script one statement at a time.
        access::Connection session(target.conninfo());
        for (const auto& statement : script) {
            // A failing statement is reported together with the whole script, and the loop goes
            // on. One run therefore shows every failing statement, and the later checks still run.
            try {
                session.execute(statement);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what() << "\n" << statement << "\nscript:\n" << joined(script);
            }
        }
        // The kept columns must read the same after the upgrade as before it.
        EXPECT_EQ(target.scalar(c.rows), rowsBefore);
        // A second comparison against the upgraded target must find nothing left to do. If it
        // finds something, both scripts are printed to show what the first one left or made.
        const std::vector<std::string> again = compareDatabases(master, target);
        EXPECT_TRUE(again.empty()) << joined(again) << "\nfirst script:\n" << joined(script);
    }
}

} // namespace
