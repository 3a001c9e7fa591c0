// Names and values reach the server byte for byte: control characters inside names and
// literals, every PostgreSQL keyword as a name, names holding a full stop, and a reader that is
// not a superuser. Each case upgrades a target to a master on a live server and then compares
// again: nothing may be left to do and the rows must be as they were.

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "access/script_splitter.h"
#include "upgrade/upgrade_plan.h"
#include "upgrade/upgrade_runner.h"
#include "script/sql_exec.h"
#include "script/sql_text_escape.h"
#include "structure/db_structure.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"
#include "structure/quoting.h"
#include "tests/compare/upgrade_harness.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

// Collects what one upgrade run yields: whether both sides could be read, the error text when they
// could not, each failed statement paired with its error, the whole script, the count of executed
// statements, and a flag for raw control characters found inside quotes.
struct Upgrade {
    bool extracted = false;
    std::string errorText;
    std::vector<std::string> failures;
    std::string script;
    int executed = 0;
    bool rawControlInQuotes = false;
};

/// Reads, compares and runs the script on the target, as qav-schema upgrade does.
Upgrade upgrade(const std::string& masterInfo, const std::string& targetInfo) {
    Upgrade out;
    // The callback sees the finished plan and walks every statement of its executor, joining the
    // statement's text lines with a newline after each. The flag only ever goes from false to
    // true, so one offending statement anywhere marks the whole run.
    const test::UpgradeRun run =
        test::runUpgrade(masterInfo, targetInfo, true, [&out](const upgrade::TUpgradePlan& plan) {
            for (int i = 0; i < plan.SQLExec().StatementsCount(); ++i) {
                std::string text;
                for (const auto& line : plan.SQLExec().Statements(i)->Text)
                    text += line + "\n";
                out.rawControlInQuotes = out.rawControlInQuotes || script::HasControlCharsInQuotes(text);
            }
        });
    out.extracted = run.extracted;
    out.errorText = run.errorText;
    out.script = run.script;
    out.executed = run.executed;
    // Each failed unit becomes one string with the error first and the statement after it, so a
    // failing expectation prints both together.
    for (const upgrade::TFailedUnit& unit : run.failedUnits)
        out.failures.push_back(unit.error + "\n" + unit.statement);
    return out;
}

/// Statements a second comparison still finds, with their script.
std::pair<int, std::string> diff(const std::string& masterInfo, const std::string& targetInfo) {
    // The first value counts the statements a fresh comparison of the two databases would still
    // produce, and zero means they have converged; the second is that comparison's script, printed
    // on failure.
    return test::leftToDo(masterInfo, targetInfo);
}

/// Runs a saved script file's text the way psql does: cut at ";" outside quotes, one by one.
void runSavedScript(const std::string& conninfo, const std::string& fileText) {
    // One connection serves the whole file, so the statements run in order in the same session.
    access::Connection c(conninfo);
    for (const auto& st : access::splitStatements(fileText)) {
        try {
            c.execute(st.text);
        } catch (const access::DbError& e) {
            ADD_FAILURE() << e.what() << "\n" << st.text;
        }
    }
}

// ---- control characters in names and literals ----

const char* const kControlCommon = R"sql(
create table public.keep(id integer primary key, v text, "old
name" text);
insert into public.keep values (1, E'one\nline', E'a\r\nb'), (2, E'tab\there', null);
)sql";

// Builds on the common part: the quoted names hold a real newline, a real tab or a doubled quote,
// and the E'' literals hold \n and \r\n in a default, a check, a comment, an index expression and
// a view.
const char* const kControlMaster = R"sql(
alter table public.keep add column "new
col" text default E'dv\nx';
comment on column public.keep."new
col" is E'note\r\nline';
create schema "s	1";
create table "s	1"."t
a"(id integer primary key,
    "c
1" text default E'd\r\nv',
    "c	2" text check ("c	2" <> E'bad\nvalue'),
    "q""
q" varchar(10));
create index "ix
1" on "s	1"."t
a"(("c
1" || E'\n'));
create view "s	1"."v
w" as select id, E'lit\nx'::text as "l
x", v from public.keep where v <> E'\r';
)sql";

