// The sequence, view and index readers on a live server: 64-bit sequence settings, view bodies
// kept whole and schema-qualified, and what recreating an index needs (access method,
// expression keys, order, operator classes, collations, included columns, predicates).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_obj.h"
#include "structure/db_structure.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/gnr_data.h"
#include "structure/kinds/idx_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/objs.h"
#include "tests/support/test_database.h"

using namespace qav;
using structure::TCmpObjType;
using structure::TIdxKey;

namespace {

/// One extraction of a test database with sequences, tables, views and indexes.
struct Extraction {
    access::Connection session;
    extract::TDBCConnectionPq cnn;
    structure::TDBStructure st;
    extract::TPGDBExtract x;
    std::vector<std::string> log;
    std::vector<std::string> errors;

    explicit Extraction(const std::string& conninfo) : session(conninfo) {
        cnn.SetDatabase(&session);
        st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        x.SetDBCConnection(&cnn);
        x.SetDBStructure(&st);
        // Only these four kinds are read; other kinds of objects in the fixtures are left alone.
        x.SetExtractObjects(
            {TCmpObjType::coGenerator, TCmpObjType::coTable, TCmpObjType::coView, TCmpObjType::coIndex});
        x.OnLogNextLine = [this](const void*, const std::string& t) { log.push_back(t); };
        x.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
    }

    bool run() { return x.ExtractDatabase(); }
    structure::TObjs& objs() { return *st.Metadata(); }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

/// A query's first value on a session of its own whose search path is empty, as the reader's.
std::string serverText(const std::string& conninfo, const std::string& sql) {
    access::Connection c(conninfo);
    // With an empty search path, the server prints every relation with its schema, as in
    // public.hang, which is how the reader sees it.
    c.execute("set search_path = ''");
    access::PgResultPtr r = c.execute(sql);
    // Returns an empty string when the query finds no row.
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
}

/// The text without its final ";" (the statement terminator, which the parser leaves out).
std::string withoutTerminator(std::string text) {
    // Only one trailing ';' is removed, and an empty string is returned as it is.
    if (!text.empty() && text.back() == ';') text.pop_back();
    return text;
}

std::vector<std::string> names(const structure::TNamedList<structure::TFldData>& list) {
    std::vector<std::string> r;
    for (const auto& e : list)
        r.push_back(e.Name);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Sequences

const char* const kSequences = R"sql(
create schema ketoan;
create sequence public.s_default;
create sequence ketoan.s_big as bigint start 5000000000 increment by 3000000000
    minvalue 4000000000 maxvalue 9000000000000000000 cache 50 cycle;
create sequence public.s_int as integer;
create sequence public.s_desc increment by -1;
create sequence public.s_small as smallint start 10 cache 1;
create table public.t_serial (id serial, gid bigint generated always as identity);
)sql";

TEST(SequencesDbTest, SettingsAre64BitAndDefaultsStayEmpty) {
    test::TestDatabase db;
    db.exec(kSequences);
    // A sequence an extension owns is the extension's, not read.
    db.exec("create extension pg_trgm; create sequence public.s_ext; "
            "alter extension pg_trgm add sequence public.s_ext");
    Extraction e(db.conninfo());
    ASSERT_TRUE(e.run()) << (e.errors.empty() ? "" : e.errors.front());

    struct Case {
        const char* key;
        const char* start;
        const char* increment;
        const char* minValue; // as kept: empty when 1
        const char* maxValue; // as kept: empty when the bigint maximum
        bool cycle;
        std::int64_t cache;
        const char* type;
        std::int64_t minNum, maxNum;
    };
    // Defaults are kept empty: a minimum of 1 or the bigint maximum are stored as "". s_int keeps
    // 2147483647 because that differs from the bigint maximum. s_desc counts down from -1, so its
    // minimum is the bigint minimum and is kept as text, while its maximum is "-1".
    const std::vector<Case> cases = {
        {"public.s_default", "1", "1", "", "", false, 1, "bigint", 1, INT64_MAX},
        {"ketoan.s_big", "5000000000", "3000000000", "4000000000", "9000000000000000000", true, 50, "bigint",
         4000000000LL, 9000000000000000000LL},
        {"public.s_int", "1", "1", "", "2147483647", false, 1, "integer", 1, 2147483647},
        {"public.s_desc", "-1", "-1", "-9223372036854775808", "-1", false, 1, "bigint", INT64_MIN, -1},
        {"public.s_small", "10", "1", "", "32767", false, 1, "smallint", 1, 32767},
        // A serial column's sequence is an object of its own.
        {"public.t_serial_id_seq", "1", "1", "", "2147483647", false, 1, "integer", 1, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto* g = e.objs().GetGenerator(c.key);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->StartWith, c.start);
        EXPECT_EQ(g->IncrementBy, c.increment);
        EXPECT_EQ(g->MinValue, c.minValue);
        EXPECT_EQ(g->MaxValue(), c.maxValue);
        EXPECT_EQ(g->Cycle, c.cycle);
        EXPECT_EQ(g->CacheValue, c.cache);
        EXPECT_EQ(g->SeqTypeText, c.type);
        // The numeric fields must agree with the text ones; for s_desc, stoll("-1") gives -1 for
        // both start and increment.
        EXPECT_EQ(g->StartValue, std::stoll(c.start));
        EXPECT_EQ(g->IncrementValue, std::stoll(c.increment));
        EXPECT_EQ(g->MinValueNum, c.minNum);
        EXPECT_EQ(g->MaxValueNum, c.maxNum);
        // Cache follows the catalog, so a created sequence keeps its cache size.
        EXPECT_EQ(g->Cache(), std::to_string(c.cache));
        EXPECT_EQ(g->OwnUser, db.scalar("select current_user"));
        // Each sequence is logged as "---" with its full name.
        EXPECT_TRUE(e.logged("---" + g->ObjFullName()));
    }
    // An identity column's sequence belongs to its column and is not a sequence of its own.
    EXPECT_EQ(e.objs().GetGenerator("public.s_ext"), nullptr);
    // Six sequences are read; the identity column gid's sequence and s_ext are both left out of
    // the count.
    EXPECT_EQ(e.objs().Gnr.Count(), static_cast<int>(cases.size()));
    EXPECT_TRUE(e.logged("Extracting sequences..."));
}

TEST(SequencesDbTest, OlderVersionsCompleteEachSequenceFromPgSequences) {
    test::TestDatabase db;
    db.exec(kSequences);
    Extraction e(db.conninfo());
    // The version is switched after construction but before run, and only sequences are requested,
    // so the older reading path runs alone.
    e.st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_9x);
    e.x.SetExtractObjects({TCmpObjType::coGenerator});
    ASSERT_TRUE(e.run()) << (e.errors.empty() ? "" : e.errors.front());

