// Tables, columns and schemas: their statement texts and the comparer steps that use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/comparer.h"
#include "script/sql_exec.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/all_kinds.h"

namespace qav::compare {
namespace {

using namespace qav::structure;
using Texts = std::vector<std::string>;
using FldSetup = std::function<void(TFldData&)>;

// A name holding a double quote, a semicolon and a comment marker. Each text built with it shows
// whether the name is quoted, with the inner quote doubled, everywhere it is written.
constexpr const char* kHostile = "x\"; drop table t; --";

/// A sequence and a view whose texts name them, so that tests do not depend on those kinds.
class TestGnr : public TGnrData {
public:
    using TGnrData::TGnrData;
    // The create text is the keyword followed by ObjFullName(), so a test can find this statement
    // in a script by exact match.
    std::string Def() override { return "CREATE SEQUENCE " + ObjFullName(); }
    std::string DropDef() override { return "DROP SEQUENCE " + ObjFullName(); }
};
// Built by addView. Its texts name the view the same way as TestGnr does, so indexOf can find
// where the view is dropped and created again.
class TestViw : public TViwData {
public:
    using TViwData::TViwData;
    std::string Def() override { return "CREATE VIEW " + ObjFullName(); }
    std::string DropDef() override { return "DROP VIEW " + ObjFullName(); }
};

// Sets the column's type and its length, precision and scale. A zero leaves that part out of the
// text: type(iftNumeric, 0, 18, 2) writes numeric(18,2), and type(iftNumeric) writes numeric.
FldSetup type(TDBFieldType t, int len = 0, int prec = 0, int scale = 0) {
    return [=](TFldData& f) {
        f.FieldType = t;
        f.CharLength = len;
        f.Precision = prec;
        f.Scale = scale;
    };
}
// A type outside the mapping. The column is of domain kind and keeps the reference as read, and
// the domain name defaults to that reference when none is given.
FldSetup typeRef(const std::string& ref, const std::string& domainName = {}) {
    return [=](TFldData& f) {
        f.FieldType = TDBFieldType::iftDomain;
        f.SetTypeRef(ref);
        f.SetDomainName(domainName.empty() ? ref : domainName);
    };
}
// Domain kind with a name but no type reference. The ColumnTexts cases show Status written quoted,
// while ketoan.ma_tk and double precision are written as given.
FldSetup domainOnly(const std::string& domainName) {
    return [=](TFldData& f) {
        f.FieldType = TDBFieldType::iftDomain;
        f.SetDomainName(domainName);
    };
}
// Runs base, then gives the column n array dimensions, each with the bound {1, 0}. For example,
// dims(type(iftText), 2) writes text[][].
FldSetup dims(FldSetup base, int n) {
    return [=](TFldData& f) {
        base(f);
        f.SetArrayBounds(std::vector<TArrayBound>(static_cast<std::size_t>(n), TArrayBound{1, 0}));
    };
}
// Runs base before extra, so extra sees everything base set and may overwrite it. notNull,
// withDefault and inherited are built this way.
FldSetup with(FldSetup base, std::function<void(TFldData&)> extra) {
    return [=](TFldData& f) {
        base(f);
        extra(f);
    };
}
FldSetup notNull(FldSetup base) {
    return with(base, [](TFldData& f) { f.Nullable = false; });
}
// Stores the default exactly as given. GetDefValue later turns a double-quoted value into a
// single-quoted literal, as DefaultValueLiteral shows.
FldSetup withDefault(FldSetup base, const std::string& def) {
    return with(base, [=](TFldData& f) { f.SetDefValue(def); });
}
/// A column the table has only through its parent.
FldSetup inherited(FldSetup base) {
    // One parent and not declared locally: this state keeps the column out of a child's or
    // partition's own column list.
    return with(base, [](TFldData& f) {
        f.InhCount = 1;
        f.IsLocal = false;
    });
}
/// Makes @p tbl a partition of (with @p bound) or a child of the tables @p parents.
TTblData* under(TTblData* tbl, const std::vector<TTblParent>& parents, const std::string& bound = {}) {
    // Both fields are overwritten, so an empty bound leaves a plain inheriting child. The order of
    // parents is the order of the INHERITS list.
    tbl->Parents = parents;
    tbl->PartitionOf = bound;
    return tbl;
}

// One column to build: its name and the setup run on the new field.
struct Col {
    std::string name;
    FldSetup setup;
};

// Builds the table and each of its fields with the table as owner, then passes the table with its
// fields into the structure's object list. The returned pointer points into that list.
TTblData* addTable(TDBStructure& s, const std::string& schema, const std::string& name,
                   const std::vector<Col>& cols) {
    auto tbl = std::make_unique<TTblData>(s.Objs());
    tbl->SetSchema(schema);
    tbl->SetObjName(name);
    for (const auto& c : cols) {
        auto fld = std::make_unique<TFldData>(s.Objs(), tbl.get());
        fld->SetObjName(c.name);
        fld->OwnName = name;
        // The setup runs after the name and OwnName are set, so it can still change them.
        c.setup(*fld);
        tbl->AddFld(std::move(fld));
    }
    // AddObj gives back the stored object as a TDbObj*. It was built as a TTblData, so the cast
    // holds.
    return static_cast<TTblData*>(s.Objs()->AddObj(std::move(tbl)));
}

// An empty comment leaves the schema without a description. CreateCommentAndDropExceptPublic shows
// that no COMMENT is then written for a new schema.
TDbObj* addSchema(TDBStructure& s, const std::string& name, const std::string& comment = {}) {
    auto sch = std::make_unique<TSchData>(s.Objs());
    sch->SetObjName(name);
    sch->SetDescription(comment);
    return s.Objs()->AddObj(std::move(sch));
}

// Built as a TestGnr, so its script texts are CREATE SEQUENCE or DROP SEQUENCE followed by the
// full name.
TDbObj* addSequence(TDBStructure& s, const std::string& schema, const std::string& name) {
    auto seq = std::make_unique<TestGnr>(s.Objs());
    seq->SetSchema(schema);
    seq->SetObjName(name);
    return s.Objs()->AddObj(std::move(seq));
}

// Builds a one-column index on tbl in the table's schema. The dependency linked on the column name
// is what the retype test relies on when it expects the index to be dropped before that column
// changes type and created again after.
TIdxData* addIndex(TDBStructure& s, TTblData* tbl, const std::string& name, const std::string& col) {
    auto idx = std::make_unique<TIdxData>(s.Objs());
    idx->SetSchema(tbl->Schema());
    idx->SetObjName(name);
    idx->TblName = tbl->ObjName();
    idx->Flds.Add(col, nullptr);
    auto* added = static_cast<TIdxData*>(s.Objs()->AddObj(std::move(idx)));
    s.Objs()->LinkDepend(added, tbl, col, 0, 0);
    return added;
}

// The view depends on the whole table, with an empty column name, rather than on one column.
// RetypedColumnDropsItsDependentsFirstAndTheyComeBack expects such a view to be dropped before any
// column of the table is retyped.
TDbObj* addView(TDBStructure& s, const std::string& schema, const std::string& name, TTblData* reads) {
    auto viw = std::make_unique<TestViw>(s.Objs());
    viw->SetSchema(schema);
    viw->SetObjName(name);
    TDbObj* added = s.Objs()->AddObj(std::move(viw));
    s.Objs()->LinkDepend(added, reads, "", 0, 0);
    return added;
}

/// A column on its own, in a PostgreSQL table t of schema public.
struct OneColumn {
    TDBStructure s;
    TTblData* tbl;
    TFldData* fld;
    // Sets the database type before the table is added. fld is the table's first and only column,
    // and each instance owns its own structure, so every case starts fresh.
    OneColumn(const std::string& name, const FldSetup& setup) {
        s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        tbl = addTable(s, "public", "t", {{name, setup}});
        fld = tbl->Flds.Objects(0);
    }
};

// Two PostgreSQL structures compared into one statement collector. An error reported by the
// comparer fails the test.
struct Fixture {
    TDBStructure master;
    TDBStructure target;
    script::TPGSQLExec exec;
    TDBComparer comparer;

