// The table reader and the column reader on a live server: every mapped type, arrays, types
// outside the mapping, the default normaliser, serial columns and shared sequences, comments,
// names that need quoting, several schemas, and a table reader that fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"
#include "tests/extract/extract_fixture.h"
#include "tests/support/test_database.h"

using namespace qav;
using structure::TArrayBound;
using structure::TCmpObjType;
using structure::TDBFieldType;

namespace {

/// The shared extraction with this file's look-ups.
struct TableExtraction : test::TableConstraintExtraction {
    using TableConstraintExtraction::TableConstraintExtraction;

    // Tests of the table and column readers against a live server, run on a fixture of several
    // schemas, user types, defaults, sequences and quoted names. Each test runs a new
    // TableExtraction, built on the shared table-and-constraint extraction, that looks tables up
    // by an unquoted "schema.name" key and searches the collected log lines. The tests check
    // objects, column attributes, log output and errors after ExtractDatabase. The last two break
    // the reader on purpose: one renames a catalog function the column statement calls, and one
    // ends the session from the log callback.
    structure::TTblData* table(const std::string& key) { return objs().GetTable(key); }
    structure::TFldData* column(const std::string& tableKey, const std::string& name) {
        return objs().GetTableField(tableKey, name);
    }
    // Matches whole log lines only, not substrings.
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

// The names come in the order of the table's Flds list, which lets tests check that order.
std::vector<std::string> columnNames(const structure::TTblData& t) {
    std::vector<std::string> names;
    for (const auto& e : t.Flds)
        names.push_back(e.Name);
    return names;
}

// The fixture drops one column and adds another so the column numbers have a gap. It stores a
// two-line table comment, gives names that need quoting, makes an unlogged table with storage
// options, and adds a view that must not be read as a table.
const char* const kFixture = R"sql(
create schema ketoan;
create schema "Kho Hàng";
comment on schema ketoan is 'Kế toán';
create type public."Status" as enum ('moi', 'xong');
create domain ketoan.ma_tk as varchar(20);
create sequence ketoan.so_ct_seq as bigint start 1000000000000;

create table public.all_types (
    c_int integer, c_big bigint, c_small smallint, c_num numeric(18,2), c_num0 numeric,
    c_dec decimal(10,3), c_real real, c_dbl double precision, c_money money,
    c_vc varchar(40), c_ch char(5), c_text text, c_bit bit(3), c_date date, c_time time,
    c_timetz time with time zone, c_ts timestamp, c_tstz timestamptz, c_bool boolean,
    c_bytea bytea, c_oid oid,
    c_uuid uuid, c_interval interval(3), c_varbit bit varying(10), c_qchar "char",
    c_int_arr integer[], c_text_arr2 text[][], c_vc_arr varchar(20)[],
    c_status "Status", c_ma ketoan.ma_tk, c_ma_arr ketoan.ma_tk[],
    c_ts3 timestamp(3), c_timetz2 time(2) with time zone, c_vc_any varchar, c_bpchar bpchar,
    c_num_arr numeric(8,2)[]
);

create table public.defaults (
    d_date date default ('now'::text)::date,
    d_vc varchar(10) default ''::character varying,
    d_text text default '',
    d_tstz timestamptz default ('now'::text)::timestamp(6) with time zone,
    d_now timestamptz default now(),
    d_cd date default current_date,
    d_num numeric(5,1) default 1.5,
    d_str text default 'Hà Nội'
);

create table ketoan.chung_tu (
    id serial primary key,
    big_id bigserial,
    s_id smallserial,
    so_ct bigint not null default nextval('ketoan.so_ct_seq'),
    ma_ct text default 'CT' || nextval('ketoan.so_ct_seq')::text,
    other_id integer default nextval('ketoan.chung_tu_id_seq'::regclass),
    gid integer generated always as identity,
    sl numeric(12,2),
    dg numeric(12,2),
    tt numeric(14,2) generated always as (sl * dg) stored,
    dropped_col integer,
    ghi_chu text
);
alter table ketoan.chung_tu drop column dropped_col;
alter table ketoan.chung_tu add column ngay date;
comment on table ketoan.chung_tu is 'Chứng từ
dòng hai';
comment on column ketoan.chung_tu.ghi_chu is 'Ghi chú';

create table "Kho Hàng"."Phiếu Nhập" ("Số Lượng" numeric(10,2) not null, "Mã Hàng" varchar(20));
create unlogged table public.nhat_ky (dong text) with (fillfactor = 70);
create view public.v_all as select c_int from public.all_types;
)sql";

class TablesDbTest : public ::testing::Test {
protected:
    // The fixture runs in SetUp on the TestDatabase member, so each test starts from a fresh
    // database.
    void SetUp() override { db.exec(kFixture); }
    test::TestDatabase db;
};

TEST_F(TablesDbTest, TablesOfEverySchemaWithOwnerCommentAndStorage) {
    TableExtraction e(db.conninfo());
    ASSERT_TRUE(e.x.ExtractDatabase()) << (e.errors.empty() ? "" : e.errors.front());

    // Five tables: all_types, defaults, chung_tu, "Phiếu Nhập" and nhat_ky. The view v_all is not
    // among them.
    EXPECT_EQ(e.objs().Tbl.Count(), 5);
    EXPECT_EQ(e.table("public.v_all"), nullptr);

    auto* ct = e.table("ketoan.chung_tu");
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->ObjName(), "chung_tu");
    EXPECT_EQ(ct->Schema(), "ketoan");
    EXPECT_EQ(ct->OwnUser, db.scalar("select current_user"));
    // The comment was written with a bare \n and reads back with \r\n, so the reader changes line
    // breaks in descriptions.
    EXPECT_EQ(ct->Description(), "Chứng từ\r\ndòng hai");
    // 'p' is the catalog's mark for an ordinary permanent table; nhat_ky below is 'u', unlogged.
    EXPECT_EQ(ct->RelPersistence, 'p');
    // Dropped columns are skipped and the order follows the column numbers.
    EXPECT_EQ(columnNames(*ct),
              (std::vector<std::string>{"id", "big_id", "s_id", "so_ct", "ma_ct", "other_id", "gid", "sl",
                                        "dg", "tt", "ghi_chu", "ngay"}));
    EXPECT_EQ(e.column("ketoan.chung_tu", "ghi_chu")->Description(), "Ghi chú");
    for (const auto& f : ct->Flds) {
        // Each column points back to its table by both name and object, so OwnObj is the same
        // pointer the table look-up returns.
        EXPECT_EQ(f.Obj->OwnName, "chung_tu");
        EXPECT_EQ(f.Obj->OwnObj, ct);
    }