    auto* big = e.objs().GetGenerator("ketoan.s_big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->StartWith, "5000000000");
    EXPECT_EQ(big->IncrementBy, "3000000000");
    EXPECT_EQ(big->MinValue, "4000000000");
    EXPECT_EQ(big->MaxValue(), "9000000000000000000");
    EXPECT_TRUE(big->Cycle);
    EXPECT_EQ(big->Cache(), "50");
    auto* def = e.objs().GetGenerator("public.s_default");
    ASSERT_NE(def, nullptr);
    // On the older path, s_default's minimum and maximum still read as empty, and its cache as
    // "1".
    EXPECT_EQ(def->MinValue, "");
    EXPECT_EQ(def->MaxValue(), "");
    EXPECT_EQ(def->Cache(), "1");
}

TEST(SequencesDbTest, StopFlagEndsTheReadAfterTheFirstSequence) {
    test::TestDatabase db;
    db.exec(kSequences);
    Extraction e(db.conninfo());
    // The stop flag is static, shared by every extractor, so the guard clears it on any exit from
    // the test, an assertion failure included, and later tests are not stopped.
    struct StopGuard {
        ~StopGuard() { extract::TPGDBExtract::SetStopRequested(false); }
    } guard;
    // The pump callback is called while reading; once the first sequence is in the list, it asks
    // the extraction to stop.
    e.x.OnPumpMessages = [&] {
        if (e.objs().Gnr.Count() == 1) extract::TPGDBExtract::SetStopRequested(true);
    };
    e.run();
    // Exactly one sequence is read, and the view step never begins, so the stop ends the whole
    // extraction and not just the sequence step.
    EXPECT_EQ(e.objs().Gnr.Count(), 1);
    EXPECT_EQ(e.objs().Viw.Count(), 0);
    EXPECT_FALSE(e.logged("Extracting views..."));
}

// ---------------------------------------------------------------------------------------------
// Views

const char* const kViews = R"sql(
create schema ketoan;
create role kt_owner;
create table public.hang (ma text primary key, ten text, nhom integer, sl numeric(12,2));
create view public.v_hang as select ma, ten, sl from hang;
comment on view public.v_hang is 'Danh mục
hàng hóa';
create view public.v_hang_a as select ma, sl from v_hang where ma like 'A%';
create view ketoan."Báo Cáo" as select h.ma, h.sl from hang h join v_hang_a a on a.ma = h.ma;
alter view ketoan."Báo Cáo" owner to kt_owner;
create view ketoan.v_phuc_tap as
    with t as (select ma, nhom, sl from hang where ten ilike '%gạo%')
    select ma, sum(sl) over (partition by nhom order by ma) as luy_ke from t
    union all
    select ma, sl from hang
    except
    select ma, sl from v_hang_a;
create view public.v_kiem with (security_barrier) as select ma, nhom from hang where nhom > 0
    with local check option;
)sql";

TEST(ViewsDbTest, BodiesAreWholeAndSchemaQualified) {
    test::TestDatabase db;
    db.exec(kViews);
    Extraction e(db.conninfo());
    ASSERT_TRUE(e.run()) << (e.errors.empty() ? "" : e.errors.front());
    // Five views: all those the fixture creates.
    ASSERT_EQ(e.objs().Viw.Count(), 5);

    // Every body is the server's whole text as read with an empty search path, trimmed, CR LF.
    for (const char* key :
         {"public.v_hang", "public.v_hang_a", "ketoan.Báo Cáo", "ketoan.v_phuc_tap", "public.v_kiem"}) {
        SCOPED_TRACE(key);
        auto* v = e.objs().GetView(key);
        ASSERT_NE(v, nullptr);
        // The reference body comes from pg_get_viewdef under an empty search path, so it is
        // schema-qualified just like the reader's.
        const std::string def = serverText(
            db.conninfo(), "select pg_catalog.pg_get_viewdef(c.oid) from pg_catalog.pg_class c join "
                           "pg_catalog.pg_namespace n on n.oid = c.relnamespace where n.nspname = '" +
                               v->Schema() + "' and c.relname = '" + v->ObjName() + "'");
        ASSERT_FALSE(def.empty());
        // The terminators are dropped on both sides, so only the body text is compared, and
        // normalizeText brings the server's text to the stored form.
        EXPECT_EQ(withoutTerminator(v->Body()), withoutTerminator(structure::normalizeText(def)));
        EXPECT_TRUE(e.logged("---" + v->ObjFullName()));
    }

    // A view of ketoan reading tables of public names them with their schema, whatever search
    // path it was created under, and views over views name the views likewise.
    auto* bc = e.objs().GetView("ketoan.Báo Cáo");
    EXPECT_NE(bc->Body().find("FROM (public.hang h"), std::string::npos) << bc->Body();
    EXPECT_NE(bc->Body().find("JOIN public.v_hang_a a"), std::string::npos) << bc->Body();
    // The owner comes from ALTER VIEW ... OWNER TO, not from the role that created the view.
    EXPECT_EQ(bc->OwnUser, "kt_owner");
    // Flds holds the view's output columns in select-list order.
    EXPECT_EQ(names(bc->Flds), (std::vector<std::string>{"ma", "sl"}));

    // Nothing after a leading WITH, a window clause, ILIKE, UNION or EXCEPT is cut off.
    const std::string& body = e.objs().GetView("ketoan.v_phuc_tap")->Body();
    // rfind at position 0 can only match at the start, so the body must begin with the CTE.
    EXPECT_EQ(body.rfind("WITH t AS (", 0), 0U) << body;
    // ILIKE comes back from the server as the ~~* operator, so that is the form searched for.
    for (const char* part : {"~~* '%gạo%'", "OVER (PARTITION BY", "UNION ALL", "EXCEPT"})
        EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
    // The last line, after the final CR LF, is the FROM of the EXCEPT branch, so the body runs to
    // the very end of the statement.
    EXPECT_EQ(withoutTerminator(body).substr(body.rfind("\r\n")), "\r\n   FROM public.v_hang_a") << body;

    auto* vh = e.objs().GetView("public.v_hang");
    EXPECT_EQ(vh->Description(), "Danh mục\r\nhàng hóa");
    EXPECT_EQ(vh->OwnUser, db.scalar("select current_user"));
    EXPECT_EQ(names(vh->Flds), (std::vector<std::string>{"ma", "ten", "sl"}));
    for (const auto& f : vh->Flds)
        EXPECT_EQ(f.Obj->OwnObj, vh);
    EXPECT_EQ(vh->CheckOption, "");
    EXPECT_EQ(vh->RelOptions, "");

    auto* vk = e.objs().GetView("public.v_kiem");
    EXPECT_EQ(vk->CheckOption, "local");
    // The security_barrier option is kept as "name=value" in RelOptions. The check option is kept
    // in its own field, so it does not appear in the body.
    EXPECT_EQ(vk->RelOptions, "security_barrier=true");
    EXPECT_EQ(vk->Body().find("CHECK OPTION"), std::string::npos);

    EXPECT_TRUE(e.logged("Extracting views..."));
}

// ---------------------------------------------------------------------------------------------
// Indexes

const char* const kIndexes = R"sql(
create schema ketoan;
create table public.hang (ma text primary key, ten text, nhom integer, sl numeric(12,2), ma_vc varchar(20),
    ghi_chu text, kho integer constraint hang_kho_uq unique);
create index hang_multi on public.hang (nhom, sl desc nulls last, ten nulls first);
create unique index hang_ten_uq on public.hang (ten);
create index hang_hash on public.hang using hash (nhom);
create index hang_partial on public.hang (nhom) where sl > 0;
create index hang_expr on public.hang (nhom, lower(ten), (nhom + 1) desc);
create index hang_incl on public.hang (nhom) include (sl, ghi_chu);
create index hang_pattern on public.hang (ten text_pattern_ops, ma_vc);
create index hang_coll on public.hang (ten collate "C" desc);
create unique index hang_nnd on public.hang (ghi_chu) nulls not distinct;
create table ketoan.chung_tu (id integer primary key,
    ma_hang text constraint ct_ma_hang_idx references public.hang (ma));
-- An index named like the foreign key on its column is an index all the same.
create index ct_ma_hang_idx on ketoan.chung_tu (ma_hang);
)sql";