    Fixture() {
        master.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        target.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        comparer.SetSQLExec(&exec);
        // The same object kinds the live comparison uses, so these steps match what the database
        // test runs.
        comparer.SetCompareObjects(InstallerCompareObjects());
        comparer.OnErrorMessage = [](const void*, const std::string& text) { ADD_FAILURE() << text; };
    }

    /// Compares and gives the script: statement texts (lines joined by "\n"), a comment holding
    /// only a line break as "".
    Texts run() {
        // The structures are handed over only here, so tests may add objects to master and target
        // at any point before run.
        comparer.SetDBStructureMaster(&master);
        comparer.SetDBStructureTarget(&target);
        comparer.CompareDatabases();
        return script();
    }
    // Reads the collector as it stands, comments and headers included. The expected lists
    // therefore show the script's layout: headers such as the drop-tables comment, and "" for each
    // blank comment.
    Texts script() const {
        Texts r;
        for (int i = 0; i < exec.StatementsCount(); ++i) {
            const TStatement* st = exec.Statements(i);
            std::string text;
            for (const auto& line : st->Text)
                text += (text.empty() ? "" : "\n") + line;
            // A comment made only of CR and LF characters becomes "", so the expected lists need
            // not spell out line breaks.
            if (st->Typ == TStatType::stComment && text.find_first_not_of("\r\n") == std::string::npos)
                text.clear();
            r.push_back(text);
        }
        return r;
    }
    // Gives the position of the first statement whose whole text equals text, or -1 if there is
    // none. Order checks compare these positions, so a missing statement must first be caught by a
    // check for >= 0, because -1 sorts before every real position.
    int indexOf(const std::string& text) const {
        const Texts s = script();
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] == text) return static_cast<int>(i);
        return -1;
    }
};

// ---- texts ----

TEST(ColumnTexts, TypeOfEveryMappedTypeAndOfUnmappedReferences) {
    using T = TDBFieldType;
    // typeDef is TypeDef() and bare is FieldTypeDef(). The bare form drops the array brackets and
    // a char length of 1. For timestamp with time zone, it keeps the precision that typeDef leaves
    // out.
    struct Case {
        FldSetup setup;
        const char* typeDef;
        const char* bare;
    };
    // The mapped kinds come first, then the references the reader kept because they have no mapped
    // kind.
    const std::vector<Case> cases = {
        {type(T::iftInteger), "integer", "integer"},
        {type(T::iftBigInt), "bigint", "bigint"},
        {type(T::iftSmallInt), "smallint", "smallint"},
        {type(T::iftReal), "real", "real"},
        {type(T::iftDoublePrecision), "double precision", "double precision"},
        {type(T::iftNumeric, 0, 18, 2), "numeric(18,2)", "numeric(18,2)"},
        {type(T::iftNumeric, 0, 10, 0), "numeric(10)", "numeric(10)"},
        {type(T::iftNumeric), "numeric", "numeric"},
        {type(T::iftDecimal, 0, 12, 4), "decimal(12,4)", "decimal(12,4)"},
        {type(T::iftVarchar, 40), "varchar(40)", "varchar(40)"},
        {type(T::iftVarchar), "varchar", "varchar"},
        {type(T::iftChar, 1), "char(1)", "char"}, // the bare type leaves a length of 1 out
        {type(T::iftChar, 2), "char(2)", "char(2)"},
        {type(T::iftText), "text", "text"},
        {type(T::iftDate), "date", "date"},
        {type(T::iftTime), "time", "time"},
        {type(T::iftTimeStamp), "timestamp", "timestamp"},
        {type(T::iftTimeTZ), "time with time zone", "time with time zone"},
        {type(T::iftTimeStampTZ), "timestamp with time zone", "timestamp with time zone"},
        {type(T::iftTimeStampTZ, 0, 3), "timestamp with time zone", "timestamp(3) with time zone"},
        {type(T::iftBoolean), "boolean", "boolean"},
        {type(T::iftByteA), "bytea", "bytea"},
        {type(T::iftMoney), "money", "money"},
        {type(T::iftOID), "oid", "oid"},
        {type(T::iftBit), "bit", "bit"},
        {type(T::iftVarBit, 10), "varbit", "varbit"},
        {type(T::iftSerial), "serial", "serial"},
        {type(T::iftBigSerial), "bigserial", "bigserial"},
        {dims(type(T::iftInteger), 1), "integer[]", "integer"},
        {dims(type(T::iftText), 2), "text[][]", "text"},
        // Types outside the mapping: the reference as the reader kept it, never one quoted name.
        {typeRef("ketoan.ma_tk"), "ketoan.ma_tk", "ketoan.ma_tk"},
        {typeRef("public.\"Status\"", "public.\"Status\""), "public.\"Status\"", "public.\"Status\""},
        {typeRef("bit varying"), "bit varying", "bit varying"},
        {dims(typeRef("uuid"), 1), "uuid[]", "uuid"},
        {domainOnly("Status"), "\"Status\"", "\"Status\""},
        {domainOnly("ketoan.ma_tk"), "ketoan.ma_tk", "ketoan.ma_tk"},
        {domainOnly("double precision"), "double precision", "double precision"},
    };
    // Each case gets a fresh OneColumn. The message carries the case index, since the setups
    // cannot be printed.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        OneColumn c("c", cases[i].setup);
        EXPECT_EQ(c.fld->TypeDef(), cases[i].typeDef) << "case " << i;
        EXPECT_EQ(c.fld->FieldTypeDef(), cases[i].bare) << "case " << i;
    }
}