    // Look-up keys use the bare names with a dot, while the log line checked below quotes them.
    auto* pn = e.table("Kho Hàng.Phiếu Nhập");
    ASSERT_NE(pn, nullptr);
    EXPECT_EQ(columnNames(*pn), (std::vector<std::string>{"Số Lượng", "Mã Hàng"}));
    EXPECT_FALSE(e.column("Kho Hàng.Phiếu Nhập", "Số Lượng")->Nullable);
    EXPECT_TRUE(e.column("Kho Hàng.Phiếu Nhập", "Mã Hàng")->Nullable);

    auto* nk = e.table("public.nhat_ky");
    ASSERT_NE(nk, nullptr);
    EXPECT_EQ(nk->RelPersistence, 'u');
    // The options come back as the server stores them, without the spaces written in the fixture.
    EXPECT_EQ(nk->RelOptions, "fillfactor=70");

    EXPECT_TRUE(e.logged("Extracting tables..."));
    EXPECT_TRUE(e.logged("---\"Kho Hàng\".\"Phiếu Nhập\""));
    EXPECT_TRUE(e.logged("---ketoan.chung_tu"));
}

TEST_F(TablesDbTest, ColumnTypesLengthsArraysAndTypeReferences) {
    TableExtraction e(db.conninfo());
    ASSERT_TRUE(e.x.ExtractDatabase());

    // One row per column of all_types: the expected mapped type, length, precision, scale, array
    // dimension count, domain name, type reference and printed type text.
    struct Case {
        const char* column;
        TDBFieldType type;
        int charLength, precision, scale;
        std::size_t dims;
        const char* domainName;
        const char* typeRef;
        const char* typeText;
    };
    const std::vector<Case> cases = {
        {"c_int", TDBFieldType::iftInteger, 0, 0, 0, 0, "", "", "integer"},
        {"c_big", TDBFieldType::iftBigInt, 0, 0, 0, 0, "", "", "bigint"},
        {"c_small", TDBFieldType::iftSmallInt, 0, 0, 0, 0, "", "", "smallint"},
        {"c_num", TDBFieldType::iftNumeric, 0, 18, 2, 0, "", "", "numeric(18,2)"},
        {"c_num0", TDBFieldType::iftNumeric, 0, 0, 0, 0, "", "", "numeric"},
        {"c_dec", TDBFieldType::iftNumeric, 0, 10, 3, 0, "", "", "numeric(10,3)"},
        {"c_real", TDBFieldType::iftReal, 0, 0, 0, 0, "", "", "real"},
        {"c_dbl", TDBFieldType::iftDoublePrecision, 0, 0, 0, 0, "", "", "double precision"},
        {"c_money", TDBFieldType::iftMoney, 0, 0, 0, 0, "", "", "money"},
        {"c_vc", TDBFieldType::iftVarchar, 40, 0, 0, 0, "", "", "character varying(40)"},
        {"c_ch", TDBFieldType::iftChar, 5, 0, 0, 0, "", "", "character(5)"},
        {"c_text", TDBFieldType::iftText, 0, 0, 0, 0, "", "", "text"},
        {"c_bit", TDBFieldType::iftBit, 0, 0, 0, 0, "", "", "bit(3)"},
        {"c_date", TDBFieldType::iftDate, 0, 0, 0, 0, "", "", "date"},
        {"c_time", TDBFieldType::iftTime, 0, 0, 0, 0, "", "", "time without time zone"},
        {"c_timetz", TDBFieldType::iftTimeTZ, 0, 0, 0, 0, "", "", "time with time zone"},
        {"c_ts", TDBFieldType::iftTimeStamp, 0, 0, 0, 0, "", "", "timestamp without time zone"},
        {"c_tstz", TDBFieldType::iftTimeStampTZ, 0, 0, 0, 0, "", "", "timestamp with time zone"},
        {"c_bool", TDBFieldType::iftBoolean, 0, 0, 0, 0, "", "", "boolean"},
        {"c_bytea", TDBFieldType::iftByteA, 0, 0, 0, 0, "", "", "bytea"},
        {"c_oid", TDBFieldType::iftOID, 0, 0, 0, 0, "", "", "oid"},
        {"c_uuid", TDBFieldType::iftDomain, 0, 0, 0, 0, "uuid", "uuid", "uuid"},
        {"c_interval", TDBFieldType::iftDomain, 0, 0, 0, 0, "interval", "interval", "interval(3)"},
        {"c_varbit", TDBFieldType::iftDomain, 0, 0, 0, 0, "bit varying", "bit varying", "bit varying(10)"},
        // The one-byte internal type prints quoted; only its reference names it correctly.
        {"c_qchar", TDBFieldType::iftDomain, 0, 0, 0, 0, "char", "\"char\"", "\"char\""},
        {"c_int_arr", TDBFieldType::iftInteger, 0, 0, 0, 1, "", "", "integer[]"},
        {"c_text_arr2", TDBFieldType::iftText, 0, 0, 0, 1, "", "", "text[]"},
        {"c_vc_arr", TDBFieldType::iftVarchar, 20, 0, 0, 1, "", "", "character varying(20)[]"},
        // Under the extraction's empty search path user types print schema-qualified.
        {"c_status", TDBFieldType::iftDomain, 0, 0, 0, 0, "public.\"Status\"", "public.\"Status\"",
         "public.\"Status\""},
        {"c_ma", TDBFieldType::iftDomain, 0, 0, 0, 0, "ketoan.ma_tk", "ketoan.ma_tk", "ketoan.ma_tk"},
        {"c_ma_arr", TDBFieldType::iftDomain, 0, 0, 0, 1, "ketoan.ma_tk", "ketoan.ma_tk", "ketoan.ma_tk[]"},
        // Modifiers stay in the type text only; a type without its modifier has no length.
        {"c_ts3", TDBFieldType::iftTimeStamp, 0, 0, 0, 0, "", "", "timestamp(3) without time zone"},
        {"c_timetz2", TDBFieldType::iftTimeTZ, 0, 0, 0, 0, "", "", "time(2) with time zone"},
        {"c_vc_any", TDBFieldType::iftVarchar, 0, 0, 0, 0, "", "", "character varying"},
        {"c_bpchar", TDBFieldType::iftChar, 0, 0, 0, 0, "", "", "bpchar"},
        {"c_num_arr", TDBFieldType::iftNumeric, 0, 8, 2, 1, "", "", "numeric(8,2)[]"},
    };
    // The count check ensures no column of all_types is left outside the case table.
    ASSERT_EQ(e.table("public.all_types")->Flds.Count(), static_cast<int>(cases.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const auto* f = e.column("public.all_types", c.column);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FieldType, c.type);
        EXPECT_EQ(f->CharLength, c.charLength);
        EXPECT_EQ(f->Precision, c.precision);
        EXPECT_EQ(f->Scale, c.scale);
        // c_text_arr2 is declared text[][] but expects one dimension and the text "text[]", so the
        // count follows the array type, not the declaration.
        EXPECT_EQ(f->ArrayBounds().size(), c.dims);
        for (const auto& b : f->ArrayBounds())
            EXPECT_EQ(b, (TArrayBound{1, 0}));
        EXPECT_EQ(f->DomainName(), c.domainName);
        EXPECT_EQ(f->TypeRef(), c.typeRef);
        EXPECT_EQ(f->TypeText, c.typeText);
        // None of these columns has a default or a not null constraint, so both checks hold for
        // every row.
        EXPECT_TRUE(f->DefValue().empty());
        EXPECT_TRUE(f->Nullable);
    }
}

