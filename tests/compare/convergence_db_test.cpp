// Upgrades on a live server through the upgrade plan that qav-schema uses: for every pair of
// schemas (from = the customer database, to = the reference), the script runs on the target
// without a failed statement, a second comparison finds nothing left to do, and every row of
// every surviving column holds what it held before.

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "tests/compare/upgrade_harness.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows queryRows(const std::string& conninfo, const std::string& sql) {
    access::Connection session(conninfo);
    const access::PgResultPtr r = session.execute(sql);
    Rows rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < PQnfields(r.get()); ++j)
            row.emplace_back(PQgetvalue(r.get(), i, j));
        rows.push_back(std::move(row));
    }
    return rows;
}

/// Always quoted, independent of the code under test.
std::string ident(const std::string& name) {
    std::string r = "\"";
    for (char c : name)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// Stored columns of ordinary tables: schema, table, column, type (a domain's base type).
const char* const kColumnsSql = R"sql(
select n.nspname, c.relname, a.attname,
       case when t.typtype = 'd' then format_type(t.typbasetype, t.typtypmod)
            else format_type(a.atttypid, a.atttypmod) end
from pg_attribute a
join pg_class c on c.oid = a.attrelid and c.relkind in ('r', 'p')
join pg_namespace n on n.oid = c.relnamespace
join pg_type t on t.oid = a.atttypid
where a.attnum > 0 and not a.attisdropped and a.attgenerated = ''
  and n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\_toast%'
order by 1, 2, a.attnum
)sql";

/// The columns that the upgrade keeps: in the target and in the master, per table, each with
/// the cast that makes its values comparable across a type change (the master's type when the
/// target knows it already).
struct SurvivingTable {
    std::string schema, table;
    std::vector<std::string> columnExprs;
};

std::vector<SurvivingTable> survivingColumns(const test::TestDatabase& master,
                                             const test::TestDatabase& target,
                                             const std::vector<std::string>& excluded) {
    std::map<std::string, std::string> masterType;
    for (const auto& r : queryRows(master.conninfo(), kColumnsSql))
        masterType[r[0] + "\x1f" + r[1] + "\x1f" + r[2]] = r[3];
    std::vector<SurvivingTable> tables;
    for (const auto& r : queryRows(target.conninfo(), kColumnsSql)) {
        const auto found = masterType.find(r[0] + "\x1f" + r[1] + "\x1f" + r[2]);
        if (found == masterType.end()) continue;
        bool skip = false;
        for (const auto& e : excluded)
            skip = skip || e == r[0] + "." + r[1] + "." + r[2];
        if (skip) continue;
        std::string expr = "q." + ident(r[2]);
        if (target.scalar("select to_regtype(" + std::string("'") + found->second + "') is not null") == "t")
            expr = "(" + expr + ")::" + found->second;
        if (tables.empty() || tables.back().schema != r[0] || tables.back().table != r[1])
            tables.push_back({r[0], r[1], {}});
        tables.back().columnExprs.push_back("quote_nullable((" + expr + ")::text)");
    }
    return tables;
}

/// Per table: row count and md5 over the sorted rows of its surviving columns (sorted bytewise,
/// whatever collations the columns have).
std::map<std::string, std::string> checksums(const test::TestDatabase& db,
                                             const std::vector<SurvivingTable>& tables) {
    std::map<std::string, std::string> sums;
    for (const auto& t : tables) {
        std::string row = "concat_ws('|'";
        for (const auto& e : t.columnExprs)
            row += ", " + e;
        row += ")";
        sums[t.schema + "." + t.table] =
            db.scalar("select count(*) || ' ' || md5(coalesce(string_agg(r, E'\\n' order by r collate "
                      "\"C\"), '')) from (select " +
                      row + " as r from " + ident(t.schema) + "." + ident(t.table) + " q) s");
    }
    return sums;
}

struct UpgradeOutcome {
    bool extracted = false;
    std::string errorText;
    std::vector<std::string> compareMessages;
    std::vector<std::string> failures; ///< statement texts
    std::string failureReport;
    std::string script;
    int executed = 0;
};

/// What qav-schema upgrade does, without the file.
UpgradeOutcome upgrade(const test::TestDatabase& master, const test::TestDatabase& target) {
    test::UpgradeRun run = test::runUpgrade(master.conninfo(), target.conninfo());
    UpgradeOutcome out{run.extracted, run.errorText, run.compareMessages, {}, {}, run.script, run.executed};
    for (const upgrade::TFailedUnit& unit : run.failedUnits) {
        out.failures.push_back(unit.statement);
        out.failureReport += unit.error + "\n" + unit.statement + "\n\n";
    }
    return out;
}

