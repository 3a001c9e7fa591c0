// The constraint readers on a live server: primary, unique and foreign keys with actions, match
// types, deferral and key order; check conditions kept as one parenthesised condition;
// generated names; names that need quoting; and a check reader that fails.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/idx_data.h"
#include "structure/objs.h"
#include "tests/extract/extract_fixture.h"
#include "tests/support/test_database.h"

using namespace qav;
using structure::TCmpObjType;
using structure::TConstraintType;
using structure::TCtrData;
using structure::TMatchAction;
using structure::TUDAction;

namespace {

/// The shared extraction with this file's look-ups.
struct ConstraintExtraction : test::TableConstraintExtraction {
    using TableConstraintExtraction::TableConstraintExtraction;

    /// The constraint on @p table (schema "." table) named @p name, in ObjName or SysName.
    TCtrData* ctr(const std::string& table, const std::string& name) {
        // Scans every constraint entry and skips any whose object is not a TCtrData. The table key
        // is Schema() + "." + TblName() with no quoting, so "Kho Hàng.Phiếu Nhập" matches as
        // written. The name may match either ObjName() or SysName, so a key whose generated name
        // was moved to SysName is still found by that name. The first match wins.
        for (const auto& e : objs().Ctr) {
            auto* c = dynamic_cast<TCtrData*>(e.Obj.get());
            if (c && c->Schema() + "." + c->TblName() == table &&
                (c->ObjName() == name || c->SysName == name))
                return c;
        }
        // No match gives nullptr, which is why every caller asserts non-null before dereferencing.
        return nullptr;
    }
    // Counts constraints of one type across all tables. For example, kFixture alone gives four
    // primary keys: dm_tk, dm_kh, chung_tu and "Phiếu Nhập".
    int count(TConstraintType type) {
        int n = 0;
        for (const auto& e : objs().Ctr)
            if (auto* c = dynamic_cast<TCtrData*>(e.Obj.get()); c && c->ctType() == type) ++n;
        return n;
    }
};

// Keeps the fields' names in list order, so each comparison also checks key order. For example,
// "Khóa KH" must read {"chi_nhanh", "ma_kh"}, not the order the columns are declared in.
std::vector<std::string> names(const structure::TNamedList<structure::TFldData>& list) {
    std::vector<std::string> r;
    for (const auto& e : list)
        r.push_back(e.Name);
    return r;
}

// kFixture holds 4 primary keys, 2 unique keys, 3 foreign keys and 5 checks: four checks on
// chung_tu and one on "Phiếu Nhập". Every count in this file builds on these numbers. The schema
// "Kho Hàng" and its names with spaces and non-ASCII letters need quoting, and ck_len's literal
// ')(' puts parentheses inside a string.
const char* const kFixture = R"sql(
create schema ketoan;
create schema "Kho Hàng";

create table public.dm_tk (
    ma_tk varchar(20) primary key,
    ten_tk text not null,
    cap integer,
    loai integer,
    constraint uq_ten unique (ten_tk),
    unique (cap, loai)
);
create table public.dm_kh (ma_kh integer, chi_nhanh integer, constraint "Khóa KH" primary key (chi_nhanh, ma_kh));

create table ketoan.chung_tu (
    so_ct integer,
    dong integer,
    ma_tk varchar(20) default 'x',
    chi_nhanh integer,
    ma_kh integer,
    sl integer,
    dg integer,
    active boolean,
    ghi_chu text,
    constraint pk_ct primary key (so_ct, dong),
    foreign key (ma_tk) references public.dm_tk (ma_tk) match full on update cascade on delete set default,
    constraint fk_kh foreign key (chi_nhanh, ma_kh) references public.dm_kh (chi_nhanh, ma_kh)
        on delete set null deferrable initially deferred,
    constraint fk_tk_r foreign key (ma_tk) references public.dm_tk on delete restrict on update no action,
    check (sl > 0),
    check ((sl > 0) and (dg > 0)),
    constraint ck_active check (active),
    constraint ck_len check (length(ghi_chu) < 200 or ghi_chu <> ')(')
);
comment on constraint pk_ct on ketoan.chung_tu is 'Khóa chứng từ';

create table "Kho Hàng"."Phiếu Nhập" (
    "Số Phiếu" integer primary key,
    "Số Lượng" integer,
    constraint "Kiểm tra SL" check ("Số Lượng" >= 0)
);
)sql";