TEST_F(TablesDbTest, DefaultsAreNormalised) {
    TableExtraction e(db.conninfo());
    ASSERT_TRUE(e.x.ExtractDatabase());

    struct Case {
        const char* column;
        const char* stored;
    };
    // The casts of empty strings are dropped, as in ''::character varying turning into '', while
    // 'Hà Nội' keeps its ::text. Both spellings of the current time become current_timestamp, and
    // a plain number stays bare.
    const std::vector<Case> cases = {
        {"d_date", "current_date"},
        {"d_vc", "''"},
        {"d_text", "''"},
        {"d_tstz", "current_timestamp"},
        {"d_now", "current_timestamp"},
        {"d_cd", "current_date"}, // printed in capitals, same default as d_date
        {"d_num", "1.5"},
        {"d_str", "'Hà Nội'::text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const auto* f = e.column("public.defaults", c.column);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->DefValue(), c.stored);
        // No default here calls nextval, so none of these columns names a sequence.
        EXPECT_TRUE(f->DefSequence().empty());
    }
}

TEST_F(TablesDbTest, OnlyAColumnOwningItsSequenceBecomesSerial) {
    TableExtraction e(db.conninfo());
    ASSERT_TRUE(e.x.ExtractDatabase());
    const std::string t = "ketoan.chung_tu";

    struct Case {
        const char* column;
        TDBFieldType type;
        const char* def;
        const char* defSequence;
    };
    // Only id and big_id, whose sequences they own, turn into serial types with an empty default.
    // Every other nextval default stays as text and fills DefSequence.
    const std::vector<Case> cases = {
        {"id", TDBFieldType::iftSerial, "", ""},
        {"big_id", TDBFieldType::iftBigSerial, "", ""},
        // A smallint keeps its type and default, and so still needs its sequence first.
        {"s_id", TDBFieldType::iftSmallInt, "nextval('ketoan.chung_tu_s_id_seq'::regclass)",
         "ketoan.chung_tu_s_id_seq"},
        // A shared sequence: the column keeps type and default and names the sequence.
        {"so_ct", TDBFieldType::iftBigInt, "nextval('ketoan.so_ct_seq'::regclass)", "ketoan.so_ct_seq"},
        {"ma_ct", TDBFieldType::iftText, "('CT'::text || (nextval('ketoan.so_ct_seq'::regclass))::text)",
         "ketoan.so_ct_seq"},
        // Another column's sequence is not this column's own.
        {"other_id", TDBFieldType::iftInteger, "nextval('ketoan.chung_tu_id_seq'::regclass)",
         "ketoan.chung_tu_id_seq"},
        {"gid", TDBFieldType::iftInteger, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const auto* f = e.column(t, c.column);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FieldType, c.type);
        EXPECT_EQ(f->DefValue(), c.def);
        EXPECT_EQ(f->DefSequence(), c.defSequence);
    }
    // The not null on so_ct survives even though its default names a shared sequence.
    EXPECT_FALSE(e.column(t, "so_ct")->Nullable);
    // 'a' is the catalog's mark for GENERATED ALWAYS AS IDENTITY; a serial column has no identity
    // mark, read as '\0'.
    EXPECT_EQ(e.column(t, "gid")->AttIdentity, 'a');
    EXPECT_EQ(e.column(t, "id")->AttIdentity, '\0');

    // A generated column's expression is its body, never a default.
    const auto* tt = e.column(t, "tt");
    // 's' marks a stored generated column.
    EXPECT_EQ(tt->AttGenerated, 's');
    EXPECT_EQ(tt->Body(), "(sl * dg)");
    EXPECT_TRUE(tt->DefValue().empty());
    EXPECT_EQ(tt->FieldType, TDBFieldType::iftNumeric);
}

TEST_F(TablesDbTest, AFailingTableReaderFailsTheExtractionButLaterStepsRun) {
    // The column statement calls this function; without it every column statement fails.
    db.exec("alter function pg_catalog.pg_collation_is_visible(oid) rename to gone;"
            "alter table public.defaults add constraint defaults_pk primary key (d_str);");
    TableExtraction e(db.conninfo());
    EXPECT_FALSE(e.x.ExtractDatabase());

    // A failing column statement leaves no tables at all, not tables without columns.
    EXPECT_EQ(e.objs().Tbl.Count(), 0);
    // Exactly one error, and it names the missing function, so the failure comes from the column
    // statement and not from a later step.
    ASSERT_EQ(e.errors.size(), 1U);
    EXPECT_NE(e.errors.front().find("pg_collation_is_visible"), std::string::npos) << e.errors.front();
    EXPECT_EQ(e.x.MsgManager().ErrCount(), 1);

    // Two log lines: the statement, then the server's message.
    const auto at = std::find(e.log.begin(), e.log.end(), "Extracting tables...");
    ASSERT_NE(at, e.log.end());
    // At least three entries from the header on: the header, the failing statement and the server
    // message.
    ASSERT_GE(e.log.end() - at, 3);
    // rfind with position 0 tests whether at[1] starts with the table statement's opening text.
    EXPECT_EQ(at[1].rfind("select n.nspname as schemaname, c.relname as tablename,", 0), 0U) << at[1];
    EXPECT_EQ(at[2], e.errors.front());

    // The snapshot transaction survives the failure: the key readers still read.
    EXPECT_TRUE(e.logged("Extracting primary keys..."));
    EXPECT_TRUE(e.logged("Extracting check constraints..."));
    // Both keys are read even though their tables were not.
    EXPECT_EQ(e.objs().Ctr.Count(), 2); // chung_tu_pkey and defaults_pk
}

TEST_F(TablesDbTest, AClosedConnectionFailsTheExtraction) {
    TableExtraction e(db.conninfo());
    // The session is ended from outside as soon as the table reader starts.
    e.x.OnLogNextLine = [&](const void*, const std::string& t) {
        e.log.push_back(t);
        if (t == "Extracting tables...")
            db.exec(
                "select pg_terminate_backend(pid) from pg_stat_activity where datname = current_database() "
                "and pid <> pg_backend_pid()");
    };
    EXPECT_FALSE(e.x.ExtractDatabase());
    EXPECT_EQ(e.objs().Tbl.Count(), 0);
    // No exact error text is checked, since the message for a terminated connection depends on
    // where the reader was.
    EXPECT_FALSE(e.errors.empty());
}

} // namespace