/// The script of a second comparison and how many statements it holds.
std::pair<int, std::string> diff(const test::TestDatabase& master, const test::TestDatabase& target) {
    return test::leftToDo(master.conninfo(), target.conninfo());
}

/// A schema script of the payload folder of the source tree.
std::string payload(const char* name) {
    const std::string root = QAV_SOURCE_DIR "/";
    std::ifstream in(root + "payload/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << root << "payload/" << name;
    return s.str();
}

/// The collation of every stored column of ordinary tables, by schema, table and column.
std::map<std::string, std::string> columnCollations(const test::TestDatabase& db) {
    std::map<std::string, std::string> r;
    for (const auto& row : queryRows(db.conninfo(), R"sql(
            select n.nspname || '.' || c.relname || '.' || a.attname, coalesce(co.collname, '')
            from pg_attribute a
            join pg_class c on c.oid = a.attrelid and c.relkind in ('r', 'p')
            join pg_namespace n on n.oid = c.relnamespace
            left join pg_collation co on co.oid = a.attcollation
            where a.attnum > 0 and not a.attisdropped
              and n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\_toast%'
         )sql"))
        r[row[0]] = row[1];
    return r;
}

struct Pair {
    const char* name;
    std::string from; ///< the target before the upgrade, with its rows
    std::string to;   ///< the master
    /// Statements that fail because of the target's rows (never because of the script), the
    /// SQL that repairs those rows, and the columns it changes; the upgrade then runs again.
    std::vector<std::string> dataFailures = {};
    std::string dataRepair = {};
    std::vector<std::string> repairedColumns = {};
    /// The pair uses the ICU collations; skipped on a server built without ICU.
    bool needsIcu = false;
};

const char* const kOperatorFunctions = R"sql(
create function public.my_eq(a integer, b integer) returns boolean language sql immutable as 'select a = b';
create function public.my_ne(a integer, b integer) returns boolean language sql immutable as 'select a <> b';
create function public.my_cmp(a integer, b integer) returns integer language sql immutable
    as 'select case when a < b then -1 when a > b then 1 else 0 end';
)sql";

std::vector<Pair> pairs() {
    return {
        {"columns",
         R"sql(
            create table public.t(id integer primary key, a integer, b varchar(10), c text default 'x',
                                  d numeric(10,2) not null, e integer, gone text, g char(3));
            insert into public.t values (1, 10, 'mot', 'c1', 1.50, 7, 'x', 'ab'), (2, null, null, null, 2, 0, null, null);
         )sql",
         R"sql(
            create table public.t(id integer primary key, a bigint, b varchar(40), c text default 'y',
                                  d numeric(12,2), e integer not null default 0, g char(3) default 'zz',
                                  added date default current_date, n integer not null default 5);
         )sql"},
        {"defaults the server prints another way",
         R"sql(
            create table public.nhat_ky(id integer primary key);
            insert into public.nhat_ky values (1), (2);
         )sql",
         R"sql(
            create table public.nhat_ky(id integer primary key, luc timestamptz default now(),
                                        ngay date default ('now'::text)::date);
            create table public.nhat_ky_moi(id integer primary key, luc timestamp default now());
         )sql"},
        {"constraints",
         R"sql(
            create table public.kh(id integer not null, ma varchar(10) not null, constraint kh_pkey primary key (ma));
            create table public.ct(id integer primary key, kh_id integer, so numeric(10,2),
                                   constraint ct_so_check check (so > 0),
                                   constraint ct_old_unique unique (so));
            create table public.x(id integer primary key, ma varchar(10) references public.kh(ma));
            insert into public.kh values (1, 'A'), (2, 'B');
            insert into public.ct values (1, 1, 5), (2, null, 7);
            insert into public.x values (1, 'A');
         )sql",
         R"sql(
            create table public.kh(id integer not null, ma varchar(10) not null, constraint kh_pkey primary key (id),
                                   constraint kh_ma_key unique (ma));
            create table public.ct(id integer primary key, kh_id integer, so numeric(10,2),
                                   constraint ct_so_check check (so >= 0 and so < 1000),
                                   constraint ct_kh_fkey foreign key (kh_id) references public.kh(id)
                                       on delete set null deferrable initially deferred);
            create table public.x(id integer primary key, ma varchar(10));
         )sql"},
        {"indexes",
         R"sql(
            create table public.t(id integer, ten text, ngay date, flag boolean, tags text[]);
            create index t_ten_idx on public.t(ten);
            create index t_ngay_idx on public.t(ngay);
            create index t_gone_idx on public.t(flag);
            create unique index t_id_partial on public.t(id) where flag;
            insert into public.t values (1, 'An', '2024-01-01', true, '{a}'), (2, 'Bình', null, false, null);
         )sql",
         R"sql(
            create table public.t(id integer, ten text, ngay date, flag boolean, tags text[]);
            create index t_ten_idx on public.t(lower(ten));
            create index t_ngay_idx on public.t(ngay desc nulls last) include (ten);
            create unique index t_id_uq on public.t(id);
            create unique index t_id_partial on public.t(id) where not flag;
            create index t_ten_hash on public.t using hash (ten);
            create index t_tags_gin on public.t using gin (tags);
            create index t_ten_pattern on public.t(ten text_pattern_ops);
         )sql"},
        {"sequences",
         R"sql(
            create sequence public.s_changed increment by 1;
            create sequence public.s_old;
            create sequence public.s_int as integer maxvalue 1000;
            create table public.t(id bigint not null default nextval('public.s_changed'), ten text);
            insert into public.t(ten) values ('a'), ('b');
         )sql",
         R"sql(
            create sequence public.s_changed increment by 5 maxvalue 3000000000 cycle cache 10;
            create sequence public.s_new as bigint start with 5000000000 maxvalue 9000000000000;
            create sequence public.s_int as integer maxvalue 2000 no cycle;
            create table public.t(id bigint not null default nextval('public.s_changed'), ten text,
                                  so bigint default nextval('public.s_new'));
         )sql"},
        {"views over views and over a retyped column",
         R"sql(
            create schema bc;
            create table public.t(id integer, ten varchar(10), so integer);
            create view public.v1 as select id, ten, so from public.t;
            create view public.v2 as select id, so from public.v1 where so > 0;
            create view bc.v3 as select id from public.v2;
            create view public.v_old as select id from public.v2;
            insert into public.t values (1, 'a', 5), (2, 'b', -1);
         )sql",
         R"sql(
            create schema bc;
            create table public.t(id integer, ten varchar(40), so bigint);
            create view public.v1 as select id, ten, so from public.t;
            create view public.v2 as select id, so, ten from public.v1 where so >= 0;
            create view bc.v3 as select id, ten from public.v2;
            create view bc.v4 as select count(*) as n from bc.v3;
         )sql"},
        {"a new view over a changed view",
         R"sql(
            create table public.t(id integer, so integer);
            create view public.v1 as select id from public.t;
            insert into public.t values (1, 2);
         )sql",
         R"sql(
            create schema bc;
            create table public.t(id integer, so integer);
            create view public.v1 as select id, so from public.t;
            create view bc.v2 as select id, so from public.v1;
         )sql"},
        {"domains with checks",
         R"sql(
            create domain public.ma_tk as varchar(20) check (value <> '');
            create domain public.so_tien as numeric(18,2) constraint so_tien_duong check (value >= 0);
            create domain public.cu as integer check (value > 0);
            create table public.t(id integer, tk public.ma_tk, tien public.so_tien, c public.cu);
            insert into public.t values (1, '111', 5, 1), (2, '331', 0, null);
         )sql",
         R"sql(
            create domain public.ma_tk as varchar(20) check (value ~ '^[0-9]+$');
            create domain public.so_tien as numeric(18,2) default 0 constraint so_tien_duong check (value >= 0)
                constraint so_tien_tran check (value < 1000000);
            create domain public.ty_le as numeric(5,2) check (value between 0 and 100);
            create table public.t(id integer, tk public.ma_tk, tien public.so_tien, tl public.ty_le);
         )sql"},
        {"composite and enum types",
         R"sql(
            create type public.dia_chi as (so_nha varchar(50), tinh varchar(100));
            create type public.old_t as (x integer);
            create type public."Loại" as enum ('PT', 'PC', 'Hóa đơn');
            create table public.kh(id integer, dc public.dia_chi);
            insert into public.kh values (1, row('12', 'Huế')), (2, null);
         )sql",
         R"sql(
            create type public.dia_chi as (so_nha varchar(50), tinh varchar(100));
            create type public."Loại" as enum ('PT', 'PC', 'Hóa đơn');
            create type public.cap as (a integer, "Tên" text);
            create table public.kh(id integer, dc public.dia_chi, loai public."Loại" default 'PT', c public.cap);
         )sql"},
        {"operators, operator classes and conversions", std::string(kOperatorFunctions) + R"sql(
            create operator public.=== (procedure = public.my_ne, leftarg = integer, rightarg = integer);
            create operator public.<<< (procedure = public.my_ne, leftarg = integer, rightarg = integer);
            create operator class public.old_ops for type integer using btree as
                operator 1 <, operator 2 <=, operator 3 =, operator 4 >=, operator 5 >,
                function 1 public.my_cmp(integer, integer);
            create conversion public.old_conv for 'LATIN2' to 'UTF8' from iso8859_to_utf8;
         )sql",
         std::string(kOperatorFunctions) + R"sql(
            create operator public.=== (procedure = public.my_eq, leftarg = integer, rightarg = integer);
            create operator public.>>> (procedure = public.my_eq, leftarg = integer, rightarg = integer,
                                        commutator = operator(public.>>>));
            create operator class public.my_int4_ops for type integer using btree as
                operator 1 <, operator 2 <=, operator 3 =, operator 4 >=, operator 5 >,
                function 1 public.my_cmp(integer, integer);
            create conversion public.qav_latin1_utf8 for 'LATIN1' to 'UTF8' from iso8859_1_to_utf8;
            create table public.t(id integer);
            create index t_id_ops on public.t(id public.my_int4_ops);
         )sql"},
        {"names that need quoting",
         R"sql(
            create schema "Kế toán";
            create table "Kế toán"."Sổ Cái"("Mã TK" varchar(10) not null, "Số tiền" numeric(18,2), "Cũ" text,
                                            constraint "Khóa chính" primary key ("Mã TK"));
            create table public."KhachHang"("MaKH" varchar(10), "Tên KH" text);
            create index "Chỉ mục tên" on public."KhachHang"("Tên KH");
            create view "Kế toán"."Báo cáo tháng" as select "Mã TK", "Số tiền" from "Kế toán"."Sổ Cái";
            insert into "Kế toán"."Sổ Cái" values ('111', 10, 'x'), ('331', null, null);
            insert into public."KhachHang" values ('KH01', 'Bình Minh');
         )sql",
         R"sql(
            create schema "Kế toán";
            create sequence "Kế toán"."Số CT";
            create domain "Kế toán"."Mã TK" as varchar(20) check (value <> '');
            create table "Kế toán"."Sổ Cái"("Mã TK" varchar(20) not null, "Số tiền" numeric(18,2) default 0,
                                            "Số CT" bigint default nextval('"Kế toán"."Số CT"'),
                                            constraint "Khóa chính" primary key ("Mã TK"),
                                            constraint "Kiểm tra" check ("Số tiền" is null or "Số tiền" >= 0));
            create table public."KhachHang"("MaKH" varchar(20) not null default 'KH', "Tên KH" text,
                                            "TK" "Kế toán"."Mã TK");
            create unique index "Chỉ mục tên" on public."KhachHang"("MaKH") where "Tên KH" is not null;
            create view "Kế toán"."Báo cáo tháng" as select "Mã TK", "Số tiền", "Số CT" from "Kế toán"."Sổ Cái";
         )sql"},
        {"several schemas",
         R"sql(
            create schema a;
            create schema b;
            create schema cu;
            create table a.t(id integer, x text);
            create table b.t(id integer, x text, y text);
            create table cu.t(id integer);
            create sequence cu.s;
            insert into a.t values (1, 'a1');
            insert into b.t values (2, 'b2', 'y');
         )sql",
         R"sql(
            create schema a;
            create schema b;
            create schema moi;
            create table a.t(id integer, x text, y text);
            create table b.t(id integer, x text);
            create table moi.t(id integer primary key);
            create table public.t(id integer);
         )sql"},
        {"QAV 11 customer database to QAV 12",
         // A customer without a credit limit: the column becomes NOT NULL only once the rows
         // hold a value.
         payload("qav11_cu.sql") + "update public.khach_hang set han_muc_no = null where ma_kh = 'KH002';",
         payload("chuan.sql"),
         {"ALTER TABLE public.khach_hang ALTER COLUMN han_muc_no SET NOT NULL"},
         "update public.khach_hang set han_muc_no = 0 where han_muc_no is null",
         {"public.khach_hang.han_muc_no"}},
        {"column collations",
         R"sql(
            create table public.t(id integer primary key, a text, b text collate "C", c varchar(10),
                                  d text collate "POSIX", tags text[]);
            create table public.k(id integer, ten text, ma varchar(10) collate "C");
            create index k_ten_idx on public.k(ten);
            create unique index k_ma_idx on public.k(ma);
            create view public.k_v as select id, ten, ma from public.k where ten <> '';
            insert into public.t values (1, 'b', 'B', 'x', 'd', '{a,B}'), (2, null, 'a', null, null, null);
            insert into public.k values (1, 'Bình', 'a'), (2, 'an', 'B');
         )sql",
         R"sql(
            create table public.t(id integer primary key, a text collate "C", b text, c varchar(20) collate "POSIX",
                                  d text collate "C", tags text[] collate "C", added text collate "C",
                                  added_array varchar(5)[] collate "POSIX");
            create table public.k(id integer, ten text collate "C", ma varchar(10));
            create index k_ten_idx on public.k(ten);
            create unique index k_ma_idx on public.k(ma);
            create view public.k_v as select id, ten, ma from public.k where ten <> '';
            create table public.moi(id integer, ten text collate "C", ma varchar(5)[] collate "POSIX", x text);
         )sql"},
        {"ICU column collations",
         R"sql(
            create table public.t(id integer, a text, b text collate "und-x-icu");
            create index t_a_idx on public.t(a);
            insert into public.t values (1, 'a', 'b'), (2, 'B', null);
         )sql",
         R"sql(
            create table public.t(id integer, a text collate "und-x-icu", b text);
            create index t_a_idx on public.t(a);
            create table public.moi(id integer, ten text collate "und-x-icu");
         )sql",
         {},
         {},
         {},
         true},
    };
}

