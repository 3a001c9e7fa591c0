// The schema, conversion, domain, type, operator and operator-class readers on a live server:
// owners from pg_authid, Vietnamese comments, generated and named domain checks, type references
// the mapping does not know, base, composite and enumeration types, operator-class members read
// through the operator family, and extensions, whose members no reader takes as the database's.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/kinds/cnv_data.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/ext_data.h"
#include "structure/kinds/opc_data.h"
#include "structure/kinds/opr_data.h"
#include "structure/kinds/sch_data.h"
#include "structure/objs.h"
#include "tests/support/test_database.h"

using namespace qav;
using structure::TCmpObjType;
using structure::TDBFieldType;

namespace {

/// One extraction of a test database, reading only what the coDomain steps read (and schemas).
struct Extraction {
    // Members are built in declaration order, so session exists before the constructor body points
    // cnn at it.
    access::Connection session;
    extract::TDBCConnectionPq cnn;
    structure::TDBStructure st;
    extract::TPGDBExtract x;
    std::vector<std::string> log;
    std::vector<std::string> errors;

    // By default only the coDomain kind is requested; schemas are read all the same, which the
    // last test relies on when it passes an empty set.
    explicit Extraction(const std::string& conninfo,
                        structure::TCmpObjSetType kinds = {TCmpObjType::coDomain})
        : session(conninfo) {
        cnn.SetDatabase(&session);
        // The server version is set on the structure before the extractor is given it, and before
        // any run.
        st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        x.SetDBCConnection(&cnn);
        x.SetDBStructure(&st);
        x.SetExtractObjects(kinds);
        // Both callbacks capture this, so an Extraction has to stay where it was built; a copy
        // would still fill the vectors of the original.
        x.OnLogNextLine = [this](const void*, const std::string& t) { log.push_back(t); };
        x.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
    }

