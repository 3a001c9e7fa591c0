// Sequences, views, domains and types: statement texts and the comparison steps that create,
// alter, drop and re-create them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "structure/quoting.h"
#include "tests/compare/kind_steps_fixture.h"

namespace qav::compare {
namespace {

using namespace qav::structure;
using test::column;
using test::KindStepsFixture;
using Lines = std::vector<std::string>;

int countOf(const Lines& lines, const std::string& text) {
    // Counts exact line matches, as an int so it compares with the literal counts in the checks.
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

std::ptrdiff_t indexOf(const Lines& lines, const std::string& text) {
    auto it = std::find(lines.begin(), lines.end(), text);
    // A missing line gives -1, which is below every real position. Order checks therefore need a
    // separate presence check.
    return it == lines.end() ? -1 : it - lines.begin();
}

// ---- sequences ----

TGnrData* addSequence(KindStepsFixture& f, TDBStructure& s, const std::string& name,
                      const std::function<void(TGnrData&)>& setup = {}) {
    // Increment and start are set to 1 before setup runs, so a case only overrides what it tests.
    // The object is moved into file, and the returned pointer stays usable for later changes.
    auto gnr = f.make<TGnrData>(s, "public", name);
    gnr->IncrementBy = "1";
    gnr->StartWith = "1";
    if (setup) setup(*gnr);
    return f.file(std::move(gnr));
}

TEST(SequenceTexts, CreateTextCarriesTheGivenSettingsOnOneLine) {
    struct Case {
        const char* name;
        std::function<void(TGnrData&)> setup;
        const char* expected;
    };
    // The cases show the shape of the text: CACHE 20 when no cache is given, no MAXVALUE for the
    // 27-digit marker, and AS only for types other than bigint.
    const std::vector<Case> cases = {
        {"defaults", {}, "CREATE SEQUENCE public.s INCREMENT BY 1 START WITH 1 CACHE 20"},
        {"no maximum marker", [](TGnrData& g) { g.SetMaxValue("999999999999999999999999999"); },
         "CREATE SEQUENCE public.s INCREMENT BY 1 START WITH 1 CACHE 20"},
        {"bigint values",
         [](TGnrData& g) {
             g.IncrementBy = "10";
             g.MinValue = "3000000000";
             g.SetMaxValue("9000000000000");
             g.StartWith = "5000000000";
             g.SetCache("50");
             g.Cycle = true;
         },
         "CREATE SEQUENCE public.s INCREMENT BY 10 MINVALUE 3000000000 MAXVALUE 9000000000000 START WITH "
         "5000000000 CACHE 50 CYCLE"},
        {"descending",
         [](TGnrData& g) {
             g.IncrementBy = "-1";
             // The lowest bigint value is written unchanged, together with its minus sign.
             g.MinValue = "-9223372036854775808";
             g.SetMaxValue("-1");
             g.StartWith = "-1";
         },
         "CREATE SEQUENCE public.s INCREMENT BY -1 MINVALUE -9223372036854775808 MAXVALUE -1 START WITH -1 "
         "CACHE 20"},
        {"integer sequence",
         [](TGnrData& g) {
             // integer is written with AS, and its maximum is kept in the text.
             g.SeqTypeText = "integer";
             g.SetMaxValue("2147483647");
         },
         "CREATE SEQUENCE public.s AS integer INCREMENT BY 1 MAXVALUE 2147483647 START WITH 1 CACHE 20"},
        {"bigint type is the default", [](TGnrData& g) { g.SeqTypeText = "bigint"; },
         "CREATE SEQUENCE public.s INCREMENT BY 1 START WITH 1 CACHE 20"},
        {"temporary without cache",
         [](TGnrData& g) {
             g.Temporary = true;
             // A cache of 0 removes the CACHE clause entirely.
             g.SetCache("0");
         },
         "CREATE TEMPORARY SEQUENCE public.s INCREMENT BY 1 START WITH 1"},
        {"names that need quotes",
         [](TGnrData& g) {
             g.SetSchema("KeToan");
             g.SetObjName("Số_chứng_từ");
         },
         "CREATE SEQUENCE \"KeToan\".\"Số_chứng_từ\" INCREMENT BY 1 START WITH 1 CACHE 20"},
    };
    for (const Case& c : cases) {
        KindStepsFixture f;
        // A fresh fixture for each case keeps the structures of earlier cases out.
        TGnrData* s = addSequence(f, f.master, "s", c.setup);
        EXPECT_EQ(s->Def(), c.expected) << c.name;
    }
    KindStepsFixture f;
    // The name is quoted because it holds an upper-case letter.
    EXPECT_EQ(addSequence(f, f.master, "Old")->DropDef(), "DROP SEQUENCE public.\"Old\"");
}

TEST(SequenceSteps, MissingSequenceIsCreatedUnderItsHeader) {
    KindStepsFixture f;
    addSequence(f, f.master, "s");
    f.comparer.CompareDatabases();
    EXPECT_EQ(f.script(), (Lines{"/* Create sequence... */", "SET SEARCH_PATH=public;", "",
                                 "CREATE SEQUENCE public.s INCREMENT BY 1 START WITH 1 CACHE 20;", "", ""}));
    // Entry 2 of the executor must be the CREATE statement, tagged with the sequence name and the
    // create operation.
    EXPECT_EQ(f.exec.Statements(2)->ObjName, "s");
    EXPECT_EQ(f.exec.Statements(2)->Operation, TDbOperation::odbCreate);
}

// Only increment, maximum, cycling and cache produce clauses, one statement each in that order.
// Start, minimum and Order differences produce none, and a missing master maximum is left alone.
TEST(SequenceSteps, AlterWritesOnlyValidClausesOnePerDifference) {
    struct Case {
        const char* name;
        std::function<void(TGnrData&)> master;
        std::function<void(TGnrData&)> target;
        Lines expected;
    };
    // Leaves the defaults of addSequence as they are.
    const auto none = [](TGnrData&) {};
    const std::vector<Case> cases = {
        {"start and minimum are not altered",
         [](TGnrData& g) {
             g.StartWith = "100";
             g.MinValue = "100";
         },
         none,
         {}},
        {"cycle", [](TGnrData& g) { g.Cycle = true; }, none, {"ALTER SEQUENCE public.s cycle"}},
        {"no cycle", none, [](TGnrData& g) { g.Cycle = true; }, {"ALTER SEQUENCE public.s no cycle"}},
        {"increment",
         [](TGnrData& g) { g.IncrementBy = "5"; },
         none,
         {"ALTER SEQUENCE public.s increment by 5"}},
        {"maximum beyond 32 bits",
         [](TGnrData& g) { g.SetMaxValue("9000000000"); },
         none,
         {"ALTER SEQUENCE public.s maxvalue 9000000000"}},
        {"master without maximum", none, [](TGnrData& g) { g.SetMaxValue("100"); }, {}},
        {"cache", [](TGnrData& g) { g.SetCache("50"); }, none, {"ALTER SEQUENCE public.s cache 50"}},
        {"no cache is a cache of one",
         [](TGnrData& g) { g.SetNoCache(true); },
         none,
         {"ALTER SEQUENCE public.s cache 1"}},
        {"ordering does not exist here", [](TGnrData& g) { g.Order = true; }, none, {}},
        {"every difference in order",
         [](TGnrData& g) {
             g.IncrementBy = "2";
             g.SetMaxValue("5000000000");
             g.Cycle = true;
             g.SetCache("10");
         },
         none,
         {"ALTER SEQUENCE public.s increment by 2", "ALTER SEQUENCE public.s maxvalue 5000000000",
          "ALTER SEQUENCE public.s cycle", "ALTER SEQUENCE public.s cache 10"}},
    };
    for (const Case& c : cases) {
        KindStepsFixture f;
        addSequence(f, f.master, "s", c.master);
        addSequence(f, f.target, "s", c.target);
        f.comparer.CompareDatabases();
        EXPECT_EQ(f.statements(), c.expected) << c.name;
        // The count must equal the statement count, which proves that pure alterations write no
        // header or comment entries.
        EXPECT_EQ(f.exec.StatementsCount(), static_cast<int>(c.expected.size())) << c.name << ": no comments";
        for (int i = 0; i < f.exec.StatementsCount(); ++i) {
            EXPECT_EQ(f.exec.Statements(i)->Operation, TDbOperation::odbAlter);
            // Each statement is tagged as an alter of the sequence object named s.
            EXPECT_EQ(f.exec.Statements(i)->ObjType, TDbObject::dboGenerator);
            EXPECT_EQ(f.exec.Statements(i)->ObjName, "s");
        }
    }
}

TEST(SequenceSteps, TargetOnlySequenceIsDroppedUnderItsHeader) {
    KindStepsFixture f;
    addSequence(f, f.master, "keep");
    addSequence(f, f.target, "keep");
    addSequence(f, f.target, "stale");
    f.comparer.CompareDatabases();
    // keep is equal on both sides and produces nothing. Only stale is dropped.
    EXPECT_EQ(f.script(), (Lines{"/* Drop sequence... */", "DROP SEQUENCE public.stale;", "", ""}));
}

TEST(SequenceSteps, SequenceMadeForAViewIsNotCreatedAgain) {
    KindStepsFixture f;
    TGnrData* s = addSequence(f, f.master, "s");
    auto v = f.make<TViwData>(f.master, "public", "v");
    v->SetBody("SELECT nextval('s'::regclass) AS n");
    TViwData* view = f.file(std::move(v));
    // Records that the view uses the sequence.
    f.master.Objs()->LinkDepend(view, s, {}, 0, 0);
    f.comparer.CompareDatabases();
    const Lines lines = f.script();
    // The view's dependency must not make the sequence be written twice, and the one CREATE must
    // come before the view.
    EXPECT_EQ(countOf(lines, "CREATE SEQUENCE public.s INCREMENT BY 1 START WITH 1 CACHE 20;"), 1);
    EXPECT_LT(indexOf(lines, "CREATE SEQUENCE public.s INCREMENT BY 1 START WITH 1 CACHE 20;"),
              indexOf(lines, "CREATE VIEW public.v"));
}

// ---- views ----

TViwData* addView(KindStepsFixture& f, TDBStructure& s, const std::string& name, const std::string& body,
                  std::initializer_list<const char*> cols = {}) {
    auto v = f.make<TViwData>(s, "public", name);
    v->SetBody(body);
    // Each name becomes an integer column that appears in the view's column list.
    for (const char* c : cols)
        v->AddFld(column(v.get(), c, TDBFieldType::iftInteger));
    return f.file(std::move(v));
}

TEST(ViewTexts, CreateTextListsTheColumnsAndKeepsTheWholeQuery) {
    KindStepsFixture f;
    TViwData* v = addView(f, f.master, "v", "SELECT t.a,\n    t.b\n   FROM t;", {"a", "b"});
    // Parts are joined with \r\n, and the columns go in parentheses. The body's trailing ";" is
    // removed: "FROM t;" ends as "FROM t".
    EXPECT_EQ(v->Def(), "CREATE VIEW public.v(\r\na,\r\nb)\r\n AS \r\nSELECT t.a,\r\n    t.b\r\n   FROM t");
    EXPECT_EQ(v->DropDef(), "DROP VIEW public.v");

    TViwData* bare = addView(f, f.master, "Bảng kê", "SELECT 1 AS x");
    // Without columns there are no parentheses. The name holds a space and non-ASCII letters, so
    // it is quoted.
    EXPECT_EQ(bare->Def(), "CREATE VIEW public.\"Bảng kê\"\r\n AS \r\nSELECT 1 AS x");

    TViwData* opts = addView(f, f.master, "w", "SELECT a FROM t WHERE a > 0", {"Số", "user"});
    opts->CheckOption = "cascaded";
    opts->RelOptions = "security_barrier=true";
    // "Số" is quoted for its letters and "user" for being a keyword. The options follow the column
    // list, and the check option comes last in upper case.
    EXPECT_EQ(opts->Def(),
              "CREATE VIEW public.w(\r\n\"Số\",\r\n\"user\") WITH (security_barrier=true)\r\n AS "
              "\r\nSELECT a FROM t WHERE a > 0\r\n WITH CASCADED CHECK OPTION");
    opts->CompExclude = true;
    // An excluded view gets an empty DROP text.
    EXPECT_EQ(opts->DropDef(), "");
}

TEST(ViewSteps, MissingViewRendersWithItsTerminatorOnALineOfItsOwn) {
    KindStepsFixture f;
    addView(f, f.master, "v", "SELECT t.a,\n    t.b\n   FROM t", {"a", "b"});
    f.comparer.CompareDatabases();
    // The script splits the text at each \r\n and puts the terminating ";" on a line of its own,
    // after a note naming the view.
    EXPECT_EQ(f.script(), (Lines{"/* Create Views... */", "SET SEARCH_PATH=public;", "",
                                 "/* Create view: v (ViwData.CreateDependDef) */", "CREATE VIEW public.v(",
                                 "a,", "b)", " AS ", "SELECT t.a,", "    t.b", "   FROM t", ";", "", ""}));
}

TEST(ViewSteps, AViewNeedingAMissingViewCreatesItFirstWithANote) {
    KindStepsFixture f;
    // a_user sorts before z_base but depends on it. z_base is still created first, with a note
    // naming the view that needed it.
    TViwData* u = addView(f, f.master, "a_user", "SELECT * FROM z_base");
    TViwData* w = addView(f, f.master, "z_base", "SELECT 1 AS x");
    f.master.Objs()->LinkDepend(u, w, {}, 0, 0);
    f.comparer.CompareDatabases();
    EXPECT_EQ(f.script(),
              (Lines{"/* Create Views... */", "/* Create view: z_base for view: a_user */",
                     "SET SEARCH_PATH=public;", "", "/* Create view: z_base (ViwData.CreateDependDef) */",
                     "CREATE VIEW public.z_base", " AS ", "SELECT 1 AS x", ";", "",
                     "/* Create view: a_user (ViwData.CreateDependDef) */", "CREATE VIEW public.a_user",
                     " AS ", "SELECT * FROM z_base", ";", "", ""}));
}

TEST(ViewSteps, ChangedViewIsDroppedAndCreatedAgain) {
    for (const bool reCreate : {false, true}) {
        KindStepsFixture f;
        // With false, the bodies differ only in letter case ("A" against "a"), and the comparison
        // must see a change. With true, the bodies are equal and SetReCreate forces the change,
        // which adds " (recreate)" to the notes.
        TViwData* m = addView(f, f.master, "v", reCreate ? "SELECT a FROM t" : "SELECT A FROM t");
        addView(f, f.target, "v", "SELECT a FROM t");
        // Preparation must succeed before the steps are called one by one.
        ASSERT_TRUE(f.comparer.PrepareCompare());
        if (reCreate) m->SetReCreate(true);
        f.comparer.CreateViews(true);
        f.comparer.RecreateViews();
        const std::string mark = reCreate ? " (recreate)" : "";
        EXPECT_EQ(f.script(),
                  (Lines{"/* Alter View (Drop, Create)... */", "/* Drop altered view: v" + mark + " */",
                         "DROP VIEW public.v", ";", "", "/* Create altered view: v" + mark + " */",
                         "SET SEARCH_PATH=public;", "", "/* Create view: v (ViwData.CreateDependDef) */",
                         "CREATE VIEW public.v", " AS ", reCreate ? "SELECT a FROM t" : "SELECT A FROM t",
                         ";", ""}));
        EXPECT_FALSE(m->ReCreate());
        // Afterwards the recreate mark is cleared and the paired object holds the master's
        // definition, which is why the second pass below writes nothing.
        EXPECT_EQ(m->RefObj()->CurrentDefinition(), m->CurrentDefinition());
        // The view is up to date now: the second pass writes nothing more.
        const int count = f.exec.StatementsCount();
        f.comparer.CreateViews(false);
        f.comparer.RecreateViews();
        EXPECT_EQ(f.exec.StatementsCount(), count);
    }
}

TEST(ViewSteps, DroppingABaseViewTakesItsUsersAlongAndTheyComeBackLater) {
    KindStepsFixture f;
    addView(f, f.master, "base", "SELECT 2 AS x");
    TViwData* mUser = addView(f, f.master, "user_view", "SELECT x FROM base");
    // The bodies of base differ (2 against 1). user_view is equal on both sides, but it depends on
    // base in both structures.
    f.master.Objs()->LinkDepend(mUser, f.master.Objs()->Viw.Find("public.base"), {}, 0, 0);
    TViwData* tBase = addView(f, f.target, "base", "SELECT 1 AS x");
    TViwData* tUser = addView(f, f.target, "user_view", "SELECT x FROM base");
    f.target.Objs()->LinkDepend(tUser, tBase, {}, 0, 0);

    f.comparer.CompareDatabases();
    const Lines lines = f.script();
    const auto dropUser = indexOf(lines, "DROP VIEW public.user_view");
    const auto dropBase = indexOf(lines, "DROP VIEW public.base");
    const auto createBase = indexOf(lines, "CREATE VIEW public.base");
    const auto createUser = indexOf(lines, "CREATE VIEW public.user_view");
    ASSERT_GE(dropUser, 0);
    // The user view has to go before its base and can only come back after the base is created
    // again.
    EXPECT_LT(dropUser, dropBase);
    EXPECT_LT(dropBase, createBase);
    EXPECT_LT(createBase, createUser);
    // user_view is created once only, and it is marked as created.
    EXPECT_EQ(countOf(lines, "CREATE VIEW public.user_view"), 1);
    EXPECT_TRUE(mUser->ObjCreated());
}

TEST(ViewSteps, TargetOnlyBaseViewDropsAPairedUserThatIsCreatedAgain) {
    KindStepsFixture f;
    addView(f, f.master, "report", "SELECT 1 AS x");
    TViwData* tOld = addView(f, f.target, "old_base", "SELECT 1 AS x");
    TViwData* tReport = addView(f, f.target, "report", "SELECT 1 AS x");
    f.target.Objs()->LinkDepend(tReport, tOld, {}, 0, 0);
    f.comparer.CompareDatabases();
    const Lines lines = f.script();
    // Entries 2 and 3 are the ";" and the blank line after the first DROP, so the drop of old_base
    // comes at 4 and report is created after it.
    EXPECT_EQ(indexOf(lines, "/* Drop View... */"), 0);
    EXPECT_EQ(indexOf(lines, "DROP VIEW public.report"), 1);
    EXPECT_EQ(indexOf(lines, "DROP VIEW public.old_base"), 4);
    EXPECT_GT(indexOf(lines, "CREATE VIEW public.report"), 4);
}

// ---- domains and types ----

TDmnData* addDomain(KindStepsFixture& f, TDBStructure& s, const std::string& name,
                    const std::function<void(TDmnData&)>& setup = {}) {
    auto d = f.make<TDmnData>(s, "public", name);
    // Integer by default; setup may switch the domain to another base type.
    d->fData->FieldType = TDBFieldType::iftInteger;
    if (setup) setup(*d);
    TDmnData* filed = f.file(std::move(d));
    filed->CheckSysName();
    return filed;
}

void check(TDmnData& d, const std::string& name, const std::string& cond) {
    // Sets the name and condition of the domain's single check on its field data.
    d.fData->SetCtrName(name);
    d.fData->SetCheckDef(cond);
}

TEST(DomainTexts, CreateTextOfDomains) {
    struct Case {
        const char* name;
        std::function<void(TDmnData&)> setup;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"generated check name",
         [](TDmnData& d) {
             // The name "d_check" for a domain d is left out of the text, while "Dương" below is
             // written as CONSTRAINT. The outer parentheses of "(VALUE > 0)" are dropped once.
             d.fData->Nullable = false;
             d.fData->SetDefValue("0");
             check(d, "d_check", "(VALUE > 0)");
         },
         "CREATE DOMAIN public.d integer not null default 0 CHECK(VALUE > 0)"},
        {"named check", [](TDmnData& d) { check(d, "Dương", "(VALUE > 0)"); },
         "CREATE DOMAIN public.d integer CONSTRAINT \"Dương\" CHECK(VALUE > 0)"},
        {"condition without its parentheses",
         [](TDmnData& d) { check(d, "d_check", "(VALUE > 0) AND (VALUE < 9)"); },
         "CREATE DOMAIN public.d integer CHECK((VALUE > 0) AND (VALUE < 9))"},
        {"several checks",
         [](TDmnData& d) {
             check(d, "upper_bound", "(VALUE < 100)");
             // When Checks is filled, it drives the text: the first check, under the generated
             // name, is unnamed and upper_bound gets its CONSTRAINT.
             d.Checks = {{"d_check", "(VALUE > 0)"}, {"upper_bound", "(VALUE < 100)"}};
         },
         "CREATE DOMAIN public.d integer CHECK(VALUE > 0) CONSTRAINT upper_bound CHECK(VALUE < 100)"},
        {"base type outside the mapping keeps its modifier",
         [](TDmnData& d) {
             d.fData->FieldType = TDBFieldType::iftDomain;
             d.fData->SetDomainName("bit varying");
             d.fData->SetTypeRef("bit varying");
             // TypeText is written as it stands, so the (5) modifier survives.
             d.fData->TypeText = "bit varying(5)";
         },
         "CREATE DOMAIN public.d bit varying(5)"},
        {"domain over a domain of another schema",
         [](TDmnData& d) {
             d.fData->FieldType = TDBFieldType::iftDomain;
             d.fData->SetDomainName("ma_tk");
             d.fData->SetTypeRef("ketoan.ma_tk");
             d.fData->TypeText = "ketoan.ma_tk";
         },
         "CREATE DOMAIN public.d ketoan.ma_tk"},
        {"domain over a mixed-case type",
         [](TDmnData& d) {
             d.fData->FieldType = TDBFieldType::iftDomain;
             d.fData->SetDomainName("Status");
             // Without a TypeText, the already quoted TypeRef is written.
             d.fData->SetTypeRef("public.\"Status\"");
         },
         "CREATE DOMAIN public.d public.\"Status\""},
    };
    for (const Case& c : cases) {
        KindStepsFixture f;
        EXPECT_EQ(addDomain(f, f.master, "d", c.setup)->Def(), c.expected) << c.name;
    }
}

TEST(DomainTexts, CreateTextOfTypes) {
    KindStepsFixture f;
    auto composite = f.make<TDmnData>(f.master, "public", "t");
    composite->PGOptions->PGType = true;
    composite->TypType = 'c';
    composite->PGOptions->Flds.Add("a", column(composite.get(), "a", TDBFieldType::iftInteger));
    composite->PGOptions->Flds.Add("b", column(composite.get(), "b", TDBFieldType::iftText));
    // A composite type lists each field with its type, separated by \r\n.
    EXPECT_EQ(composite->Def(), "CREATE TYPE public.t AS (\r\na integer,\r\nb text)");
    EXPECT_EQ(composite->DropDef(), "DROP TYPE public.t");

    auto base = f.make<TDmnData>(f.master, "public", "t");
    base->PGOptions->PGType = true;
    base->TypType = 'b';
    base->PGOptions->Input = "t_in";
    base->PGOptions->Output = "t_out";
    // A base type with only input and output still gets ALIGNMENT = int4 and STORAGE = plain.
    EXPECT_EQ(
        base->Def(),
        "CREATE TYPE public.t(\r\nINPUT = t_in,\r\nOUTPUT = t_out,\r\nALIGNMENT = int4,\r\nSTORAGE = plain)");
    base->PGOptions->InternalLength = 16;
    base->PGOptions->PassedByValue = true;
    base->PGOptions->Alignment = TDBFieldType::iftDouble;
    base->PGOptions->Default = "it's";
    base->PGOptions->Delimiter = ";";
    // The quote in the DEFAULT value is doubled, and PASSEDBYVALUE appears as a bare word.
    EXPECT_EQ(base->Def(),
              "CREATE TYPE public.t(\r\nINPUT = t_in,\r\nOUTPUT = t_out,\r\nINTERNALLENGTH = 16,\r\n"
              "PASSEDBYVALUE,\r\nALIGNMENT = double,\r\nSTORAGE = plain,\r\nDEFAULT = 'it''s',\r\n"
              "DELIMITER = ';')");

    auto enumeration = f.make<TDmnData>(f.master, "public", "Status");
    enumeration->PGOptions->PGType = true;
    enumeration->TypType = 'e';
    enumeration->fData->SetEnumValues({"mới", "it's"});
    // The enum values are quoted with their own quotes doubled, and the mixed-case name is quoted.
    EXPECT_EQ(enumeration->Def(), "CREATE TYPE public.\"Status\" AS ENUM ('mới', 'it''s')");

    auto domain = f.make<TDmnData>(f.master, "public", "d");
    // A plain domain, not marked as a type, is dropped with DROP DOMAIN.
    EXPECT_EQ(domain->DropDef(), "DROP DOMAIN public.d");
}

TEST(DomainSteps, MissingDomainIsCreatedWithoutAClosingLine) {
    KindStepsFixture f;
    addDomain(f, f.master, "d", [](TDmnData& d) {
        d.fData->Nullable = false;
        d.fData->SetDefValue("0");
        check(d, "d_check", "(VALUE > 0)");
    });
    f.comparer.CompareDatabases();
    // Unlike views, the domain statement carries its own ";" and only one blank line follows.
    EXPECT_EQ(f.script(), (Lines{"/* Create Domains... */", "SET SEARCH_PATH=public;", "",
                                 "CREATE DOMAIN public.d integer not null default 0 CHECK(VALUE > 0);", ""}));
}

TEST(DomainSteps, ADomainIsCreatedAfterTheTypeItIsBuiltOn) {
    KindStepsFixture f;
    addDomain(f, f.master, "a_dom", [](TDmnData& d) {
        // a_dom is built on z_base and sorts before it, yet it must be created after it.
        d.fData->FieldType = TDBFieldType::iftDomain;
        d.fData->SetDomainName("z_base");
        d.fData->SetTypeRef("z_base");
    });
    addDomain(f, f.master, "z_base");
    f.comparer.CompareDatabases();
    EXPECT_EQ(f.statements(),
              (Lines{"CREATE DOMAIN public.z_base integer", "CREATE DOMAIN public.a_dom z_base"}));
}

TEST(DomainSteps, ChangedChecksAreReplacedByTheirRealNames) {
    struct Case {
        const char* name;
        std::function<void(TDmnData&)> master;
        std::function<void(TDmnData&)> target;
        const char* domain;
        Lines expected;
    };
    // The check texts are compared case by case. A dropped check goes by its real name, quoted
    // when needed; an added check under the generated name gets no CONSTRAINT; the same set in
    // another order writes nothing.
    const std::vector<Case> cases = {
        {"letter case counts",
         [](TDmnData& d) { check(d, "d_check", "(VALUE > 0)"); },
         [](TDmnData& d) { check(d, "d_check", "(value > 0)"); },
         "d",
         {"ALTER DOMAIN public.d DROP CONSTRAINT d_check", "ALTER DOMAIN public.d ADD CHECK(VALUE > 0)"}},
        {"check removed, generated name",
         {},
         [](TDmnData& d) { check(d, "MaTK_check", "(VALUE > 0)"); },
         "MaTK",
         {"ALTER DOMAIN public.\"MaTK\" DROP CONSTRAINT \"MaTK_check\""}},
        {"check removed, own name",
         {},
         [](TDmnData& d) { check(d, "positive", "(VALUE > 0)"); },
         "d",
         {"ALTER DOMAIN public.d DROP CONSTRAINT positive"}},
        {"check added under the master's name",
         [](TDmnData& d) { check(d, "positive", "(VALUE > 0)"); },
         {},
         "d",
         {"ALTER DOMAIN public.d ADD CONSTRAINT positive CHECK(VALUE > 0)"}},
        {"same checks in another order",
         [](TDmnData& d) {
             d.Checks = {{"d_check", "(VALUE > 0)"}, {"hi", "(VALUE < 9)"}};
         },
         [](TDmnData& d) {
             d.Checks = {{"hi", "(VALUE < 9)"}, {"d_check", "(VALUE > 0)"}};
         },
         "d",
         {}},
    };
    for (const Case& c : cases) {
        KindStepsFixture f;
        addDomain(f, f.master, c.domain, c.master);
        addDomain(f, f.target, c.domain, c.target);
        f.comparer.CompareDatabases();
        EXPECT_EQ(f.statements(), c.expected) << c.name;
        EXPECT_EQ(f.exec.StatementsCount(), static_cast<int>(c.expected.size())) << c.name << ": no comments";
        // Each statement has a warning, and the first warning names the domain in quoted form.
        EXPECT_EQ(f.comparer.WrnScript().size(), c.expected.size()) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(f.comparer.WrnScript().front(),
                      "Domain public." + pgQuoteIdent(c.domain) + ": Alter constraint")
                << c.name;
            EXPECT_EQ(f.exec.Statements(0)->Operation, TDbOperation::odbAlter);
            EXPECT_EQ(f.exec.Statements(0)->ObjName, c.domain);
        }
    }
}

// Nullability and default of a domain whose base type stays are altered in place; these
// statements are no check alterations and leave the warning list alone.
TEST(DomainSteps, NullabilityAndDefaultAreAlteredInPlace) {
    struct Case {
        const char* name;
        std::function<void(TDmnData&)> master;
        std::function<void(TDmnData&)> target;
        Lines expected;
    };
    // Shared by both sides, so only the default and nullability differ.
    const auto withCheck = [](TDmnData& d) { check(d, "d_check", "(VALUE > 0)"); };
    const std::vector<Case> cases = {
        {"only the default differs",
         [&](TDmnData& d) {
             d.fData->SetDefValue("1");
             withCheck(d);
         },
         withCheck,
         {"ALTER DOMAIN public.d SET DEFAULT 1"}},
        {"the default goes",
         withCheck,
         [&](TDmnData& d) {
             d.fData->SetDefValue("1");
             withCheck(d);
         },
         {"ALTER DOMAIN public.d DROP DEFAULT"}},
        {"not null comes and goes",
         [](TDmnData& d) { d.fData->Nullable = false; },
         [](TDmnData&) {},
         {"ALTER DOMAIN public.d SET NOT NULL"}},
        {"not null goes with the default",
         [](TDmnData&) {},
         [](TDmnData& d) {
             // When both go, NOT NULL is dropped before the default.
             d.fData->Nullable = false;
             d.fData->SetDefValue("0");
         },
         {"ALTER DOMAIN public.d DROP NOT NULL", "ALTER DOMAIN public.d DROP DEFAULT"}},
        {"equal", withCheck, withCheck, {}},
    };
    for (const Case& c : cases) {
        KindStepsFixture f;
        addDomain(f, f.master, "d", c.master);
        addDomain(f, f.target, "d", c.target);
        f.comparer.CompareDatabases();
        EXPECT_EQ(f.statements(), c.expected) << c.name;
        EXPECT_EQ(f.exec.StatementsCount(), static_cast<int>(c.expected.size())) << c.name << ": no comments";
        EXPECT_TRUE(f.comparer.WrnScript().empty()) << c.name;
    }
}

TEST(DomainSteps, TargetOnlyDomainGoesAfterTheViewThatUsesIt) {
    KindStepsFixture f;
    addView(f, f.master, "v", "SELECT 1 AS x");
    TViwData* tView = addView(f, f.target, "v", "SELECT 1 AS x");
    TDmnData* tDomain = addDomain(f, f.target, "d");
    f.target.Objs()->LinkDepend(tView, tDomain, {}, 0, 0);
    ASSERT_TRUE(f.comparer.PrepareCompare());
    f.comparer.DropDomains();
    // The view that uses the target-only domain is dropped first, with its ";" line, and the
    // domain after it.
    EXPECT_EQ(f.script(),
              (Lines{"/* Drop domains... */", "DROP VIEW public.v", ";", "", "DROP DOMAIN public.d;", ""}));
    // The view comes back from the master with the view steps.
    f.comparer.CreateViews(true);
    // Creating the views brings v back from the master exactly once.
    EXPECT_EQ(countOf(f.script(), "CREATE VIEW public.v"), 1);
}

} // namespace
} // namespace qav::compare