void PrintTo(const Pair& p, std::ostream* os) {
    *os << p.name;
}

class Convergence : public ::testing::TestWithParam<Pair> {};

TEST_P(Convergence, UpgradeRunsCleanlyLeavesNothingToDoAndKeepsTheRows) {
    const Pair& p = GetParam();
    test::TestDatabase master;
    test::TestDatabase target;
    if (p.needsIcu && master.scalar("select count(*) from pg_collation where collname = 'und-x-icu'") == "0")
        GTEST_SKIP() << "the server has no ICU collations";
    master.exec(p.to);
    target.exec(p.from);

    const std::vector<SurvivingTable> surviving = survivingColumns(master, target, p.repairedColumns);
    const std::map<std::string, std::string> before = checksums(target, surviving);

    UpgradeOutcome first = upgrade(master, target);
    ASSERT_TRUE(first.extracted) << first.errorText;
    EXPECT_TRUE(first.compareMessages.empty()) << ::testing::PrintToString(first.compareMessages);
    EXPECT_GT(first.executed, 0) << first.script;
    EXPECT_EQ(first.failures, p.dataFailures) << first.failureReport << "script:\n" << first.script;

    if (!p.dataRepair.empty()) {
        target.exec(p.dataRepair);
        const UpgradeOutcome again = upgrade(master, target);
        EXPECT_TRUE(again.failures.empty()) << again.failureReport << "script:\n" << again.script;
    }

    const auto [left, script] = diff(master, target);
    EXPECT_EQ(left, 0) << "left to do:\n" << script << "\nfirst script:\n" << first.script;
    EXPECT_EQ(checksums(target, surviving), before) << first.script;

    // The catalog itself, not only our own reading of it: every column the master has holds
    // the master's collation.
    const std::map<std::string, std::string> masterCollations = columnCollations(master);
    const std::map<std::string, std::string> targetCollations = columnCollations(target);
    for (const auto& [column, collation] : masterCollations) {
        const auto found = targetCollations.find(column);
        if (found != targetCollations.end()) {
            EXPECT_EQ(found->second, collation) << column << "\nfirst script:\n" << first.script;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, Convergence, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A name built to break out of its quotes: the object is dropped and nothing else runs.
TEST(ConvergenceHostileNames, TargetOnlyObjectsAreDroppedAndNothingElseRuns) {
    test::TestDatabase master;
    test::TestDatabase target;
    const char* const common = R"sql(
        create table public.keep(id integer primary key, ten text);
        insert into public.keep values (1, 'một'), (2, 'hai');
    )sql";
    master.exec(common);
    target.exec(std::string(common) + R"sql(
        create table public."x""; drop table public.keep; --"(id integer);
        alter table public.keep add column "c"";delete from public.keep;--" integer;
        create view public."v"";drop table public.keep;--" as select id from public.keep;
        create sequence public."s"";drop table public.keep;--";
    )sql");

    const UpgradeOutcome run = upgrade(master, target);
    ASSERT_TRUE(run.extracted) << run.errorText;
    EXPECT_TRUE(run.failures.empty()) << run.failureReport << run.script;
    EXPECT_EQ(run.executed, 4) << run.script; // table, column, view, sequence: one drop each
    EXPECT_EQ(target.scalar("select string_agg(id || ten, ',' order by id) from public.keep"), "1một,2hai");
    EXPECT_EQ(target.scalar("select count(*) from pg_class where relname like '%drop table%'"), "0");
    EXPECT_EQ(diff(master, target).first, 0);
}

} // namespace