    bool run() { return x.ExtractDatabase(); }
    structure::TObjs& objs() { return *st.Metadata(); }
    // Gives an empty string when nothing was reported, so it can be streamed into any assertion
    // message.
    std::string firstError() const { return errors.empty() ? std::string() : errors.front(); }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

// Collects ObjKeyDef of each object in list order, so a schema shows up as its bare name, for
// example "ketoan".
std::vector<std::string> keys(const structure::TObjList& list) {
    std::vector<std::string> r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list.Objects(i)->ObjKeyDef());
    return r;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The enum labels are meant to come back in catalog order: 'đầu' is added last but before 'mới',
// so it is read first, and 'it''s' is the SQL spelling of it's.
const char* const kFixture = R"sql(
create schema ketoan;
comment on schema ketoan is E'Sổ cái\nkế toán';
create schema "Kế Toán";

-- Domains: a named check, a generated one, a bare function call, a compound condition,
-- several checks, base types outside the mapping table.
create domain ketoan.ma_tk as varchar(20) constraint positive_len check (length(value) > 0);
create domain public.amount as numeric(12,2) not null default 0 check (value > 0);
comment on domain public.amount is 'Số tiền hạch toán';
create domain public.ngay as date check (isfinite(value));
create domain public.pct as integer default ((100)) check (value >= 0 and value <= 100);
create domain public.hai as integer check (value > 0) check (value < 10);
create type public."Status" as enum ('mo', 'dong');
create domain public.st as public."Status";
create domain public.bv as bit varying(5);
create domain public.tk_no as ketoan.ma_tk;
create domain "Kế Toán"."Mã KH" as text;

-- Types: composite, base (over internal functions), enumeration (public."Status" above, and one
-- whose labels need quoting and were added out of order), a table's row type (not read).
create type ketoan.trang_thai as enum ('mới', 'it''s');
alter type ketoan.trang_thai add value 'đầu' before 'mới';
create type ketoan.pair as (a integer, b text);
create type ketoan.myint;
create function ketoan.myint_in(cstring) returns ketoan.myint as 'int4in' language internal immutable strict;
create function ketoan.myint_out(ketoan.myint) returns cstring as 'int4out' language internal immutable strict;
create type ketoan.myint (input = ketoan.myint_in, output = ketoan.myint_out, internallength = 4,
    passedbyvalue, alignment = int4, delimiter = ';');
create table public.t_row (id integer);

-- Conversions.
create conversion ketoan.myconv for 'LATIN1' to 'UTF8' from iso8859_1_to_utf8;
comment on conversion ketoan.myconv is 'Chuyển đổi Latin-1 sang UTF-8';
create default conversion public.latin2_utf8 for 'LATIN2' to 'UTF8' from iso8859_to_utf8;

-- Operators: infix with commutator and estimators, prefix.
create function ketoan.int_eq3(integer, integer) returns boolean language sql immutable as 'select $1 = $2';
create operator ketoan.=== (leftarg = integer, rightarg = integer, function = ketoan.int_eq3,
    commutator = operator(ketoan.===), restrict = eqsel, join = eqjoinsel);
comment on operator ketoan.=== (integer, integer) is 'Toán tử bằng';
create operator ketoan.!!! (rightarg = integer, function = pg_catalog.int4um);

-- Operator classes: one with a support function whose arguments have no names; two classes
-- sharing one family that also holds a loose cross-type member.
create function ketoan.rev_cmp(integer, integer) returns integer language sql immutable
    as 'select pg_catalog.btint4cmp($2, $1)';
create operator class ketoan.int4_rev_ops for type integer using btree as
    operator 1 >, operator 2 >=, operator 3 =, operator 4 <=, operator 5 <,
    function 1 ketoan.rev_cmp(integer, integer);
comment on operator class ketoan.int4_rev_ops using btree is 'Thứ tự giảm dần';
create operator family ketoan.fam using btree;
create operator class ketoan.c4 for type int4 using btree family ketoan.fam as
    operator 1 <, operator 2 <=, operator 3 =, operator 4 >=, operator 5 >, function 1 btint4cmp(int4, int4);
create operator class ketoan.c8 for type int8 using btree family ketoan.fam as
    operator 1 <, operator 2 <=, operator 3 =, operator 4 >=, operator 5 >, function 1 btint8cmp(int8, int8);
alter operator family ketoan.fam using btree add operator 1 < (int4, int8), function 1 btint48cmp(int4, int8);

-- An extension: its types, functions, operators and operator classes are its own, not read.
create extension pg_trgm with schema ketoan;
)sql";

class SchemasTypesDbTest : public ::testing::Test {
protected:
    // e is constructed with the fixture object, before this runs, but it reads nothing until
    // run(), so the extraction sees every object the fixture SQL creates.
    void SetUp() override {
        db.exec(kFixture);
        // current_user is the role that ran the fixture, so it is the expected owner of every
        // object created there.
        owner = db.scalar("select current_user");
        ASSERT_TRUE(e.run()) << e.firstError();
        // A successful run is not enough; any reported error message also fails the setup.
        ASSERT_TRUE(e.errors.empty()) << e.firstError();
    }