// col makes a key on a column with an empty expression; expr makes a key on an expression with an
// empty column, and no operator class or collation.
TIdxKey col(const char* c, bool desc = false, bool nullsFirst = false, const char* opc = "",
            const char* coll = "") {
    return TIdxKey{c, "", desc, nullsFirst, opc, coll};
}
TIdxKey expr(const char* x, bool desc = false, bool nullsFirst = false) {
    return TIdxKey{"", x, desc, nullsFirst, "", ""};
}

TEST(IndexesDbTest, KeysOrderOperatorClassesIncludedColumnsAndPredicates) {
    test::TestDatabase db;
    db.exec(kIndexes);
    Extraction e(db.conninfo());
    ASSERT_TRUE(e.run()) << (e.errors.empty() ? "" : e.errors.front());

    struct Case {
        const char* key;
        std::vector<std::string> flds; // the key columns up to the first expression
        std::vector<TIdxKey> keys;
        std::vector<std::string> include;
        const char* predicate;
        bool unique;
        const char* method;
        bool nullsNotDistinct;
    };
    // In hang_multi, sl DESC NULLS LAST gives descending without nulls first, and ten NULLS FIRST
    // gives ascending with nulls first. A bare DESC, as in hang_expr and hang_coll, means nulls
    // first. The expression (nhom + 1) is printed with double parentheses, and the collation keeps
    // its quotes.
    const std::vector<Case> cases = {
        {"public.hang.hang_multi",
         {"nhom", "sl", "ten"},
         {col("nhom"), col("sl", true), col("ten", false, true)},
         {},
         "",
         false,
         "btree",
         false},
        {"public.hang.hang_ten_uq", {"ten"}, {col("ten")}, {}, "", true, "btree", false},
        {"public.hang.hang_hash", {"nhom"}, {col("nhom")}, {}, "", false, "hash", false},
        {"public.hang.hang_partial",
         {"nhom"},
         {col("nhom")},
         {},
         "(sl > (0)::numeric)",
         false,
         "btree",
         false},
        {"public.hang.hang_expr",
         {"nhom"},
         {col("nhom"), expr("lower(ten)"), expr("((nhom + 1))", true, true)},
         {},
         "",
         false,
         "btree",
         false},
        {"public.hang.hang_incl", {"nhom"}, {col("nhom")}, {"sl", "ghi_chu"}, "", false, "btree", false},
        {"public.hang.hang_pattern",
         {"ten", "ma_vc"},
         {col("ten", false, false, "text_pattern_ops"), col("ma_vc")},
         {},
         "",
         false,
         "btree",
         false},
        {"public.hang.hang_coll",
         {"ten"},
         {col("ten", true, true, "", "\"C\"")},
         {},
         "",
         false,
         "btree",
         false},
        {"public.hang.hang_nnd", {"ghi_chu"}, {col("ghi_chu")}, {}, "", true, "btree", true},
        {"ketoan.chung_tu.ct_ma_hang_idx", {"ma_hang"}, {col("ma_hang")}, {}, "", false, "btree", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto* idx = e.objs().GetIndex(c.key);
        ASSERT_NE(idx, nullptr);
        EXPECT_EQ(names(idx->Flds), c.flds);
        EXPECT_EQ(idx->Keys, c.keys);
        EXPECT_EQ(idx->IncludeCols, c.include);
        EXPECT_EQ(idx->Predicate, c.predicate);
        EXPECT_EQ(idx->Unique, c.unique);
        EXPECT_EQ(idx->AccessMethod, c.method);
        // IndexType is left empty for btree and otherwise holds the method name, here "hash".
        EXPECT_EQ(idx->IndexType, std::string(c.method) == "btree" ? "" : c.method);
        EXPECT_EQ(idx->NullsNotDistinct, c.nullsNotDistinct);
        // An index keeps no body; it is rebuilt from its fields.
        EXPECT_TRUE(idx->Body().empty());
        // A descending key column carries a column object marked descending; others none.
        for (int i = 0; i < idx->Flds.Count(); ++i) {
            // Flds stops at the first expression, so it never has more entries than keys and the
            // index into c.keys stays in range.
            const bool desc = c.keys[static_cast<std::size_t>(i)].Desc;
            auto* f = idx->Flds.Objects(i);
            EXPECT_EQ(f != nullptr && f->IndexSortType == 2, desc) << idx->Flds.Names(i);
        }
        const std::string indexDef =
            "select pg_catalog.pg_get_indexdef(c.oid) from pg_catalog.pg_class c join "
            "pg_catalog.pg_namespace n on n.oid = c.relnamespace where n.nspname = '" +
            idx->Schema() + "' and c.relname = '" + idx->ObjName() + "'";
        // The server's definition is taken before the index is dropped, so it can be compared with
        // the recreated one.
        const std::string def = serverText(db.conninfo(), indexDef);
        // What was read makes the same index again: the server prints the one made from the
        // statement as it printed the original.
        db.exec(idx->DropDef() + ";\n" + idx->Def());
        // Each case drops and recreates only its own index. Any clause that Def lost, such as
        // INCLUDE, a predicate or NULLS NOT DISTINCT, would change the printed definition here.
        EXPECT_EQ(serverText(db.conninfo(), indexDef), def);
        EXPECT_TRUE(e.logged("---" + idx->ObjName()));
    }
    // GetFieldsSeq lists the key columns with DESC where it applies, but leaves out any NULLS
    // clause.
    EXPECT_EQ(e.objs().GetIndex("public.hang.hang_multi")->GetFieldsSeq(), "nhom, sl DESC, ten");

    // The indexes behind the primary keys and the unique constraint are not indexes here.
    EXPECT_EQ(e.objs().Idx.Count(), static_cast<int>(cases.size()));
    EXPECT_EQ(e.objs().GetIndex("public.hang.hang_pkey"), nullptr);
    EXPECT_EQ(e.objs().GetIndex("public.hang.hang_kho_uq"), nullptr);
    EXPECT_TRUE(e.logged("Extracting indexes..."));
}

} // namespace