// Each test gets a fresh database with kFixture already applied. Tests that need more objects run
// further SQL on top, so kFixture's constraints still appear in their counts.
class ConstraintsDbTest : public ::testing::Test {
protected:
    void SetUp() override { db.exec(kFixture); }
    test::TestDatabase db;
};

TEST_F(ConstraintsDbTest, PrimaryAndUniqueKeysWithTheirColumnsInKeyOrder) {
    ConstraintExtraction e(db.conninfo());
    // The streamed text is the first recorded error, or empty when the extraction failed without
    // reporting one.
    ASSERT_TRUE(e.x.ExtractDatabase()) << (e.errors.empty() ? "" : e.errors.front());

    EXPECT_EQ(e.count(TConstraintType::ctPKey), 4);
    EXPECT_EQ(e.count(TConstraintType::ctUnique), 2);

    // The server's own name moves to SysName.
    auto* pk = e.ctr("public.dm_tk", "dm_tk_pkey");
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->ObjName(), "");
    EXPECT_EQ(pk->SysName, "dm_tk_pkey");
    EXPECT_EQ(pk->ObjType(), structure::TDbObject::dboPKey);
    EXPECT_EQ(names(pk->Flds), (std::vector<std::string>{"ma_tk"}));

    auto* pkct = e.ctr("ketoan.chung_tu", "pk_ct");
    ASSERT_NE(pkct, nullptr);
    EXPECT_EQ(pkct->ObjName(), "pk_ct");
    EXPECT_EQ(pkct->TblName(), "chung_tu");
    EXPECT_EQ(pkct->Schema(), "ketoan");
    EXPECT_EQ(names(pkct->Flds), (std::vector<std::string>{"so_ct", "dong"}));
    // ServerDef is the server's own printed definition, not one rebuilt from the fields.
    // DefinitionsReadAsTheServerPrintsThem checks this for every constraint.
    EXPECT_EQ(pkct->ServerDef, "PRIMARY KEY (so_ct, dong)");

    auto* pkkh = e.ctr("public.dm_kh", "Khóa KH");
    ASSERT_NE(pkkh, nullptr);
    EXPECT_EQ(names(pkkh->Flds), (std::vector<std::string>{"chi_nhanh", "ma_kh"}));

    // The server's generated name keeps the table's non-ASCII name, and the table key joins the
    // schema and table names unquoted.
    auto* pkpn = e.ctr("Kho Hàng.Phiếu Nhập", "Phiếu Nhập_pkey");
    ASSERT_NE(pkpn, nullptr);
    EXPECT_EQ(names(pkpn->Flds), (std::vector<std::string>{"Số Phiếu"}));

    auto* uq = e.ctr("public.dm_tk", "uq_ten");
    ASSERT_NE(uq, nullptr);
    EXPECT_EQ(uq->ctType(), TConstraintType::ctUnique);
    EXPECT_EQ(names(uq->Flds), (std::vector<std::string>{"ten_tk"}));
    // A unique constraint's generated name is kept as its name.
    auto* uq2 = e.ctr("public.dm_tk", "dm_tk_cap_loai_key");
    ASSERT_NE(uq2, nullptr);
    EXPECT_EQ(uq2->ObjName(), "dm_tk_cap_loai_key");
    EXPECT_EQ(names(uq2->Flds), (std::vector<std::string>{"cap", "loai"}));

    // Expects the log to hold pk_ct's Def() prefixed with "---", so a change to either the prefix
    // or Def()'s text breaks this check.
    EXPECT_NE(std::find(e.log.begin(), e.log.end(), "---" + pkct->Def()), e.log.end());
}