    // db is declared before e so that db.conninfo() can be used in e's initializer.
    test::TestDatabase db;
    Extraction e{db.conninfo()};
    std::string owner;
};

TEST_F(SchemasTypesDbTest, SchemasWithOwnersAndCommentsSystemSchemasLeftOut) {
    const auto k = keys(e.objs().Sch);
    EXPECT_TRUE(contains(k, "public"));
    EXPECT_TRUE(contains(k, "ketoan"));
    EXPECT_TRUE(contains(k, "Kế Toán"));
    for (const char* s : {"pg_catalog", "information_schema", "pg_toast"})
        EXPECT_FALSE(contains(k, s)) << s;

    auto* sch = e.objs().GetSchema("ketoan");
    ASSERT_NE(sch, nullptr);
    // A schema reports dboUnknown as its object type, unlike the domains and other kinds checked
    // below.
    EXPECT_EQ(sch->ObjType(), structure::TDbObject::dboUnknown);
    // The comment's LF comes back as CR LF.
    EXPECT_EQ(sch->Description(), "Sổ cái\r\nkế toán");
    EXPECT_EQ(sch->OwnUser, owner);
    // public is not created by the fixture, so its owner is the server's own role rather than the
    // test's user.
    EXPECT_EQ(e.objs().GetSchema("public")->OwnUser, "pg_database_owner");
}

// The members of a schema are what keeps it from being dropped: every relation kind, named
// from pg_class, must read as the server's own object address names it, in the server's order,
// beside the members of other catalogs.
TEST_F(SchemasTypesDbTest, SchemaMembersAsTheServerNamesThem) {
    // These objects are created after SetUp has already extracted, so a second Extraction below
    // reads them.
    db.exec(R"sql(
create schema "Thành viên";
create table "Thành viên"."Bảng"(id integer primary key, v text);
create table "Thành viên".b(id integer);
create table "Thành viên"."A"(k integer) partition by range (k);
create table "Thành viên".a1 partition of "Thành viên"."A" for values from (1) to (10);
create index on "Thành viên"."A"(k);
create view "Thành viên".v as select 1 as x;
create materialized view "Thành viên".mv as select 1 as x;
create type "Thành viên".kieu as (a integer);
create type "Thành viên".e as enum ('x');
create sequence "Thành viên"."Số";
create domain "Thành viên".d as integer;
create function "Thành viên".f() returns integer language sql as 'select 1';
)sql");
    Extraction x{db.conninfo()};
    ASSERT_TRUE(x.run()) << x.firstError();
    for (const char* name : {"Thành viên", "ketoan", "public"}) {
        SCOPED_TRACE(name);
        // The expected text is built on the server: every pg_depend row of type 'n' on the schema,
        // named by its address type and the last element of its object names, joined by newlines
        // in type then name order. quote_ident keeps a mixed-case, non-ASCII name like the first
        // one intact for to_regnamespace.
        const std::string expected = db.scalar(
            "select pg_catalog.string_agg(io.type || E'\\t' || io.object_names[pg_catalog.cardinality("
            "io.object_names)], E'\\n' order by io.type, io.object_names) "
            "from pg_catalog.pg_depend dp, lateral pg_catalog.pg_identify_object_as_address("
            "dp.classid, dp.objid, dp.objsubid) io "
            "where dp.refclassid = 'pg_catalog.pg_namespace'::pg_catalog.regclass "
            "and dp.refobjid = pg_catalog.to_regnamespace(pg_catalog.quote_ident('" +
            std::string(name) + "')) and dp.deptype = 'n'");
        const auto* sch = dynamic_cast<const structure::TSchData*>(x.objs().GetSchema(name));
        ASSERT_NE(sch, nullptr);
        std::string read;
        for (const std::string& m : sch->Members)
            read += (read.empty() ? "" : "\n") + m;
        EXPECT_EQ(read, expected);
    }
    const auto* sch = dynamic_cast<const structure::TSchData*>(x.objs().GetSchema("Thành viên"));
    ASSERT_NE(sch, nullptr);
    // Most members name just the object, but a type's entry is schema-qualified and quoted, as its
    // object_names element is.
    for (const char* member : {"table\tBảng", "table\tA", "table\ta1", "materialized view\tmv",
                               "sequence\tSố", "view\tv", "function\tf", "type\t\"Thành viên\".kieu"})
        EXPECT_TRUE(contains(sch->Members, member)) << member;
}

TEST_F(SchemasTypesDbTest, DomainsTypeFieldsDefaultsAndChecks) {
    struct Case {
        const char* key;
        TDBFieldType type;
        int charLength, precision, scale;
        bool nullable;
        const char* defValue;
        const char* ctrName; // after the generated-name test
        const char* checkDef;
        const char* typeRef; // the server's reference, only for types outside the mapping
        const char* typeText;
    };
    // In these cases, a NOT NULL domain reads as not nullable, DEFAULT ((100)) reads back as
    // "100", and the generated check keeps an empty CtrName. Base types outside the mapping become
    // iftDomain with a TypeRef: for bit varying(5), TypeRef drops the length that TypeText keeps.
    // A domain over the enum or over another domain is handled the same way, while text maps to
    // iftText with no reference.
    const std::vector<Case> cases = {
        {"ketoan.ma_tk", TDBFieldType::iftVarchar, 20, 0, 0, true, "", "positive_len",
         "(length((VALUE)::text) > 0)", "", "character varying(20)"},
        {"public.amount", TDBFieldType::iftNumeric, 0, 12, 2, false, "0", "", "(VALUE > (0)::numeric)", "",
         "numeric(12,2)"},
        // A bare function call gets its pair of parentheses; a compound condition stays whole.
        {"public.ngay", TDBFieldType::iftDate, 0, 0, 0, true, "", "", "(isfinite(VALUE))", "", "date"},
        {"public.pct", TDBFieldType::iftInteger, 0, 0, 0, true, "100", "",
         "((VALUE >= 0) AND (VALUE <= 100))", "", "integer"},
        {"public.st", TDBFieldType::iftDomain, 0, 0, 0, true, "", "", "", "public.\"Status\"",
         "public.\"Status\""},
        {"public.bv", TDBFieldType::iftDomain, 0, 0, 0, true, "", "", "", "bit varying", "bit varying(5)"},
        {"public.tk_no", TDBFieldType::iftDomain, 0, 0, 0, true, "", "", "", "ketoan.ma_tk", "ketoan.ma_tk"},
        {"Kế Toán.Mã KH", TDBFieldType::iftText, 0, 0, 0, true, "", "", "", "", "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The domain key joins schema and name with a dot and no quoting, even for names with
        // spaces or capitals.
        auto* d = e.objs().GetDomain(c.key);
        ASSERT_NE(d, nullptr);
        const structure::TFldData& f = *d->fData;
        EXPECT_EQ(d->ObjType(), structure::TDbObject::dboDomain);
        // PGType stays false for a domain; the types read into the same list have it set.
        EXPECT_FALSE(d->PGOptions->PGType);
        EXPECT_EQ(d->OwnUser, owner);
        EXPECT_EQ(f.FieldType, c.type);
        EXPECT_EQ(f.CharLength, c.charLength);
        EXPECT_EQ(f.Precision, c.precision);
        EXPECT_EQ(f.Scale, c.scale);
        EXPECT_EQ(f.Nullable, c.nullable);
        EXPECT_EQ(f.DefValue(), c.defValue);
        EXPECT_EQ(f.CtrName(), c.ctrName);
        EXPECT_EQ(f.CheckDef(), c.checkDef);
        EXPECT_EQ(f.TypeRef(), c.typeRef);
        EXPECT_EQ(f.TypeText, c.typeText);
    }

    auto* amount = e.objs().GetDomain("public.amount");
    EXPECT_EQ(amount->Description(), "Số tiền hạch toán");
    EXPECT_EQ(amount->SysName, "amount_check"); // the generated name stays known for a later drop

    // Several checks: the domain's column keeps the last, the list keeps each with its name.
    auto* hai = e.objs().GetDomain("public.hai");
    ASSERT_NE(hai, nullptr);
    // The second generated check on the same domain is named with the suffix 1, so the list keeps
    // the two apart.
    ASSERT_EQ(hai->Checks.size(), 2U);
    EXPECT_EQ(hai->Checks[0].Name, "hai_check");
    EXPECT_EQ(hai->Checks[0].Expr, "(VALUE > 0)");
    EXPECT_EQ(hai->Checks[1].Name, "hai_check1");
    EXPECT_EQ(hai->Checks[1].Expr, "(VALUE < 10)");
    EXPECT_EQ(hai->fData->CheckDef(), "(VALUE < 10)");
}

TEST_F(SchemasTypesDbTest, BaseCompositeAndEnumerationTypesOthersNotRead) {
    // Composite, base and enumeration types are looked up with GetDomain, as they are kept in the
    // same list as domains.
    auto* pair = e.objs().GetDomain("ketoan.pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(pair->PGOptions->PGType);
    // TypType carries the catalog's typtype letter: 'c' composite here, 'b' base and 'e'
    // enumeration below.
    EXPECT_EQ(pair->TypType, 'c');
    EXPECT_EQ(pair->OwnUser, owner);
    ASSERT_EQ(pair->PGOptions->Flds.Count(), 2);
    EXPECT_EQ(pair->PGOptions->Flds.Names(0), "a");
    EXPECT_EQ(pair->PGOptions->Flds.Objects(0)->FieldType, TDBFieldType::iftInteger);
    EXPECT_EQ(pair->PGOptions->Flds.Names(1), "b");
    EXPECT_EQ(pair->PGOptions->Flds.Objects(1)->FieldType, TDBFieldType::iftText);

    auto* myint = e.objs().GetDomain("ketoan.myint");
    ASSERT_NE(myint, nullptr);
    const structure::TPGTypeOptions& o = *myint->PGOptions;
    EXPECT_TRUE(o.PGType);
    EXPECT_EQ(myint->TypType, 'b');
    // The support functions are named without their schema; receive, send and analyze were not
    // given in CREATE TYPE, so they stay empty.
    EXPECT_EQ(o.Input, "myint_in");
    EXPECT_EQ(o.Output, "myint_out");
    EXPECT_EQ(o.Receive, "");
    EXPECT_EQ(o.Send, "");
    EXPECT_EQ(o.Analyze, "");
    EXPECT_EQ(o.InternalLength, 4);
    EXPECT_TRUE(o.PassedByValue);
    EXPECT_EQ(o.Alignment, TDBFieldType::iftInt4);
    // No storage clause was given, and plain is the server's default for a new base type.
    EXPECT_EQ(o.Storage, "plain");
    EXPECT_EQ(o.Delimiter, ";");
    EXPECT_EQ(o.Flds.Count(), 0);
    // A type's log line is "---" with its bare name, without the schema.
    EXPECT_TRUE(e.logged("---myint"));
    EXPECT_TRUE(e.logged("---pair"));

    // Enumerations with their labels in the catalog's order.
    auto* status = e.objs().GetDomain("public.Status");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->IsType());
    EXPECT_EQ(status->TypType, 'e');
    EXPECT_EQ(status->fData->EnumValues(), (std::vector<std::string>{"mo", "dong"}));
    auto* trangThai = e.objs().GetDomain("ketoan.trang_thai");
    ASSERT_NE(trangThai, nullptr);
    EXPECT_EQ(trangThai->fData->EnumValues(), (std::vector<std::string>{"đầu", "mới", "it's"}));

    // Array types, the row types of tables and the extension's own type are not read.
    for (const char* key :
         {"ketoan._myint", "public._Status", "public.t_row", "public._t_row", "ketoan.gtrgm"})
        EXPECT_EQ(e.objs().GetDomain(key), nullptr) << key;
}

TEST_F(SchemasTypesDbTest, ExtensionsWithSchemaAndVersionPlpgsqlLeftOut) {
    // plpgsql exists in a new database without being created, so one extension here means it was
    // skipped and only pg_trgm was kept.
    ASSERT_EQ(e.objs().Ext.Count(), 1);
    auto* trgm = dynamic_cast<structure::TExtData*>(e.objs().Ext.Find("pg_trgm"));
    ASSERT_NE(trgm, nullptr);
    EXPECT_EQ(trgm->ObjType(), structure::TDbObject::dboExtension);
    EXPECT_EQ(trgm->ExtSchema, "ketoan");
    // The version is read from pg_extension instead of being fixed, so the check follows whatever
    // version the server installs.
    EXPECT_EQ(trgm->Version, db.scalar("select extversion from pg_extension where extname = 'pg_trgm'"));
    // Def adds IF NOT EXISTS and quotes the version, for example VERSION '1.6' for a server whose
    // extension is at 1.6.
    EXPECT_EQ(trgm->Def(),
              "CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA ketoan VERSION '" + trgm->Version + "'");
}

TEST_F(SchemasTypesDbTest, Conversions) {
    auto* c = e.objs().GetConversion("ketoan.myconv");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ObjType(), structure::TDbObject::dboConversion);
    EXPECT_EQ(c->OwnUser, owner);
    // DefConv is false here and true for the conversion created with CREATE DEFAULT CONVERSION
    // below.
    EXPECT_FALSE(c->DefConv);
    EXPECT_EQ(c->ConvFunc, "iso8859_1_to_utf8");
    // The conversion lives in ketoan, but its function is a built-in one, so the function's schema
    // is pg_catalog.
    EXPECT_EQ(c->ConvFuncSchema, "pg_catalog");
    EXPECT_EQ(c->ForSource, "LATIN1");
    EXPECT_EQ(c->ToDest, "UTF8");
    EXPECT_EQ(c->Description(), "Chuyển đổi Latin-1 sang UTF-8");

    auto* d = e.objs().GetConversion("public.latin2_utf8");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->DefConv);
    EXPECT_EQ(d->ConvFunc, "iso8859_to_utf8");
    EXPECT_EQ(d->ForSource, "LATIN2");
    // The built-in conversions live in pg_catalog and are not read.
    EXPECT_EQ(e.objs().Cnv.Count(), 2);
}