TEST(NamesAndLiterals, ControlCharactersSurviveTheScriptAndItsSavedFile) {
    test::TestDatabase master;
    test::TestDatabase target;
    test::TestDatabase byFile;
    // The master gets both parts, while target and byFile get only the common one, so the upgrade
    // has to add every object of kControlMaster.
    master.exec(std::string(kControlCommon) + kControlMaster);
    target.exec(kControlCommon);
    byFile.exec(kControlCommon);
    // The C++ "\n" puts a real newline into the quoted column name, matching the name the raw
    // string created. Row 1 gives "1|one\nline|a\r\nb", and the null v of row 2 shows as "-".
    const std::string rowsSql =
        "select string_agg(id || '|' || coalesce(v, '-') || '|' || coalesce(\"old\nname\", "
        "'-'), ';' order by id) from public.keep";
    // Read before the upgrade, so the comparison afterwards shows that no step rewrote or lost a
    // row.
    const std::string before = target.scalar(rowsSql);

    const Upgrade run = upgrade(master.conninfo(), target.conninfo());
    ASSERT_TRUE(run.extracted) << run.errorText;
    EXPECT_TRUE(run.failures.empty()) << ::testing::PrintToString(run.failures) << run.script;
    EXPECT_FALSE(run.rawControlInQuotes) << run.script;
    const auto [left, leftScript] = diff(master.conninfo(), target.conninfo());
    EXPECT_EQ(left, 0) << leftScript << "\nfirst script:\n" << run.script;
    EXPECT_EQ(target.scalar(rowsSql), before);

    // The added column holds the master's default byte for byte, and the names are exact.
    EXPECT_EQ(target.scalar("select string_agg(\"new\ncol\", ',' order by id) from public.keep"),
              "dv\nx,dv\nx");
    // Lists relname.attname for the user columns of public and of the schema whose name holds a
    // tab, in "C" order and then column position. The strings match only when every name and the
    // column order agree. The C++ text "E's\\t1'" reaches the server as E's\t1'.
    const std::string namesSql = "select string_agg(c.relname || '.' || a.attname, ',' order by c.relname "
                                 "collate \"C\", a.attnum) from "
                                 "pg_attribute a join pg_class c on c.oid = a.attrelid join pg_namespace n "
                                 "on n.oid = c.relnamespace where n.nspname in ('public', E's\\t1') and "
                                 "a.attnum > 0 and not a.attisdropped";
    EXPECT_EQ(target.scalar(namesSql), master.scalar(namesSql));
    // E'new\\ncol' reaches the server as E'new\ncol', the escaped form of the column name that
    // holds a newline.
    EXPECT_EQ(target.scalar("select col_description(attrelid, attnum) from pg_attribute where attrelid = "
                            "'public.keep'::regclass and attname = E'new\\ncol'"),
              "note\r\nline");
    // Both rows of keep pass the view's v <> E'\r' filter ('one\nline' and 'tab\there'), so the
    // literal shows up twice.
    EXPECT_EQ(target.scalar("select string_agg(\"l\nx\", ',') from \"s\t1\".\"v\nw\""), "lit\nx,lit\nx");

    // The saved file, CR LF lines run by psql-like splitting, does the same.
    runSavedScript(byFile.conninfo(), run.script);
    const auto [leftByFile, byFileScript] = diff(master.conninfo(), byFile.conninfo());
    EXPECT_EQ(leftByFile, 0) << byFileScript;
    EXPECT_EQ(byFile.scalar(rowsSql), before);
}

// ---- keywords as names ----