TEST_F(ConstraintsDbTest, ForeignKeysWithActionsMatchTypesAndDeferral) {
    ConstraintExtraction e(db.conninfo());
    ASSERT_TRUE(e.x.ExtractDatabase()) << (e.errors.empty() ? "" : e.errors.front());
    // Three foreign keys: one unnamed and two named in kFixture.
    EXPECT_EQ(e.count(TConstraintType::ctFKey), 3);

    // sysName is true when the server generated the name, so ObjName() is expected to be empty and
    // the name is found through SysName.
    struct Case {
        const char* name;
        std::vector<std::string> flds, refFlds;
        const char* refTable;
        TUDAction onUpdate, onDelete;
        TMatchAction match;
        bool deferrable, deferred;
        bool sysName;
    };
    // The unnamed key maps SET DEFAULT to udaDefault. fk_kh omits ON UPDATE and MATCH, so it reads
    // udaNoAction and maSimple. fk_tk_r gives no referenced columns, yet RefFlds must still
    // resolve to dm_tk's primary key column ma_tk.
    const std::vector<Case> cases = {
        {"chung_tu_ma_tk_fkey",
         {"ma_tk"},
         {"ma_tk"},
         "dm_tk",
         TUDAction::udaCascade,
         TUDAction::udaDefault,
         TMatchAction::maFull,
         false,
         false,
         true},
        {"fk_kh",
         {"chi_nhanh", "ma_kh"},
         {"chi_nhanh", "ma_kh"},
         "dm_kh",
         TUDAction::udaNoAction,
         TUDAction::udaNull,
         TMatchAction::maSimple,
         true,
         true,
         false},
        {"fk_tk_r",
         {"ma_tk"},
         {"ma_tk"},
         "dm_tk",
         TUDAction::udaNoAction,
         TUDAction::udaRestrict,
         TMatchAction::maSimple,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fk = e.ctr("ketoan.chung_tu", c.name);
        ASSERT_NE(fk, nullptr);
        EXPECT_EQ(fk->ctType(), TConstraintType::ctFKey);
        EXPECT_EQ(fk->ObjName().empty(), c.sysName);
        EXPECT_EQ(names(fk->Flds), c.flds);
        EXPECT_EQ(names(fk->RefFlds), c.refFlds);
        // RefTblName() is the bare table name, and the schema is checked separately through
        // RefSchema().
        EXPECT_EQ(fk->RefTblName(), c.refTable);
        // The referenced table lies in another schema than the key's own.
        EXPECT_EQ(fk->RefSchema(), "public");
        EXPECT_EQ(fk->OnUpdate, c.onUpdate);
        EXPECT_EQ(fk->OnDelete, c.onDelete);
        EXPECT_EQ(fk->Match, c.match);
        EXPECT_EQ(fk->Deferrable, c.deferrable);
        EXPECT_EQ(fk->InitiallyDeferred, c.deferred);
        // rfind(..., 0) == 0 tests only the "FOREIGN KEY (" prefix; the full text is compared with
        // the server elsewhere.
        EXPECT_EQ(fk->ServerDef.rfind("FOREIGN KEY (", 0), 0U) << fk->ServerDef;
    }
}

TEST_F(ConstraintsDbTest, CheckConditionsStayOneParenthesisedCondition) {
    ConstraintExtraction e(db.conninfo());
    ASSERT_TRUE(e.x.ExtractDatabase()) << (e.errors.empty() ? "" : e.errors.front());
    // Five checks: four on chung_tu and one on "Phiếu Nhập".
    EXPECT_EQ(e.count(TConstraintType::ctCheck), 5);

    // A null serverDef means the expected ServerDef is "CHECK (" + body + ")".
    struct Case {
        const char* table;
        const char* name;
        const char* body;
        std::vector<std::string> flds;
        bool sysName;
        const char* serverDef = nullptr; ///< when not "CHECK (" + body + ")"
    };
    // Body() is the condition as the server prints it, wrapped once in parentheses. In ck_len each
    // comparison gets its own parentheses and the literal gains ::text, and the ')(' inside the
    // string must not be taken for the condition's end.
    const std::vector<Case> cases = {
        // One column: the server names it table_column_check, which is not the generated form
        // the structure recognises, so the name stays.
        {"ketoan.chung_tu", "chung_tu_sl_check", "(sl > 0)", {"sl"}, false},
        // Two columns: the server's table_check name is recognised as generated.
        {"ketoan.chung_tu", "chung_tu_check", "((sl > 0) AND (dg > 0))", {"sl", "dg"}, true},
        // A condition the server prints without outer parentheses gets them.
        {"ketoan.chung_tu", "ck_active", "(active)", {"active"}, false, "CHECK (active)"},
        {"ketoan.chung_tu",
         "ck_len",
         "((length(ghi_chu) < 200) OR (ghi_chu <> ')('::text))",
         {"ghi_chu"},
         false},
        {"Kho Hàng.Phiếu Nhập", "Kiểm tra SL", "(\"Số Lượng\" >= 0)", {"Số Lượng"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ck = e.ctr(c.table, c.name);
        ASSERT_NE(ck, nullptr);
        EXPECT_EQ(ck->ctType(), TConstraintType::ctCheck);
        EXPECT_EQ(ck->Body(), c.body);
        EXPECT_EQ(names(ck->Flds), c.flds);
        EXPECT_EQ(ck->ObjName().empty(), c.sysName);
        // For ck_active the server prints "CHECK (active)", while Body() adds the outer
        // parentheses. The formula would give "CHECK ((active))", hence the explicit serverDef.
        EXPECT_EQ(ck->ServerDef,
                  c.serverDef ? std::string(c.serverDef) : std::string("CHECK (") + c.body + ")");
    }
}

// Keys with included columns, NULLS NOT DISTINCT, deferral, an exclusion constraint, foreign keys
// with every action and match type and a SET NULL column list, unvalidated keys and checks,
// names that need quoting (a keyword, upper case, non-ASCII), and a table whose keys follow a
// dropped column.
const char* const kDefinitionFixture = R"sql(
create schema "Bán Hàng";
create table public.kh (id integer, "Mã KH" text, "order" integer, bo integer, r int4range,
    constraint kh_pk primary key (id) include ("order"),
    constraint kh_ma_uq unique nulls not distinct ("Mã KH") include (bo, r),
    constraint kh_order_uq unique ("order", id) deferrable initially deferred,
    constraint kh_bo_uq unique (bo) deferrable,
    constraint kh_r_ex exclude using gist (r with &&),
    constraint kh_bo_ck check (bo > 0) no inherit,
    constraint kh_order_id_uq2 unique (id, "order"));
create table "Bán Hàng"."Đơn" (bo_di integer, so integer, kh integer, kh_ma text, ngay date, "Kho" integer);
alter table "Bán Hàng"."Đơn" drop column bo_di;
alter table "Bán Hàng"."Đơn" add primary key (so, "Kho");
alter table "Bán Hàng"."Đơn" add constraint don_kh_fk foreign key (kh) references public.kh (id)
    match full on update set default deferrable;
alter table "Bán Hàng"."Đơn" add constraint don_kh_null_fk foreign key (kh, "Kho") references public.kh (id, "order")
    on delete set null (kh) on update cascade;
alter table "Bán Hàng"."Đơn" add constraint don_ma_fk foreign key (kh_ma) references public.kh ("Mã KH") not valid;
alter table "Bán Hàng"."Đơn" add constraint don_ngay_ck check (ngay > '2020-01-01') not valid;
create table public.cay (id integer primary key, cha integer references public.cay on delete cascade on update restrict,
    "Ghi Chú" text check ("Ghi Chú" <> ''));
)sql";

TEST_F(ConstraintsDbTest, DefinitionsReadAsTheServerPrintsThem) {
    // Layers kDefinitionFixture over kFixture, so both sets of constraints are compared below.
    db.exec(kDefinitionFixture);
    ConstraintExtraction e(db.conninfo());
    ASSERT_TRUE(e.x.ExtractDatabase()) << (e.errors.empty() ? "" : e.errors.front());

    access::Connection server(db.conninfo());
    // With an empty search_path the server qualifies every referenced table with its schema (e.g.
    // public.kh), so ServerDef must match that fully qualified text.
    server.execute("set search_path = ''");
    int checked = 0;
    for (const auto& entry : e.objs().Ctr) {
        auto* ctr = dynamic_cast<TCtrData*>(entry.Obj.get());
        ASSERT_NE(ctr, nullptr);
        // pg_constraint's conname is ObjName(), or SysName when ObjName() was emptied because the
        // name was generated.
        const std::string name = ctr->ObjName().empty() ? ctr->SysName : ctr->ObjName();
        SCOPED_TRACE(ctr->Schema() + "." + ctr->TblName() + "." + name);
        // Binding the names as parameters lets names with spaces, quotes or non-ASCII letters go
        // through without quoting.
        access::PgResultPtr r = server.executeParams(
            "select pg_catalog.pg_get_constraintdef(c.oid) from pg_catalog.pg_constraint c"
            " join pg_catalog.pg_class t on t.oid = c.conrelid"
            " join pg_catalog.pg_namespace n on n.oid = t.relnamespace"
            " where n.nspname = $1 and t.relname = $2 and c.conname = $3",
            {ctr->Schema(), ctr->TblName(), name});
        // Exactly one row shows that the schema, table and name identify this constraint.
        ASSERT_EQ(PQntuples(r.get()), 1);
        EXPECT_EQ(ctr->ServerDef, PQgetvalue(r.get(), 0, 0));
        ++checked;
    }
    // Every constraint of both fixtures (the exclusion constraint among the unique ones).
    EXPECT_EQ(checked, 29);

    // Key columns after a dropped column are named by their own numbers.
    auto* pk = e.ctr("Bán Hàng.Đơn", "Đơn_pkey");
    ASSERT_NE(pk, nullptr);
    // After bo_di is dropped the columns keep their numbers: so is 2 and "Kho" is 6. The key must
    // be read by these numbers, not by position in the remaining column list, which would name the
    // wrong columns.
    EXPECT_EQ(names(pk->Flds), (std::vector<std::string>{"so", "Kho"}));
    auto* fk = e.ctr("Bán Hàng.Đơn", "don_kh_null_fk");
    ASSERT_NE(fk, nullptr);
    // The SET NULL (kh) column list leaves both key columns in Flds.
    EXPECT_EQ(names(fk->Flds), (std::vector<std::string>{"kh", "Kho"}));
    EXPECT_EQ(names(fk->RefFlds), (std::vector<std::string>{"id", "order"}));
}

// A table an extension owns is the extension's: none of its keys, checks or indexes is read,
// while the same kinds of the database's own tables are.
TEST_F(ConstraintsDbTest, TablesOfAnExtensionGiveNoConstraintsOrIndexes) {
    // After "alter extension ... add table", ext_t belongs to pg_trgm. Its primary key, foreign
    // key, unique key, check and partial index must all be absent, while the index on dm_kh must
    // be read.
    db.exec(R"sql(
create extension pg_trgm;
create table public.ext_t (id integer primary key, ma_tk varchar(20) references public.dm_tk,
    u integer unique, check (u > 0));
create index ext_t_u on public.ext_t (u) where u > 1;
alter extension pg_trgm add table public.ext_t;
create index dm_kh_ma on public.dm_kh (ma_kh);
)sql");
    ConstraintExtraction e(db.conninfo());
    // Limits extraction to tables, the four constraint kinds and indexes.
    e.x.SetExtractObjects({TCmpObjType::coTable, TCmpObjType::coPrimaryKey, TCmpObjType::coUnique,
                           TCmpObjType::coForeignKey, TCmpObjType::coCheck, TCmpObjType::coIndex});
    ASSERT_TRUE(e.x.ExtractDatabase()) << (e.errors.empty() ? "" : e.errors.front());

    for (const auto& entry : e.objs().Ctr) {
        const auto* c = dynamic_cast<const TCtrData*>(entry.Obj.get());
        ASSERT_NE(c, nullptr);
        // SysName is streamed so a failure names the constraint that leaked through.
        EXPECT_NE(c->TblName(), "ext_t") << c->SysName;
    }
    // The counts equal kFixture's alone, so ext_t's primary and unique keys were not counted.
    EXPECT_EQ(e.count(TConstraintType::ctPKey), 4);
    EXPECT_EQ(e.count(TConstraintType::ctUnique), 2);
    EXPECT_NE(e.ctr("ketoan.chung_tu", "ck_active"), nullptr);
    EXPECT_NE(e.ctr("ketoan.chung_tu", "fk_kh"), nullptr);
    std::vector<std::string> indexes;
    for (const auto& entry : e.objs().Idx)
        indexes.push_back(dynamic_cast<const structure::TIdxData&>(*entry.Obj).TblName + "." +
                          entry.Obj->ObjName());
    // Indexes that back keys, such as dm_tk_pkey, are expected absent from Idx too, which leaves
    // only the plain index dm_kh_ma.
    EXPECT_EQ(indexes, (std::vector<std::string>{"dm_kh.dm_kh_ma"}));
}

TEST_F(ConstraintsDbTest, AFailingCheckReaderFailsTheExtractionAndKeepsTheRest) {
    // A condition naming a column number its table does not have cannot be printed.
    db.exec("create table public.rong (a integer check (a > 0));"
            "create table public.ba (x integer, y integer, z integer, constraint ck_z check (z > 0));"
            "update pg_catalog.pg_constraint set conbin = (select conbin from pg_catalog.pg_constraint"
            " where conname = 'ck_z') where conname = 'rong_a_check';");
    // conbin now references column 3 on a one-column table, so printing rong_a_check fails on the
    // server.
    ConstraintExtraction e(db.conninfo());
    EXPECT_FALSE(e.x.ExtractDatabase());

    // The check reader fails as a whole: not even kFixture's five valid checks are kept, while the
    // other readers' results remain.
    EXPECT_EQ(e.count(TConstraintType::ctCheck), 0);
    EXPECT_EQ(e.count(TConstraintType::ctPKey), 4);
    EXPECT_EQ(e.count(TConstraintType::ctFKey), 3);
    // The table whose check could not be printed is still read as a table.
    EXPECT_NE(e.objs().GetTable("public.rong"), nullptr);
    // The single failure is reported once through the error event and once in the message manager.
    ASSERT_EQ(e.errors.size(), 1U);
    EXPECT_EQ(e.x.MsgManager().ErrCount(), 1);

    // The statement (after a line break), then the server's message.
    const auto at = std::find(e.log.begin(), e.log.end(), "Extracting check constraints...");
    ASSERT_NE(at, e.log.end());
    // The progress line must be followed by at least the statement and the message.
    ASSERT_GE(e.log.end() - at, 3);
    // The logged statement starts with "\r\n" before its text, so the prefix test includes the
    // line break.
    EXPECT_EQ(at[1].rfind("\r\nselect c.oid, c.conname, t1.relname, c.conrelid,", 0), 0U) << at[1];
    EXPECT_EQ(at[2], e.errors.front());
    // The driver's later steps still ran on the same snapshot.
    EXPECT_NE(std::find(e.log.begin(), e.log.end(), "Linking dependencies..."), e.log.end());
}

} // namespace