TEST_F(SchemasTypesDbTest, Operators) {
    // The two operators are the fixture's === and !!!; the extension's operators are not counted.
    EXPECT_EQ(e.objs().Opr.Count(), 2);
    // An operator key is the qualified name plus argument types in their internal names (int4, not
    // integer), with NONE for a missing left operand.
    auto* eq = e.objs().GetOperator("ketoan.=== (int4, int4)");
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->ObjType(), structure::TDbObject::dboOperator);
    EXPECT_EQ(eq->OwnUser, owner);
    EXPECT_EQ(eq->Description(), "Toán tử bằng");
    EXPECT_EQ(eq->Proc, "int_eq3");
    EXPECT_EQ(eq->LeftArg, "int4");
    EXPECT_EQ(eq->RightArg, "int4");
    // The commutator is the operator itself and is kept by name alone, without schema or argument
    // types.
    EXPECT_EQ(eq->Commutator, "===");
    EXPECT_EQ(eq->Negator, "");
    EXPECT_EQ(eq->Restrict, "eqsel");
    EXPECT_EQ(eq->Join, "eqjoinsel");
    EXPECT_FALSE(eq->Hashes);

    auto* neg = e.objs().GetOperator("ketoan.!!! (NONE, int4)");
    ASSERT_NE(neg, nullptr);
    // The key says NONE for the missing left operand, but LeftArg itself stays empty.
    EXPECT_EQ(neg->LeftArg, "");
    EXPECT_EQ(neg->Proc, "int4um");
}