TEST(NamesAndLiterals, EveryKeywordIsQuotedAsATableAndAColumnName) {
    test::TestDatabase master;
    test::TestDatabase target;
    std::size_t n = 0;
    // Fills n with the count of keywords and returns the array that holds them.
    const std::string_view* words = structure::pgQuotedKeywords(n);
    std::string ours;
    std::string ddl;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string w(words[i]);
        ours += (i ? "," : "") + w;
        // Each keyword names a table in kw, that table's key column, and a second column with "_"
        // appended to the keyword.
        ddl += "create table kw.\"" + w + "\"(\"" + w + "\" integer primary key, \"" + w + "_\" text);\n";
    }
    // The local list must equal the server's reserved (R), type-or-function-name (T) and
    // column-name (C) keywords. The order is compared too, so the local array has to be sorted in
    // "C" order.
    EXPECT_EQ(master.scalar("select string_agg(word, ',' order by word collate \"C\") from pg_get_keywords() "
                            "where catcode in ('R', 'T', 'C')"),
              ours);
    // Not in public: the upgrade leaves out statements naming public.var...
    master.exec("create schema kw;\n" + ddl);

    const Upgrade run = upgrade(master.conninfo(), target.conninfo());
    ASSERT_TRUE(run.extracted) << run.errorText;
    EXPECT_TRUE(run.failures.empty()) << ::testing::PrintToString(run.failures);
    // There must be exactly one plain table in kw for each keyword, which shows that no CREATE was
    // lost.
    EXPECT_EQ(target.scalar("select count(*) from pg_class where relkind = 'r' and relnamespace = "
                            "'kw'::regnamespace"),
              std::to_string(n));
    const auto [left, leftScript] = diff(master.conninfo(), target.conninfo());
    EXPECT_EQ(left, 0) << leftScript;
}

/// The keywords that the server does not take as every kind of bare name, from the server.
std::vector<std::string> serverQuotedKeywords(const test::TestDatabase& db) {
    std::vector<std::string> words;
    // Rows come back in byte order, and row.at(0) is their only column.
    for (const auto& row : db.rows("select word from pg_get_keywords() where catcode in ('R', 'T', 'C') "
                                   "order by word collate \"C\""))
        words.push_back(row.at(0));
    return words;
}

TEST(NamesAndLiterals, EveryKeywordNamesEveryKindOfObjectInPublic) {
    test::TestDatabase master;
    test::TestDatabase target;
    const std::vector<std::string> words = serverQuotedKeywords(master);
    // Guards against an empty or short list, which would let every check below pass without
    // testing anything.
    ASSERT_GT(words.size(), 100u);
    // Tables, columns and checks in public; the other kinds in schemas of their own, since an
    // index, a sequence, a view and a table share one namespace per schema.
    std::string ddl = "create schema kx; create schema ks; create schema kv; create schema kc;\n";
    std::string indexCols;
    std::string uniqueCols;
    std::string foreignCols;
    for (const std::string& w : words) {
        const std::string q = "\"" + w + "\"";
        // For each keyword, a public table whose column and check constraint both carry the
        // keyword, plus a text column. The view in kv selects that column from the table, so every
        // view depends on a table.
        ddl += "create table public." + q + "(" + q + " integer constraint " + q + " check (" + q +
               " >= 0), \"" + w + "_\" text);\n";
        ddl += "create sequence ks." + q + " start 3;\n";
        ddl += "create view kv." + q + "(" + q + ") as select " + q + " from public." + q + ";\n";
        // The index, unique and foreign-key columns are gathered into one wide table each, which
        // is built after the loop. kc.t is created before kc.f because the foreign keys of kc.f
        // reference its unique columns.
        indexCols += ", " + q + " integer";
        uniqueCols += ", " + q + " integer constraint " + q + " unique";
        foreignCols += ", " + q + " integer constraint " + q + " references kc.t(" + q + ")";
    }
    ddl += "create table kx.t(id integer" + indexCols + ");\n";
    // Each index carries the keyword as its name and covers the column of kx.t that has the same
    // name.
    for (const std::string& w : words)
        ddl += "create index \"" + w + "\" on kx.t(\"" + w + "\");\n";
    ddl += "create table kc.t(id integer" + uniqueCols + ");\n";
    ddl += "create table kc.f(id integer" + foreignCols + ");\n";
    master.exec(ddl);

    const Upgrade run = upgrade(master.conninfo(), target.conninfo());
    ASSERT_TRUE(run.extracted) << run.errorText;
    EXPECT_TRUE(run.failures.empty()) << ::testing::PrintToString(run.failures);
    // Every object of the master is in the target, by kind and name: the list shows those missing.
    const std::string objectsSql =
        "select c.relkind::text || ':' || c.relnamespace::regnamespace || '.' || c.relname from pg_class c "
        "where c.relnamespace in ('public'::regnamespace, 'kx'::regnamespace, 'ks'::regnamespace, "
        "'kv'::regnamespace, 'kc'::regnamespace) "
        "union all select 'col:' || attrelid::regclass || '.' || attname from pg_attribute "
        "where attrelid in ('kx.t'::regclass, 'kc.t'::regclass, 'kc.f'::regclass) and attnum > 0 "
        "union all select contype::text || ':' || conrelid::regclass || '.' || conname from pg_constraint "
        "where connamespace in ('public'::regnamespace, 'kc'::regnamespace)";
    // Master rows minus target rows leaves what the target lacks. Objects that only the target has
    // are not reported here; the later diff catches them.
    std::set<std::vector<std::string>> missing;
    for (const auto& row : master.rows(objectsSql))
        missing.insert(row);
    for (const auto& row : target.rows(objectsSql))
        missing.erase(row);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    const auto [left, leftScript] = diff(master.conninfo(), target.conninfo());
    EXPECT_EQ(left, 0) << leftScript;
}