TEST(ColumnTexts, DefinitionWithAttributes) {
    using T = TDBFieldType;
    struct Case {
        std::string name;
        FldSetup setup;
        const char* def;
    };
    // Names with a space, or a keyword such as order, are quoted. not null comes before default. A
    // default in double quotes becomes a literal with the apostrophe doubled. A body is wrapped in
    // one more pair of parentheses. Collation and constraint names are quoted as given.
    const std::vector<Case> cases = {
        {"so_luong", withDefault(notNull(type(T::iftInteger)), "0"), "so_luong integer not null default 0"},
        {"ghi chú", withDefault(type(T::iftText), "\"it's\""), "\"ghi chú\" text default 'it''s'"},
        {"order", notNull(dims(type(T::iftVarchar, 20), 1)), "\"order\" varchar(20)[] not null"},
        {"ngay", withDefault(type(T::iftDate), "current_date"), "ngay date default current_date"},
        {"id", with(notNull(type(T::iftInteger)), [](TFldData& f) { f.AttIdentity = 'a'; }),
         "id integer not null generated always as identity"},
        {"total", with(type(T::iftNumeric), [](TFldData& f) { f.SetBody("(qty * price)"); }),
         "total numeric generated always as ((qty * price)) stored"},
        {"ma", with(type(T::iftVarchar, 5), [](TFldData& f) { f.SetCollation("C"); }),
         "ma varchar(5) collate \"C\""},
        {"so",
         with(type(T::iftInteger),
              [](TFldData& f) {
                  // Both are set, so the check is written in the CONSTRAINT name CHECK(...) form.
                  f.SetCtrName("So Duong");
                  f.SetCheckDef("so > 0");
              }),
         "so integer CONSTRAINT \"So Duong\" CHECK(so > 0)"},
    };
    for (const auto& c : cases) {
        OneColumn col(c.name, c.setup);
        EXPECT_EQ(col.fld->Def(), c.def);
    }
}

TEST(ColumnTexts, DefaultValueLiteral) {
    // A value wrapped in double quotes becomes a single-quoted literal with each apostrophe
    // doubled. The other cases, including a lone double quote and the empty value, come back
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"abc\"", "'abc'"},
        {"\"it's\"", "'it''s'"},
        {"\"\"", "''"},
        {"0", "0"},
        {"'x'::text", "'x'::text"},
        {"\"", "\""},
        {"", ""},
        {"nextval('s'::regclass)", "nextval('s'::regclass)"},
    };
    for (const auto& [stored, expected] : cases) {
        // Each stored value gets its own column, so no case sees another case's default.
        OneColumn c("c", withDefault(type(TDBFieldType::iftText), stored));
        EXPECT_EQ(c.fld->GetDefValue(), expected) << stored;
    }
}

TEST(TableTexts, CreateAndDropTextsQuoteEveryName) {
    using T = TDBFieldType;
    TDBStructure s;
    s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    struct Case {
        TTblData* tbl;
        const char* create;
        const char* drop;
        const char* addCol;
        const char* dropCol;
    };
    // Inside CREATE TABLE, column definitions are separated by a comma and CR LF. item stays bare,
    // while KhachHang, the accented names with spaces and kHostile are quoted. The ADD and DROP
    // texts are checked on the first column.
    const std::vector<Case> cases = {
        {addTable(s, "public", "item",
                  {{"id", notNull(type(T::iftInteger))}, {"label", type(T::iftVarchar, 40)}}),
         "CREATE TABLE public.item(id integer not null,\r\nlabel varchar(40))", "DROP TABLE public.item",
         "ALTER TABLE public.item ADD id integer not null", "ALTER TABLE public.item DROP id"},
        {addTable(s, "public", "KhachHang", {{"MaKH", type(T::iftVarchar, 10)}}),
         "CREATE TABLE public.\"KhachHang\"(\"MaKH\" varchar(10))", "DROP TABLE public.\"KhachHang\"",
         "ALTER TABLE public.\"KhachHang\" ADD \"MaKH\" varchar(10)",
         "ALTER TABLE public.\"KhachHang\" DROP \"MaKH\""},
        {addTable(s, "Báo cáo", "Kỳ báo cáo", {{"Số tiền", type(T::iftNumeric, 0, 18, 2)}}),
         "CREATE TABLE \"Báo cáo\".\"Kỳ báo cáo\"(\"Số tiền\" numeric(18,2))",
         "DROP TABLE \"Báo cáo\".\"Kỳ báo cáo\"",
         "ALTER TABLE \"Báo cáo\".\"Kỳ báo cáo\" ADD \"Số tiền\" numeric(18,2)",
         "ALTER TABLE \"Báo cáo\".\"Kỳ báo cáo\" DROP \"Số tiền\""},
        {addTable(s, "public", kHostile, {{kHostile, type(T::iftText)}}),
         "CREATE TABLE public.\"x\"\"; drop table t; --\"(\"x\"\"; drop table t; --\" text)",
         "DROP TABLE public.\"x\"\"; drop table t; --\"",
         "ALTER TABLE public.\"x\"\"; drop table t; --\" ADD \"x\"\"; drop table t; --\" text",
         "ALTER TABLE public.\"x\"\"; drop table t; --\" DROP \"x\"\"; drop table t; --\""},
        {addTable(s, "public", "empty", {}), "CREATE TABLE public.empty()", "DROP TABLE public.empty",
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tbl->Def(), c.create);
        EXPECT_EQ(c.tbl->DropDef(), c.drop);
        // The empty table has no column to check, but it still gets its empty parentheses.
        if (!c.addCol) continue;
        EXPECT_EQ(c.tbl->Flds.Objects(0)->CreateDef(), c.addCol);
        EXPECT_EQ(c.tbl->Flds.Objects(0)->DropDef(), c.dropCol);
    }

    // Computed columns are left out while the table is created without them; a table whose
    // only columns are left out still gets its (empty) column list.
    auto* calc = addTable(s, "public", "calc",
                          {{"a", type(T::iftInteger)},
                           {"twice", with(type(T::iftInteger), [](TFldData& f) { f.SetBody("a * 2"); })}});
    // With computed columns skipped, calc's generated column is left out of CREATE.
    // NewTablesComeWithTheirComputedColumnsAfterThem shows the column added afterwards.
    calc->SetSkipComputedDef(true);
    EXPECT_EQ(calc->CreateDef(), "CREATE TABLE public.calc(a integer)");
    calc->SetSkipComputedDef(false);
    EXPECT_EQ(calc->CreateDef(),
              "CREATE TABLE public.calc(a integer,\r\ntwice integer generated always as (a * 2) stored)");
    auto* onlyCalc = addTable(s, "public", "only_calc",
                              {{"one", with(type(T::iftInteger), [](TFldData& f) { f.SetBody("1"); })}});
    onlyCalc->SetSkipComputedDef(true);
    EXPECT_EQ(onlyCalc->CreateDef(), "CREATE TABLE public.only_calc()");

    auto* unlogged = addTable(s, "public", "scratch", {{"a", type(T::iftText)}});
    // 'u' writes UNLOGGED, and RelOptions goes into WITH (...) after the column list.
    unlogged->RelPersistence = 'u';
    unlogged->RelOptions = "fillfactor=70";
    EXPECT_EQ(unlogged->CreateDef(), "CREATE UNLOGGED TABLE public.scratch(a text) WITH (fillfactor=70)");
}