TEST_F(SchemasTypesDbTest, OperatorClassMembersThroughTheirFamily) {
    // The key is the class name with its access method in parentheses and no schema; the schema is
    // checked separately.
    auto* rev = e.objs().GetOperatorClass("int4_rev_ops(btree)");
    ASSERT_NE(rev, nullptr);
    EXPECT_EQ(rev->ObjType(), structure::TDbObject::dboOperatorClass);
    EXPECT_EQ(rev->Schema(), "ketoan");
    EXPECT_EQ(rev->OwnUser, owner);
    EXPECT_EQ(rev->Description(), "Thứ tự giảm dần");
    EXPECT_FALSE(rev->DefOpClass);
    EXPECT_EQ(rev->IdxMethod, "btree");
    EXPECT_EQ(rev->ForType, "int4");
    EXPECT_EQ(rev->Storage, "");

    // In this class, strategy numbers are paired with the reversed operators, so strategy 1 is >
    // and not <.
    const std::vector<std::pair<int, std::string>> ops = {{1, ">"}, {2, ">="}, {3, "="}, {4, "<="}, {5, "<"}};
    ASSERT_EQ(rev->Opr.size(), ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rev->Opr[i]->Number, ops[i].first);
        EXPECT_EQ(rev->Opr[i]->ObjName, ops[i].second);
        EXPECT_EQ(rev->Opr[i]->lArg, "int4");
        EXPECT_EQ(rev->Opr[i]->rArg, "int4");
        // Each member points back to the class that holds it.
        EXPECT_EQ(rev->Opr[i]->fOwner, rev);
    }
    // The support function names no arguments; its argument types are listed all the same.
    ASSERT_EQ(rev->Fnc.size(), 1U);
    EXPECT_EQ(rev->Fnc[0]->Number, 1);
    EXPECT_EQ(rev->Fnc[0]->ObjName, "rev_cmp");
    // The parameters use the SQL type names, while the operator members above use internal names
    // such as int4.
    EXPECT_EQ(rev->Fnc[0]->Params, (std::vector<std::string>{"integer", "integer"}));

    // Two classes in one family: each gets its own members and the family's loose cross-type
    // member, never the other class's.
    struct Case {
        const char* key;
        const char* type;
        const char* supportFunction;
    };
    // c4 and c8 share fam, and the cross-type (int4, int8) operator and function were added to the
    // family itself rather than to either class.
    for (const Case& c : {Case{"c4(btree)", "int4", "btint4cmp"}, Case{"c8(btree)", "int8", "btint8cmp"}}) {
        SCOPED_TRACE(c.key);
        auto* opc = e.objs().GetOperatorClass(c.key);
        ASSERT_NE(opc, nullptr);
        // Six is five own members plus the loose one; members leaking in from the other class
        // would push the count to eleven.
        ASSERT_EQ(opc->Opr.size(), 6U);
        int own = 0, loose = 0;
        for (const auto& m : opc->Opr) {
            if (m->lArg == c.type && m->rArg == c.type)
                ++own;
            else if (m->lArg == "int4" && m->rArg == "int8" && m->Number == 1 && m->ObjName == "<")
                ++loose;
        }
        EXPECT_EQ(own, 5);
        EXPECT_EQ(loose, 1);
        // Two functions: the class's own comparison function and the family's cross-type
        // btint48cmp.
        ASSERT_EQ(opc->Fnc.size(), 2U);
        std::vector<std::string> fns = {opc->Fnc[0]->ObjName, opc->Fnc[1]->ObjName};
        EXPECT_TRUE(contains(fns, c.supportFunction));
        EXPECT_TRUE(contains(fns, "btint48cmp"));
    }
    // Three classes are the fixture's; the extension's operator classes are not among them.
    EXPECT_EQ(e.objs().Opc.Count(), 3);
}

TEST(SchemasTypesDbTestPlain, WithoutDomainKindOnlySchemasAreRead) {
    test::TestDatabase db;
    db.exec(kFixture);
    // An empty kind set asks for no object kinds at all.
    Extraction e(db.conninfo(), structure::TCmpObjSetType{});
    ASSERT_TRUE(e.run()) << e.firstError();
    EXPECT_NE(e.objs().GetSchema("ketoan"), nullptr);
    EXPECT_EQ(e.objs().Dmn.Count(), 0);
    EXPECT_EQ(e.objs().Cnv.Count(), 0);
    EXPECT_EQ(e.objs().Opr.Count(), 0);
    EXPECT_EQ(e.objs().Opc.Count(), 0);
    // The absence of the log line shows that the domain step never ran, not that it ran and found
    // nothing.
    EXPECT_FALSE(e.logged("Extracting domains..."));
}

} // namespace