// ---- names holding a full stop ----

TEST(NamesAndLiterals, SchemaAndTableNamesWithAFullStopConverge) {
    test::TestDatabase master;
    test::TestDatabase target;
    const char* const common = R"sql(
        create schema "my.app";
        create table "my.app"."a.b"(id integer primary key, v text);
        insert into "my.app"."a.b" values (1, 'mot'), (2, 'hai');
    )sql";
    // On top of the common part, the master adds a sequence with a dotted name that the table's id
    // column owns and uses as its default, an index, a view, a second sequence, a serial child
    // with a foreign key, and a bigserial table.
    master.exec(std::string(common) + R"sql(
        create sequence "my.app"."a.b_id_seq" owned by "my.app"."a.b".id;
        alter table "my.app"."a.b" alter column id set default nextval('"my.app"."a.b_id_seq"'::regclass);
        create index "ix.v" on "my.app"."a.b"(v);
        create view "my.app"."v.w" as select id, v from "my.app"."a.b";
        create sequence "my.app"."s.q" start 5;
        create table "my.app".child(id serial primary key, ab_id integer references "my.app"."a.b"(id));
        create table "my.app"."c.d"(id bigserial primary key);
    )sql");
    target.exec(common);
    // id || v yields "1mot" for the first row, so the expected text carries both rows in id order.
    const std::string rowsSql = "select string_agg(id || v, ',' order by id) from \"my.app\".\"a.b\"";

    const Upgrade run = upgrade(master.conninfo(), target.conninfo());
    ASSERT_TRUE(run.extracted) << run.errorText;
    EXPECT_TRUE(run.failures.empty()) << ::testing::PrintToString(run.failures) << run.script;
    const auto [left, leftScript] = diff(master.conninfo(), target.conninfo());
    EXPECT_EQ(left, 0) << leftScript << "\nfirst script:\n" << run.script;
    EXPECT_EQ(target.scalar(rowsSql), "1mot,2hai");
    // pg_get_serial_sequence returns the owned sequence's name in quoted form. The target's id
    // must therefore be owned by the new sequence, with the full stops in its name intact.
    EXPECT_EQ(target.scalar("select pg_get_serial_sequence('\"my.app\".\"a.b\"', 'id')"),
              "\"my.app\".\"a.b_id_seq\"");
}

// ---- reading without a superuser ----