TEST(TableTexts, PartitionsAndChildrenNameTheirParents) {
    using T = TDBFieldType;
    TDBStructure s;
    s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    auto* ledger =
        addTable(s, "public", "so_cai", {{"id", type(T::iftInteger)}, {"nam", type(T::iftInteger)}});
    // RelKind 'p' with a key makes the table partitioned: PARTITION BY and the key follow the
    // column list.
    ledger->RelKind = 'p';
    ledger->PartitionKey = "RANGE (nam)";
    auto* sub =
        under(addTable(s, "public", "so_cai_2024",
                       {{"id", inherited(type(T::iftInteger))}, {"nam", inherited(type(T::iftInteger))}}),
              {{"Báo cáo", "Sổ cái"}}, "FOR VALUES FROM (2024) TO (2025)");
    sub->RelKind = 'p';
    sub->PartitionKey = "LIST (vung)";
    struct Case {
        TTblData* tbl;
        const char* create;
    };
    // A partition's text has no column list at all. An inheriting child lists only its local
    // columns, and keeps an empty () when it has none.
    const std::vector<Case> cases = {
        {ledger, "CREATE TABLE public.so_cai(id integer,\r\nnam integer) PARTITION BY RANGE (nam)"},
        {under(addTable(s, "public", "mac_dinh", {{"id", inherited(type(T::iftInteger))}}),
               {{"public", "so_cai"}}, "DEFAULT"),
         "CREATE TABLE public.mac_dinh PARTITION OF public.so_cai DEFAULT"},
        {sub, "CREATE TABLE public.so_cai_2024 PARTITION OF \"Báo cáo\".\"Sổ cái\" FOR VALUES FROM (2024) TO "
              "(2025) "
              "PARTITION BY LIST (vung)"},
        // Only the columns the child declares itself; one it also has from a parent stays.
        {under(addTable(s, "public", "con",
                        {{"id", inherited(type(T::iftInteger))},
                         {"ten", with(inherited(type(T::iftText)), [](TFldData& f) { f.IsLocal = true; })},
                         {"x", type(T::iftInteger)}}),
               {{"public", "cha"}, {"public", "Mẹ"}}),
         "CREATE TABLE public.con(ten text,\r\nx integer) INHERITS (public.cha, public.\"Mẹ\")"},
        {under(addTable(s, "public", "chau", {{"id", inherited(type(T::iftInteger))}}), {{"public", "con"}}),
         "CREATE TABLE public.chau() INHERITS (public.con)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tbl->Def(), c.create);
}

TEST(TableTexts, SchemaTexts) {
    TDBStructure s;
    s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    TDbObj* plain = addSchema(s, "ketoan");
    TDbObj* quoted = addSchema(s, "Báo cáo");
    // A lower-case name without special characters is written bare, while Báo cáo is quoted.
    EXPECT_EQ(plain->Def(), "CREATE SCHEMA ketoan");
    EXPECT_EQ(plain->DropDef(), "DROP SCHEMA ketoan");
    EXPECT_EQ(quoted->Def(), "CREATE SCHEMA \"Báo cáo\"");
    EXPECT_EQ(quoted->DropDef(), "DROP SCHEMA \"Báo cáo\"");
}

// The owned-sequence name joins table, column and seq with underscores and keeps it within 63
// bytes. A 60-byte table with id would give 67 bytes, so the table part is cut to 56.
TEST(TableTexts, OwnedSequenceNameFollowsTheServer) {
    EXPECT_EQ(pgOwnedSequenceName("t", "id"), "t_id_seq");
    const std::string longTable(60, 'a');
    EXPECT_EQ(pgOwnedSequenceName(longTable, "id"), std::string(56, 'a') + "_id_seq");
    // When both names are long, only the total length of 63 is checked here.
    EXPECT_EQ(pgOwnedSequenceName(longTable, longTable).size(), 63u);
    // A multi-byte character is never cut in half.
    const std::string viet = std::string(55, 'a') + "ỳ"; // 58 bytes
    EXPECT_EQ(pgOwnedSequenceName(viet, "id"), std::string(55, 'a') + "_id_seq");
}

// ---- comparer steps ----

TEST(TableSteps, WorkedExampleItemAndLegacy) {
    using T = TDBFieldType;
    Fixture f;
    auto* mItem = addTable(f.master, "public", "item",
                           {{"id", notNull(type(T::iftInteger))}, {"label", type(T::iftVarchar, 40)}});
    addIndex(f.master, mItem, "item_label", "label");
    addTable(f.target, "public", "item", {{"id", notNull(type(T::iftInteger))}});
    addTable(f.target, "public", "legacy", {{"id", type(T::iftInteger)}});
    // Changes inside an existing table come first, without a header. The table drop and the index
    // creation each get a header and a closing blank comment, and the index creation first sets
    // the search path to the table's schema.
    EXPECT_EQ(f.run(),
              (Texts{"ALTER TABLE public.item ADD label varchar(40)", "/* Drop tables... */",
                     "DROP TABLE public.legacy", "", "/* Create index... */", "SET SEARCH_PATH=public",
                     "CREATE INDEX item_label ON public.item(label)", ""}));
}

TEST(TableSteps, ColumnAlterations) {
    using T = TDBFieldType;
    struct Case {
        const char* what;
        FldSetup master;
        FldSetup target;
        Texts statements;
    };
    // Prefix of every column alteration in these cases. The loop below also uses it to pick those
    // statements out.
    const std::string alter = "ALTER TABLE public.t ALTER COLUMN c";
    // Master is the wanted state and target the current one. A case with no statements means the
    // two columns count as equal.
    const std::vector<Case> cases = {
        {"longer varchar", type(T::iftVarchar, 20), type(T::iftVarchar, 10), {alter + " TYPE varchar(20)"}},
        {"default and not null go",
         type(T::iftInteger),
         withDefault(notNull(type(T::iftInteger)), "0"),
         {alter + " DROP DEFAULT", alter + " DROP NOT NULL"}},
        {"default and not null come",
         withDefault(notNull(type(T::iftInteger)), "\"x\""),
         type(T::iftInteger),
         {alter + " SET DEFAULT 'x'", alter + " SET NOT NULL"}},
        {"collation only: the same type with it",
         with(type(T::iftText), [](TFldData& c) { c.SetCollation("C"); }),
         type(T::iftText),
         {alter + " TYPE text collate \"C\""}},
        {"collation back to the type's",
         type(T::iftText),
         with(type(T::iftText), [](TFldData& c) { c.SetCollation("C"); }),
         {alter + " TYPE text"}},
        {"char of length 1", type(T::iftChar, 1), type(T::iftChar, 2), {alter + " TYPE char"}},
        // A reference to no domain the comparison knows converts with USING (see
        // DomainConvertsAsItsBaseType for a known one).
        {"to a domain",
         typeRef("ketoan.ma_tk"),
         type(T::iftVarchar, 20),
         {alter + " TYPE ketoan.ma_tk USING CAST(c AS ketoan.ma_tk)"}},
        // No assignment cast from text to an enumeration: USING.
        {"to a quoted type",
         typeRef("public.\"Status\"", "public.\"Status\""),
         type(T::iftText),
         {alter + " TYPE public.\"Status\" USING CAST(c AS public.\"Status\")"}},
        {"text to integer: the old default goes and the new one comes in the same statement",
         withDefault(type(T::iftInteger), "0"),
         withDefault(type(T::iftText), "'0'::text"),
         {alter + " DROP DEFAULT, ALTER COLUMN c TYPE integer USING CAST(c AS integer), ALTER COLUMN c SET "
                  "DEFAULT 0"}},
        {"integer to boolean",
         type(T::iftBoolean),
         type(T::iftInteger),
         {alter + " TYPE boolean USING CAST(c AS boolean)"}},
        {"an enumeration to another, through text",
         typeRef("public.b"),
         typeRef("public.a"),
         {alter + " TYPE public.b USING CAST(CAST(c AS text) AS public.b)"}},
        {"text array to integer array",
         dims(type(T::iftInteger), 1),
         dims(type(T::iftText), 1),
         {alter + " TYPE integer[] USING CAST(c AS integer[])"}},
        {"anything to text, numbers to numbers, dates to timestamps: no USING",
         type(T::iftText),
         type(T::iftBoolean),
         {alter + " TYPE text"}},
        {"numeric to integer", type(T::iftInteger), type(T::iftNumeric, 0, 12, 2), {alter + " TYPE integer"}},
        {"date to timestamp", type(T::iftTimeStamp), type(T::iftDate), {alter + " TYPE timestamp"}},
        // A default written out against the column's own sequence is the serial default.
        {"serial and its sequence written out are the same",
         notNull(type(T::iftSerial)),
         with(withDefault(notNull(type(T::iftInteger)), "nextval('public.t_c_seq'::regclass)"),
              [](TFldData& c) { c.SetDefSequence("public", "t_c_seq"); }),
         {}},
        {"a sequence written out and serial are the same",
         with(withDefault(notNull(type(T::iftInteger)), "nextval('public.t_c_seq'::regclass)"),
              [](TFldData& c) { c.SetDefSequence("public", "t_c_seq"); }),
         notNull(type(T::iftSerial)),
         {}},
        {"array element",
         dims(type(T::iftBigInt), 1),
         dims(type(T::iftInteger), 1),
         {alter + " TYPE bigint[]"}},
        {"serial to its base", type(T::iftInteger), type(T::iftSerial), {alter + " DROP DEFAULT"}},
        {"identity goes",
         notNull(type(T::iftInteger)),
         with(notNull(type(T::iftInteger)), [](TFldData& c) { c.AttIdentity = 'd'; }),
         {alter + " DROP IDENTITY"}},
        {"identity comes",
         with(notNull(type(T::iftBigInt)), [](TFldData& c) { c.AttIdentity = 'a'; }),
         notNull(type(T::iftInteger)),
         {alter + " TYPE bigint", alter + " ADD GENERATED ALWAYS AS IDENTITY",
          // The new identity's sequence is set past the rows the column holds.
          "SELECT pg_catalog.setval(q.seq, s.m, true) FROM (SELECT CAST((SELECT d.objid FROM "
          "pg_catalog.pg_depend d JOIN pg_catalog.pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = "
          "d.refobjsubid WHERE d.classid = CAST('pg_catalog.pg_class' AS pg_catalog.regclass) AND d.deptype "
          "= "
          "'i' AND d.refobjid = CAST('public.t' AS pg_catalog.regclass) AND a.attname = 'c') AS "
          "pg_catalog.regclass) AS seq) q, (SELECT max(c) AS m FROM public.t) s WHERE "
          "s.m IS "
          "NOT NULL AND s.m >= coalesce(pg_catalog.pg_sequence_last_value(q.seq), (SELECT p.seqstart FROM "
          "pg_catalog.pg_sequence p WHERE p.seqrelid = q.seq))"}},
        {"expression changes",
         with(type(T::iftInteger), [](TFldData& c) { c.SetBody("a * 3"); }),
         with(type(T::iftInteger), [](TFldData& c) { c.SetBody("a * 2"); }),
         {alter + " SET EXPRESSION AS (a * 3)"}},
        {"expression goes",
         type(T::iftInteger),
         with(type(T::iftInteger), [](TFldData& c) { c.SetBody("a * 2"); }),
         {alter + " DROP EXPRESSION"}},
        // A stored column cannot become generated in place: it is dropped and added again.
        {"expression comes",
         with(type(T::iftInteger), [](TFldData& c) { c.SetBody("a * 2"); }),
         type(T::iftInteger),
         {"ALTER TABLE public.t DROP c",
          "ALTER TABLE public.t ADD c integer generated always as (a * 2) stored"}},
    };
    // Each case gets its own Fixture. Column a is there because the generated expressions refer to
    // it.
    for (const auto& c : cases) {
        Fixture f;
        addTable(f.master, "public", "t", {{"a", type(T::iftInteger)}, {"c", c.master}});
        addTable(f.target, "public", "t", {{"a", type(T::iftInteger)}, {"c", c.target}});
        EXPECT_EQ(f.run(), c.statements) << c.what;
        // Besides its text, each ALTER COLUMN statement must be tagged as an alter of field c
        // owned by t.
        for (int i = 0; i < f.exec.StatementsCount(); ++i) {
            const TStatement* st = f.exec.Statements(i);
            // rfind(alter, 0) == 0 checks that the first line starts with the prefix.
            if (st->Text.front().rfind(alter, 0) != 0) continue;
            EXPECT_EQ(st->ObjName, "c");
            EXPECT_EQ(st->OwnName, "t");
            EXPECT_EQ(st->ObjType, TDbObject::dboField);
            EXPECT_EQ(st->Operation, TDbOperation::odbAlter);
        }
    }
}

TEST(TableSteps, RetypedColumnDropsItsDependentsFirstAndTheyComeBack) {
    using T = TDBFieldType;
    Fixture f;
    // Master widens c to varchar(20). Both sides have the same index on c and the same view over
    // t.
    auto* mt = addTable(f.master, "public", "t", {{"c", type(T::iftVarchar, 20)}, {"d", type(T::iftText)}});
    addIndex(f.master, mt, "t_c", "c");
    addView(f.master, "public", "v", mt);
    auto* tt = addTable(f.target, "public", "t", {{"c", type(T::iftVarchar, 10)}, {"d", type(T::iftText)}});
    addIndex(f.target, tt, "t_c", "c");
    addView(f.target, "public", "v", tt);
    const Texts script = f.run();
    const int dropView = f.indexOf("DROP VIEW public.v");
    const int dropIndex = f.indexOf("DROP INDEX public.t_c");
    const int alter = f.indexOf("ALTER TABLE public.t ALTER COLUMN c TYPE varchar(20)");
    const int createIndex = f.indexOf("CREATE INDEX t_c ON public.t(c)");
    const int createView = f.indexOf("CREATE VIEW public.v");
    // Both drops must be present before their positions mean anything, because indexOf gives -1
    // for a missing one.
    ASSERT_GE(dropView, 0) << testing::PrintToString(script);
    ASSERT_GE(dropIndex, 0);
    // The alter comes after both drops, and both creates come after the alter, so neither
    // dependent exists while c changes type.
    ASSERT_GT(alter, dropView);
    ASSERT_GT(alter, dropIndex);
    EXPECT_GT(createIndex, alter);
    EXPECT_GT(createView, alter);
}

TEST(TableSteps, DomainConvertsAsItsBaseType) {
    using T = TDBFieldType;
    // Adds a domain in schema ketoan whose base type is set through its field data, so the
    // comparison can look through the domain to that base.
    const auto domain = [](TDBStructure& s, const std::string& name, FldSetup base) {
        auto d = std::make_unique<TDmnData>(s.Objs());
        d->SetSchema("ketoan");
        d->SetObjName(name);
        base(*d->fData);
        s.Objs()->AddObj(std::move(d));
    };
    Fixture f;
    domain(f.master, "ma_tk", type(T::iftVarchar, 20));
    domain(f.target, "ma_tk", type(T::iftVarchar, 20));
    domain(f.master, "so_text", type(T::iftText));
    domain(f.target, "so_text", type(T::iftText));
    // For a, varchar(10) to domain ma_tk over varchar(20) needs no USING, as varchar to varchar.
    // For b, domain so_text over text to integer gets USING, as text to integer does.
    addTable(f.master, "public", "t", {{"a", typeRef("ketoan.ma_tk")}, {"b", type(T::iftInteger)}});
    addTable(f.target, "public", "t", {{"a", type(T::iftVarchar, 10)}, {"b", typeRef("ketoan.so_text")}});
    EXPECT_EQ(f.run(), (Texts{"ALTER TABLE public.t ALTER COLUMN a TYPE ketoan.ma_tk",
                              "ALTER TABLE public.t ALTER COLUMN b TYPE integer USING CAST(b AS integer)"}));
}

TEST(TableSteps, DefaultAndNullabilityChangesKeepKeysIndexesAndViews) {
    using T = TDBFieldType;
    Fixture f;
    auto* mt = addTable(f.master, "public", "t", {{"c", withDefault(notNull(type(T::iftInteger)), "1")}});
    addIndex(f.master, mt, "t_c", "c");
    addView(f.master, "public", "v", mt);
    auto* tt = addTable(f.target, "public", "t", {{"c", withDefault(type(T::iftInteger), "0")}});
    addIndex(f.target, tt, "t_c", "c");
    addView(f.target, "public", "v", tt);
    // Only these two statements: the index and the view on c are neither dropped nor created again
    // for a default or nullability change, unlike a type change.
    EXPECT_EQ(f.run(), (Texts{"ALTER TABLE public.t ALTER COLUMN c SET DEFAULT 1",
                              "ALTER TABLE public.t ALTER COLUMN c SET NOT NULL"}));
}

TEST(TableSteps, ParentColumnChangesAreNotRepeatedOnChildren) {
    using T = TDBFieldType;
    Fixture f;
    // The child sorts before its parent; a partition has its own default, which the parent's
    // new default overwrites and the partition's own statement sets again.
    addTable(f.master, "public", "p",
             {{"id", notNull(type(T::iftInteger))},
              {"v", withDefault(type(T::iftNumeric, 0, 14, 2), "1")},
              {"w", type(T::iftText)}});
    under(addTable(f.master, "public", "c",
                   {{"id", inherited(notNull(type(T::iftInteger)))},
                    {"v", inherited(withDefault(type(T::iftNumeric, 0, 14, 2), "1"))},
                    {"w", inherited(type(T::iftText))},
                    {"x", type(T::iftInteger)}}),
          {{"public", "p"}});
    under(addTable(f.master, "public", "b",
                   {{"id", inherited(notNull(type(T::iftInteger)))},
                    {"v", inherited(withDefault(type(T::iftNumeric, 0, 14, 2), "2"))},
                    {"w", inherited(type(T::iftText))}}),
          {{"public", "p"}}, "DEFAULT");
    // The target parent lacks w and not null on id, and has a narrower v; its children match it.
    addTable(f.target, "public", "p", {{"id", type(T::iftInteger)}, {"v", type(T::iftNumeric, 0, 12, 2)}});
    under(addTable(f.target, "public", "c",
                   {{"id", inherited(type(T::iftInteger))},
                    {"v", inherited(type(T::iftNumeric, 0, 12, 2))},
                    {"x", type(T::iftInteger)}}),
          {{"public", "p"}});
    under(addTable(f.target, "public", "b",
                   {{"id", inherited(type(T::iftInteger))},
                    {"v", inherited(withDefault(type(T::iftNumeric, 0, 12, 2), "2"))}}),
          {{"public", "p"}}, "DEFAULT");
    const Texts script = f.run();
    EXPECT_GE(f.indexOf("ALTER TABLE public.p ADD w text"), 0) << testing::PrintToString(script);
    EXPECT_GE(f.indexOf("ALTER TABLE public.p ALTER COLUMN v TYPE numeric(14,2)"), 0);
    EXPECT_GE(f.indexOf("ALTER TABLE public.p ALTER COLUMN id SET NOT NULL"), 0);
    EXPECT_GT(f.indexOf("ALTER TABLE public.b ALTER COLUMN v SET DEFAULT 2"),
              f.indexOf("ALTER TABLE public.p ALTER COLUMN v SET DEFAULT 1"));
    // No statement names child c: each change reaches it through p, and its local column x is
    // equal on both sides.
    for (const auto& text : script)
        EXPECT_EQ(text.find("ALTER TABLE public.c"), std::string::npos) << text;
    // Exactly one statement for partition b, its own SET DEFAULT 2. The type change and not null
    // reach b through p.
    EXPECT_EQ(std::count_if(script.begin(), script.end(),
                            [](const std::string& t) { return t.starts_with("ALTER TABLE public.b"); }),
              1);
}

TEST(TableSteps, TableLeavesItsParentFirstAndJoinsTheNewOneLast) {
    using T = TDBFieldType;
    Fixture f;
    addTable(f.master, "public", "b", {{"id", type(T::iftInteger)}});
    under(addTable(f.master, "public", "c", {{"id", inherited(type(T::iftInteger))}}), {{"public", "b"}});
    // Makes a table partitioned by RANGE (k).
    const auto partitioned = [](TTblData* tbl) {
        tbl->RelKind = 'p';
        tbl->PartitionKey = "RANGE (k)";
    };
    partitioned(addTable(f.master, "public", "q", {{"k", type(T::iftInteger)}}));
    auto* mPart = under(addTable(f.master, "public", "q1", {{"k", inherited(type(T::iftInteger))}}),
                        {{"public", "q"}}, "FOR VALUES FROM (1) TO (20)");
    // In master, the partition keeps only q1_k_idx among its inherited indexes.
    mPart->InheritedIndexes = {"q1_k_idx"};

    addTable(f.target, "public", "a", {{"cu", type(T::iftText)}});
    addTable(f.target, "public", "b", {{"id", type(T::iftInteger)}});
    auto* tc = under(
        addTable(f.target, "public", "c", {{"cu", inherited(type(T::iftText))}, {"id", type(T::iftInteger)}}),
        {{"public", "a"}});
    // In target, c holds a constraint a_old that it has from its old parent a.
    tc->InheritedConstraints = {"a_old"};
    partitioned(addTable(f.target, "public", "q", {{"k", type(T::iftInteger)}}));
    auto* tPart = under(addTable(f.target, "public", "q1", {{"k", inherited(type(T::iftInteger))}}),
                        {{"public", "q"}}, "FOR VALUES FROM (1) TO (10)");
    tPart->InheritedIndexes = {"q1_k_idx", "q1_other_idx"};

    const Texts script = f.run();
    const int noInherit = f.indexOf("ALTER TABLE public.c NO INHERIT public.a");
    const int dropConstraint = f.indexOf("ALTER TABLE public.c DROP CONSTRAINT a_old");
    const int dropColumn = f.indexOf("ALTER TABLE public.c DROP cu");
    const int dropParent = f.indexOf("DROP TABLE public.a");
    const int inherit = f.indexOf("ALTER TABLE public.c INHERIT public.b");
    const int detach = f.indexOf("ALTER TABLE public.q DETACH PARTITION public.q1");
    const int attach =
        f.indexOf("ALTER TABLE public.q ATTACH PARTITION public.q1 FOR VALUES FROM (1) TO (20)");
    ASSERT_GE(noInherit, 0) << testing::PrintToString(script);
    // c must leave a before a's constraint, its inherited column cu and table a are dropped. It
    // may join b only after cu is gone.
    EXPECT_GT(dropConstraint, noInherit);
    EXPECT_GT(dropColumn, noInherit);
    EXPECT_GT(dropParent, noInherit);
    EXPECT_GT(inherit, dropColumn);
    ASSERT_GE(detach, 0);
    // A changed bound is applied by detaching the partition, then attaching it again with the new
    // bound.
    EXPECT_GT(attach, detach);
    // The index the partition keeps is the one the new bound attaches again; the other goes.
    EXPECT_GT(f.indexOf("DROP INDEX public.q1_other_idx"), detach);
    EXPECT_EQ(f.indexOf("DROP INDEX public.q1_k_idx"), -1);
}

TEST(TableSteps, QuotedNamesAreAddedAlteredAndDropped) {
    using T = TDBFieldType;
    Fixture f;
    addTable(f.master, "public", "KhachHang",
             {{"MaKH", type(T::iftVarchar, 20)}, {"DiaChi", type(T::iftText)}});
    addTable(f.target, "public", "KhachHang",
             {{"MaKH", type(T::iftVarchar, 10)}, {"GhiChu", type(T::iftText)}});
    // Only the scale of the numeric changes, which is enough for a TYPE statement on a quoted
    // column.
    addTable(f.master, "ketoan", "Kỳ báo cáo", {{"Số tiền", type(T::iftNumeric, 0, 18, 2)}});
    addTable(f.target, "ketoan", "Kỳ báo cáo", {{"Số tiền", type(T::iftNumeric, 0, 18, 0)}});
    addTable(f.target, "public", kHostile, {{"id", type(T::iftInteger)}});
    // The column alterations come first, without headers. The column drop and the table drop each
    // sit under a header closed by a blank comment, and kHostile is dropped with its quote
    // doubled.
    EXPECT_EQ(f.run(), (Texts{
                           "ALTER TABLE public.\"KhachHang\" ADD \"DiaChi\" text",
                           "ALTER TABLE ketoan.\"Kỳ báo cáo\" ALTER COLUMN \"Số tiền\" TYPE numeric(18,2)",
                           "ALTER TABLE public.\"KhachHang\" ALTER COLUMN \"MaKH\" TYPE varchar(20)",
                           "/* Drop table-fields... */",
                           "ALTER TABLE public.\"KhachHang\" DROP \"GhiChu\"",
                           "",
                           "/* Drop tables... */",
                           "DROP TABLE public.\"x\"\"; drop table t; --\"",
                           "",
                       }));
    // Index 4 counts the header comments too: three alterations, the drop header, then this column
    // drop. It must carry the column and table names and the drop operation.
    const TStatement* drop = f.exec.Statements(4);
    EXPECT_EQ(drop->ObjName, "GhiChu");
    EXPECT_EQ(drop->OwnName, "KhachHang");
    EXPECT_EQ(drop->Operation, TDbOperation::odbDrop);
}

TEST(TableSteps, NewTablesComeWithTheirComputedColumnsAfterThem) {
    using T = TDBFieldType;
    Fixture f;
    addTable(f.master, "public", "calc",
             {{"a", type(T::iftInteger)},
              {"twice", with(type(T::iftInteger), [](TFldData& c) { c.SetBody("a * 2"); })}});
    addTable(f.master, "Báo cáo", "Kỳ", {{"id", notNull(type(T::iftInteger))}});
    // calc is created without twice, then twice is added by its own ALTER after both creates.
    EXPECT_EQ(f.run(),
              (Texts{"/* Create Table... */", "CREATE TABLE \"Báo cáo\".\"Kỳ\"(id integer not null)", "",
                     "CREATE TABLE public.calc(a integer)", "",
                     "ALTER TABLE public.calc ADD twice integer generated always as (a * 2) stored", ""}));
    // Index 1 follows the header. The create statement is tagged with the bare table name and the
    // table kind.
    EXPECT_EQ(f.exec.Statements(1)->ObjName, "Kỳ");
    EXPECT_EQ(f.exec.Statements(1)->ObjType, TDbObject::dboTable);
}

TEST(TableSteps, SequenceOfADefaultIsCreatedFirst) {
    using T = TDBFieldType;
    Fixture f;
    // A bigint not null column whose default draws from schema.name, with that sequence also
    // recorded on the column.
    auto drawsFrom = [](const std::string& schema, const std::string& name) {
        return with(
            withDefault(notNull(type(T::iftBigInt)), "nextval('" + schema + "." + name + "'::regclass)"),
            [schema, name](TFldData& c) { c.SetDefSequence(schema, name); });
    };
    TDbObj* seq = addSequence(f.master, "ketoan", "so_ct");
    addTable(f.master, "public", "phieu", {{"so", drawsFrom("ketoan", "so_ct")}});
    // An existing table gets a column drawing from another new sequence.
    TDbObj* seq2 = addSequence(f.master, "ketoan", "so_hd");
    addTable(f.master, "public", "hd", {{"id", type(T::iftInteger)}, {"so", drawsFrom("ketoan", "so_hd")}});
    addTable(f.target, "public", "hd", {{"id", type(T::iftInteger)}});
    const Texts script = f.run();
    // Both new sequences are created under one header before any table, so the new table's default
    // and the new column's default can name them.
    EXPECT_EQ(
        script,
        (Texts{"/* Create sequence... */", "SET SEARCH_PATH=ketoan", "CREATE SEQUENCE ketoan.so_ct",
               "CREATE SEQUENCE ketoan.so_hd", "", "/* Create Table... */",
               "CREATE TABLE public.phieu(so bigint not null default nextval('ketoan.so_ct'::regclass))", "",
               "", "ALTER TABLE public.hd ADD so bigint not null default nextval('ketoan.so_hd'::regclass)"}))
        << testing::PrintToString(script);
    // The comparer marks both master sequences as created.
    EXPECT_TRUE(seq->ObjCreated());
    EXPECT_TRUE(seq2->ObjCreated());
}

TEST(TableSteps, SequencesOfSerialColumnsComeAndGoWithTheirTables) {
    using T = TDBFieldType;
    Fixture f;
    TDbObj* newSeq = addSequence(f.master, "public", "phieu_id_seq");
    addTable(f.master, "public", "phieu", {{"id", notNull(type(T::iftSerial))}});
    TDbObj* oldSeq = addSequence(f.target, "public", "legacy_id_seq");
    addTable(f.target, "public", "legacy", {{"id", notNull(type(T::iftBigSerial))}});
    TDbObj* colSeq = addSequence(f.target, "public", "hd_old_id_seq");
    addTable(f.master, "public", "hd", {{"a", type(T::iftInteger)}});
    // old_id exists only in the target, so its sequence goes when the column is dropped.
    addTable(f.target, "public", "hd", {{"a", type(T::iftInteger)}, {"old_id", notNull(type(T::iftSerial))}});
    // No CREATE SEQUENCE or DROP SEQUENCE appears: the server makes and drops serial sequences
    // with their tables and columns.
    EXPECT_EQ(f.run(), (Texts{"/* Create Table... */", "CREATE TABLE public.phieu(id serial not null)", "",
                              "", "/* Drop table-fields... */", "ALTER TABLE public.hd DROP old_id", "",
                              "/* Drop tables... */", "DROP TABLE public.legacy", ""}));
    EXPECT_TRUE(newSeq->ObjCreated());  // made by the server with the table
    EXPECT_FALSE(oldSeq->ObjCreated()); // dropped by the server with the table
    EXPECT_FALSE(colSeq->ObjCreated()); // dropped by the server with the column
}

TEST(TableSteps, ColumnBecomesSerial) {
    using T = TDBFieldType;
    Fixture f;
    addSequence(f.master, "public", "t_c_seq");
    addTable(f.master, "public", "t", {{"c", notNull(type(T::iftSerial))}});
    addTable(f.target, "public", "t", {{"c", notNull(type(T::iftInteger))}});
    // Turning integer into serial is spelled out: create the sequence, set the default, and own
    // the sequence by the column. Then setval moves the sequence only when max(c) is at or past
    // its last value or start. With rows 1 to 5, 5 >= 1 gives setval(seq, 5, true), so the next
    // value is 6; an empty table gives no max, so nothing changes.
    EXPECT_EQ(
        f.run(),
        (Texts{"SET SEARCH_PATH=public", "CREATE SEQUENCE public.t_c_seq",
               "ALTER TABLE public.t ALTER COLUMN c SET DEFAULT nextval('public.t_c_seq'::regclass)",
               "ALTER SEQUENCE public.t_c_seq OWNED BY public.t.c",
               "SELECT pg_catalog.setval(q.seq, s.m, true) FROM (SELECT CAST('public.t_c_seq' AS "
               "pg_catalog.regclass) AS seq) q, (SELECT max(c) AS m FROM public.t) s WHERE s.m IS NOT NULL "
               "AND s.m >= coalesce(pg_catalog.pg_sequence_last_value(q.seq), (SELECT p.seqstart FROM "
               "pg_catalog.pg_sequence p WHERE p.seqrelid = q.seq))"}));
}

TEST(SchemaSteps, CreateCommentAndDropExceptPublic) {
    Fixture f;
    // public's comment differs on the two sides, yet the expected script writes nothing for
    // public: it is not created, commented or dropped.
    addSchema(f.master, "public", "standard public schema");
    addSchema(f.master, "ketoan", "Kế toán");
    addSchema(f.master, "Báo cáo");
    addSchema(f.master, "kho", "Kho hàng");
    addSchema(f.target, "public", "changed");
    addSchema(f.target, "kho", "Kho");
    addSchema(f.target, "cu");
    addSchema(f.target, "Cũ");
    // Creates come first, then comments, then drops. Báo cáo has no comment, so it gets no
    // COMMENT, while kho's changed comment is set again.
    EXPECT_EQ(f.run(), (Texts{"CREATE SCHEMA \"Báo cáo\"", "CREATE SCHEMA ketoan",
                              "COMMENT ON SCHEMA ketoan IS 'Kế toán'", "COMMENT ON SCHEMA kho IS 'Kho hàng'",
                              "DROP SCHEMA \"Cũ\"", "DROP SCHEMA cu"}));
    // The COMMENT statement is typed as a description, not as a create.
    EXPECT_EQ(f.exec.Statements(2)->Typ, TStatType::stDescription);
}

TEST(SchemaSteps, SchemaStaysWhileSomethingTheScriptKeepsRemainsInIt) {
    using T = TDBFieldType;
    Fixture f;
    // Records the target schema's members as kind, a tab, then name.
    const auto schema = [&f](const std::string& name, std::vector<std::string> members) {
        static_cast<TSchData*>(addSchema(f.target, name))->Members = std::move(members);
    };
    // Every member of staging is in the target structure and dropped by the script, so the schema
    // itself is dropped.
    schema("staging", {"table\timport", "sequence\timport_no"});
    addTable(f.target, "staging", "import", {{"id", type(T::iftInteger)}});
    addSequence(f.target, "staging", "import_no");
    // tools also holds a function that the structure does not have. Only its table is dropped, and
    // the schema stays with a warning naming that function.
    schema("tools", {"function\tnext code", "table\tlog"});
    addTable(f.target, "tools", "log", {{"id", type(T::iftInteger)}});
    const Texts script = f.run();
    EXPECT_NE(std::find(script.begin(), script.end(), "DROP SCHEMA staging"), script.end())
        << testing::PrintToString(script);
    EXPECT_NE(std::find(script.begin(), script.end(), "DROP TABLE tools.log"), script.end());
    EXPECT_EQ(std::find(script.begin(), script.end(), "DROP SCHEMA tools"), script.end());
    EXPECT_EQ(
        f.comparer.WrnScript(),
        (std::vector<std::string>{"Schema tools is left in place: it holds objects the upgrade does not "
                                  "drop (function next code)"}));
}

TEST(SchemaSteps, NoStatementForEqualOrEmptyStructures) {
    // Two empty structures give no statement, not even a header.
    Fixture empty;
    EXPECT_TRUE(empty.run().empty());

    using T = TDBFieldType;
    Fixture f;
    // The same schema and table are added to both sides, serial, domain reference and quoted
    // default included, so nothing differs.
    for (auto* s : {&f.master, &f.target}) {
        addSchema(*s, "ketoan", "Kế toán");
        addTable(*s, "ketoan", "Kỳ báo cáo",
                 {{"id", notNull(type(T::iftSerial))},
                  {"ma", typeRef("ketoan.ma_tk")},
                  {"ten", withDefault(type(T::iftVarchar, 40), "''")}});
    }
    EXPECT_TRUE(f.run().empty());
}

} // namespace
} // namespace qav::compare