struct PgConnCloser {
    // As a unique_ptr deleter, this makes PQfinish run on every way out of the constructor,
    // including the throws.
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct PgMemFree {
    // The verifier that PQencryptPasswordConn returns has to be released with PQfreemem rather
    // than delete or free.
    void operator()(char* p) const { PQfreemem(p); }
};

/// A login role without superuser for one test; dropped after the test's databases.
class PlainRole {
public:
    PlainRole() {
        static std::atomic<int> counter{0};
        // The process tag and a counter shared by every instance in the process keep the names
        // apart between parallel processes and between cases of one test.
        m_name = "qav_plain_" + std::to_string(qav::test::processTag()) + "_" + std::to_string(counter++);
        std::random_device rd;
        // Each pass draws one of the 16 hex digits, which gives a 24-character password.
        for (int i = 0; i < 24; ++i)
            m_password += "0123456789abcdef"[rd() % 16];
        // Only the verifier travels in SQL text, never the password itself.
        std::unique_ptr<PGconn, PgConnCloser> c(
            PQconnectdb(test::testCluster().conninfo("postgres").c_str()));
        if (PQstatus(c.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c.get()));
        // The verifier is computed on the client, using the connection for the server's settings.
        // A null result throws with that connection's error.
        std::unique_ptr<char, PgMemFree> verifier(
            PQencryptPasswordConn(c.get(), m_password.c_str(), m_name.c_str(), "scram-sha-256"));
        if (!verifier) throw std::runtime_error(PQerrorMessage(c.get()));
        // The role can log in but gets no superuser, database-creating or role-creating right.
        test::execOn("postgres", "create role " + m_name +
                                     " login nosuperuser nocreatedb nocreaterole password '" +
                                     std::string(verifier.get()) + "'");
    }
    ~PlainRole() {
        // The error is reported as a test failure instead of being rethrown, because an exception
        // leaving a destructor would end the process.
        try {
            test::execOn("postgres", "drop role if exists " + m_name);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // A copy would drop the same role twice.
    PlainRole(const PlainRole&) = delete;
    PlainRole& operator=(const PlainRole&) = delete;

    const std::string& name() const { return m_name; }
    std::string conninfo(const std::string& dbname) const {
        const auto& cl = test::testCluster();
        // The values are not quoted. The name holds only letters, digits and underscores, and the
        // password only hex digits.
        return "host=" + cl.host + " port=" + std::to_string(cl.port) + " user=" + m_name +
               " password=" + m_password + " dbname=" + dbname + " connect_timeout=10";
    }

private:
    std::string m_name;
    std::string m_password;
};

TEST(NamesAndLiterals, AnOwnerWithoutSuperuserReadsComparesAndUpgrades) {
    PlainRole role; // declared first: dropped after the databases it owns
    test::TestDatabase master;
    test::TestDatabase target;
    // Makes the role the owner of both databases; the schema work below runs as the role through
    // SET ROLE.
    for (const auto* db : {&master, &target})
        test::execOn("postgres", "alter database " + db->name() + " owner to " + role.name());
    // SET ROLE makes the role the owner of the objects created here, which the owner check below
    // relies on.
    master.exec("set role " + role.name() + R"sql(;
        create table public.so_cai(id integer primary key, ten text);
        create view public.v_so_cai as select id, ten from public.so_cai;
        create sequence public.so_ct;
        comment on table public.so_cai is 'Sổ cái';
    )sql");
    target.exec("set role " + role.name() + R"sql(;
        create table public.so_cai(id integer primary key);
        insert into public.so_cai values (1), (2);
    )sql");
    // Proves that the role really lacks superuser, so the reading below cannot succeed through
    // superuser rights.
    ASSERT_EQ(master.scalar("select rolsuper from pg_roles where rolname = '" + role.name() + "'"), "f");

    {
        // The block closes both of the role's connections before the full run below opens its own.
        // The extraction reads each owner as the role sees it.
        access::Connection m(role.conninfo(master.name()));
        access::Connection t(role.conninfo(target.name()));
        upgrade::TUpgradePlan plan;
        ASSERT_TRUE(plan.Extract(m, t)) << plan.ErrorText();
        auto* objs = plan.Master().Metadata();
        ASSERT_NE(objs, nullptr);
        const structure::TTblData* tbl = objs->GetTable("public.so_cai");
        ASSERT_NE(tbl, nullptr);
        EXPECT_EQ(tbl->OwnUser, role.name());
    }

    const Upgrade run = upgrade(role.conninfo(master.name()), role.conninfo(target.name()));
    ASSERT_TRUE(run.extracted) << run.errorText;
    EXPECT_TRUE(run.failures.empty()) << ::testing::PrintToString(run.failures);
    const auto [left, leftScript] = diff(role.conninfo(master.name()), role.conninfo(target.name()));
    EXPECT_EQ(left, 0) << leftScript;
    // The target's two rows survive the columns, view and sequence that the upgrade adds.
    EXPECT_EQ(target.scalar("select count(*) from public.so_cai"), "2");
}

// ---- targets where nothing may be written ----

TEST(NamesAndLiterals, ExpressionsAreJudgedOnATargetWhereNothingMayBeWritten) {
    // A check the server prints differently once re-created from its own text (kind_ok), one
    // really changed (n_pos), the same for a default and an expression index.
    const char* const master_ = R"sql(
        create table public.phieu(id integer primary key, kind varchar(10) default 'a'::text,
            n integer, constraint kind_ok check (kind in ('a', 'b')), constraint n_pos check (n > 0));
        create index phieu_kind on public.phieu((kind || 'x'));
    )sql";
    // The target writes kind_ok, the default and the index in the longer form the server prints
    // them back in, so they mean the same as the master's. n_pos really differs: n > 1 against n >
    // 0.
    const char* const target_ = R"sql(
        create table public.phieu(id integer primary key,
            kind varchar(10) default ('a'::character varying)::text, n integer,
            constraint kind_ok check (((kind)::text = any ((array['a'::character varying, 'b'::character varying])::text[]))),
            constraint n_pos check (n > 1));
        create index phieu_kind on public.phieu((((kind)::text || 'x'::text)));
        insert into public.phieu values (1, 'a', 2), (2, 'b', 3);
    )sql";
    struct Case {
        const char* name;
        bool readOnly; ///< else a login without TEMPORARY on the target database
    };
    // Each case gets its own role and databases, so a setting made for one case cannot reach the
    // other.
    for (const Case& c : {Case{"read-only database", true}, Case{"login without TEMPORARY", false}}) {
        SCOPED_TRACE(c.name);
        PlainRole role; // declared first: dropped after the databases
        test::TestDatabase master;
        test::TestDatabase target;
        master.exec(master_);
        target.exec(target_);
        std::string targetInfo = target.conninfo();
        if (c.readOnly) {
            // Every new session on the target starts in read-only transactions, so the comparison
            // cannot create temporary objects there.
            test::execOn("postgres",
                         "alter database " + target.name() + " set default_transaction_read_only = on");
        } else {
            // Once TEMPORARY is taken from public, the role cannot make temporary objects. It owns
            // the table, so it can still alter it; the privilege query confirms 'f'.
            test::execOn("postgres", "revoke temporary on database " + target.name() + " from public");
            target.exec("alter table public.phieu owner to " + role.name());
            targetInfo = role.conninfo(target.name());
            ASSERT_EQ(target.scalar("select has_database_privilege('" + role.name() +
                                    "', current_database(), "
                                    "'TEMPORARY')"),
                      "f");
        }
        // The third argument is false only for the read-only case, which also skips every check of
        // what was executed.
        const test::UpgradeRun run = test::runUpgrade(master.conninfo(), targetInfo, !c.readOnly);
        ASSERT_TRUE(run.extracted) << run.errorText;
        // The check that means the same stays; the changed one is dropped and added again.
        EXPECT_EQ(run.script.find("kind_ok"), std::string::npos) << run.script;
        EXPECT_NE(run.script.find("n_pos"), std::string::npos) << run.script;
        EXPECT_EQ(run.script.find("phieu_kind"), std::string::npos) << run.script;
        EXPECT_EQ(run.script.find("SET DEFAULT"), std::string::npos) << run.script;
        // Said once, whatever the number of expressions asked about.
        ASSERT_EQ(run.compareMessages.size(), 1u) << ::testing::PrintToString(run.compareMessages);
        EXPECT_NE(run.compareMessages.front().find("without temporary objects"), std::string::npos)
            << run.compareMessages.front();
        if (c.readOnly) continue;
        EXPECT_TRUE(run.failedUnits.empty());
        const auto [left, leftScript] = diff(master.conninfo(), targetInfo);
        EXPECT_EQ(left, 0) << leftScript;
        // The server prints the new constraint as the master's n > 0, which shows that the drop
        // and add really ran.
        EXPECT_EQ(
            target.scalar("select pg_get_constraintdef(oid) from pg_constraint where conname = 'n_pos'"),
            "CHECK ((n > 0))");
    }
}

} // namespace
