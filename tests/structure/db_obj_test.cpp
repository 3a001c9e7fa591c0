/*
 * Checks the text that database objects produce for PostgreSQL: lookup keys, quoted full names and
 * captions, normalised descriptions and bodies, flattened compare text, generated system names,
 * COMMENT ON statements and the base drop and alter texts. Most tests build objects through the
 * PgObjs fixture, which holds one object collection and its executor, and then compare the
 * resulting strings exactly. The last tests cover the created flag shared by paired master and
 * target objects, and how a master collection writes names in its linked target's dialect once
 * asked to generate target definitions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/structure/structure_fixtures.h"

namespace qav::structure {
namespace {

using test::PgObjs;

TEST(DbObjKeys, KeysAndFullNamesOfPostgresObjects) {
    PgObjs pg;
    // The key keeps the non-ASCII table name bare, while the full name and the caption quote it;
    // of the two columns, only user is quoted.
    auto* t = pg.table("public", "Đơn_hàng", {"user", "user_id"});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ObjKeyDef(), "public.Đơn_hàng");
    EXPECT_EQ(t->ObjFullName(), "public.\"Đơn_hàng\"");
    EXPECT_EQ(t->Caption(), "public.\"Đơn_hàng\"");
    EXPECT_EQ(t->Flds.Find("user")->ObjFullName(), "\"user\"");
    EXPECT_EQ(t->Flds.Find("user_id")->ObjFullName(), "user_id");
    EXPECT_EQ(t->Flds.Find("user_id")->Caption(), "user_id");

    // A schema has no parent, so both its key and its full name are its name alone.
    TSchData noSchema(&pg.objs);
    noSchema.SetObjName("public");
    EXPECT_EQ(noSchema.ObjKeyDef(), "public");
    EXPECT_EQ(noSchema.ObjFullName(), "public");

    // An operator key lists both argument types in brackets; with only RightArg set, the left type
    // shows as NONE, and the caption is the key itself.
    TOprData opr(&pg.objs);
    opr.SetSchema("public");
    opr.SetObjName("+");
    opr.RightArg = "integer";
    EXPECT_EQ(opr.ObjKeyDef(), "public.+ (NONE, integer)");
    EXPECT_EQ(opr.Caption(), opr.ObjKeyDef());

    // An operator class key is its name followed by the index method in brackets, with no schema
    // prefix even though a schema is set.
    TOpcData opc(&pg.objs);
    opc.SetSchema("public");
    opc.SetObjName("my_ops");
    opc.IdxMethod = "btree";
    EXPECT_EQ(opc.ObjKeyDef(), "my_ops(btree)");
}

// Index keys put the table between schema and name, so ix_a on t and on u gets the two keys
// s.t.ix_a and s.u.ix_a, held in key order.
TEST(DbObjKeys, IndexesOfSameNameOnTwoTablesBothStay) {
    PgObjs pg;
    for (const char* tbl : {"t", "u"}) {
        auto ix = std::make_unique<TIdxData>(&pg.objs);
        ix->SetSchema("s");
        ix->SetObjName("ix_a");
        ix->TblName = tbl;
        ASSERT_NE(pg.objs.AddObj(std::move(ix)), nullptr);
    }
    ASSERT_EQ(pg.objs.Idx.Count(), 2);
    EXPECT_EQ(pg.objs.Idx.Keys(0), "s.t.ix_a");
    EXPECT_EQ(pg.objs.Idx.Keys(1), "s.u.ix_a");
    EXPECT_NE(pg.objs.GetIndex("s.u.ix_a"), nullptr);
}

// Named constraints are keyed schema.table.name, so chk_amount on t and on u both stay; an unnamed
// one is keyed by the start of its ALTER TABLE statement instead.
TEST(DbObjKeys, ConstraintKeyCarriesTableOrWholeDefinition) {
    PgObjs pg;
    for (const char* tbl : {"t", "u"}) {
        auto c = std::make_unique<test::TestCtr>(&pg.objs);
        c->SetSchema("s");
        c->SetObjName("chk_amount");
        c->SetTblName(tbl);
        c->SetctType(TConstraintType::ctCheck);
        ASSERT_NE(pg.objs.AddObj(std::move(c)), nullptr) << tbl;
    }
    EXPECT_NE(pg.objs.GetConstraint("s.u.chk_amount"), nullptr);

    test::TestCtr unnamed(&pg.objs);
    unnamed.SetTblName("t");
    EXPECT_EQ(unnamed.ObjKeyDef(), "ALTER TABLE t ADD ");
    // Once a system name is set, it becomes the caption of the unnamed constraint.
    unnamed.SysName = "t_pkey";
    EXPECT_EQ(unnamed.Caption(), "t_pkey");
}

// A description is trimmed of surrounding blanks, and each LF, CR or CRLF becomes CRLF; a body
// only loses its leading and trailing line breaks.
TEST(DbObjText, DescriptionAndBodyAreNormalised) {
    TTblData t(nullptr);
    t.SetDescription(" \t a\nb\rc\r\nd \r\n ");
    EXPECT_EQ(t.Description(), "a\r\nb\r\nc\r\nd");
    t.SetBody("\nselect 1\n");
    EXPECT_EQ(t.Body(), "select 1");

    // A body's literals and quoted names keep their line breaks: they are values.
    struct Case {
        std::string body;
        std::string stored;
    };
    // Only breaks outside quotes become CRLF. A doubled quote or E'\'' does not close a literal,
    // $f$ text keeps its break while $1 is no quote, and an unclosed literal keeps everything
    // after it, trailing break included.
    const Case cases[] = {
        {"select 'a\nb'\nfrom t", "select 'a\nb'\r\nfrom t"},
        {"select \"c\rd\"\r\n, 'it''s\n'", "select \"c\rd\"\r\n, 'it''s\n'"},
        {"select E'\\'\n' x\n", "select E'\\'\n' x"},
        {"select $f$a\nb$f$, $1\n", "select $f$a\nb$f$, $1"},
        {"select 'open\n", "select 'open\n"},
    };
    for (const auto& c : cases) {
        t.SetBody(c.body);
        EXPECT_EQ(t.Body(), c.stored) << c.body;
    }
}

// A view's compare text folds each run of spaces, CR and LF into one space, so "a \r\n\r\n  b  "
// gives "a b "; tabs stay as they are.
TEST(DbObjText, CompareDefFlattensViewsOnly) {
    PgObjs pg;
    auto* v = pg.view("public", "v");
    struct Case {
        std::string def;
        std::string flat;
    };
    const Case cases[] = {
        {"a\r\n   b", "a b"},
        {"a\nb\rc", "a b c"},
        {"a \r\n\r\n  b  ", "a b "},
        {"a\tb", "a\tb"},
    };
    for (const auto& c : cases) {
        v->def = c.def;
        EXPECT_EQ(v->CompareDef(), c.flat) << c.def;
    }
    // A constraint's compare text is its Def unchanged, even when its name holds a line break.
    test::TestCtr ctr(&pg.objs);
    ctr.SetTblName("t");
    ctr.SetObjName("c\r\n  x");
    EXPECT_EQ(ctr.CompareDef(), ctr.Def());
}

// Only t_pkey, t_a_b_fkey with its columns in list order, and t_check count as generated. Reversed
// columns, a missing column part, t_, t_a_key and t_amount_check stay as names.
TEST(DbObjSysNames, GeneratedConstraintAndDomainCheckNames) {
    struct Case {
        TConstraintType type;
        std::string name;
        std::vector<std::string> cols;
        bool generated;
    };
    const Case cases[] = {
        {TConstraintType::ctPKey, "t_pkey", {"id"}, true},
        {TConstraintType::ctPKey, "pk_t", {"id"}, false},
        {TConstraintType::ctFKey, "t_a_b_fkey", {"a", "b"}, true},
        {TConstraintType::ctFKey, "t_b_a_fkey", {"a", "b"}, false},
        {TConstraintType::ctFKey, "t_fkey", {"a"}, false},
        {TConstraintType::ctUnique, "t_", {"a"}, false},
        {TConstraintType::ctUnique, "t_a_key", {"a"}, false},
        {TConstraintType::ctCheck, "t_check", {}, true},
        {TConstraintType::ctCheck, "t_amount_check", {}, false},
    };
    PgObjs pg;
    for (const auto& c : cases) {
        TCtrData ctr(&pg.objs);
        ctr.SetctType(c.type);
        ctr.SetTblName("t");
        ctr.SetObjName(c.name);
        for (const auto& f : c.cols)
            ctr.Flds.Add(f);
        // A generated name moves to SysName and ObjName is cleared; any other name stays, with
        // SysName left empty.
        ctr.CheckSysName();
        EXPECT_EQ(ctr.ObjName().empty(), c.generated) << c.name;
        EXPECT_EQ(ctr.SysName, c.generated ? c.name : "") << c.name;
    }

    // A domain's constraint name d_check is cleared, while d_positive is kept.
    TDmnData d(&pg.objs);
    d.SetObjName("d");
    d.fData->SetCtrName("d_check");
    d.CheckSysName();
    EXPECT_EQ(d.fData->CtrName(), "");
    d.fData->SetCtrName("d_positive");
    d.CheckSysName();
    EXPECT_EQ(d.fData->CtrName(), "d_positive");

    TObjs other; // not PostgreSQL: names stay
    TCtrData ctr(&other);
    ctr.SetctType(TConstraintType::ctPKey);
    ctr.SetTblName("t");
    ctr.SetObjName("t_pkey");
    ctr.CheckSysName();
    EXPECT_EQ(ctr.ObjName(), "t_pkey");
}

// The object name is quoted where needed and the description is written as a literal: a quote is
// doubled, and a backslash switches to an E'' literal with the backslash doubled.
TEST(DbObjText, CommentStatements) {
    PgObjs pg;
    auto* t = pg.table("public", "Hóa_đơn", {"note"});
    TFldData* col = t->Flds.Find("note");
    col->SetDescription("it's");
    EXPECT_EQ(col->DescriptionDef(), "COMMENT ON COLUMN public.\"Hóa_đơn\".note IS 'it''s'");
    t->SetDescription("C:\\x");
    EXPECT_EQ(t->DescriptionDef(), "COMMENT ON TABLE public.\"Hóa_đơn\" IS E'C:\\\\x'");

    // A constraint is named by its SysName on its schema-qualified table, and an empty description
    // still gives IS ''.
    TCtrData ctr(&pg.objs);
    ctr.SetSchema("public");
    ctr.SetTblName("t");
    ctr.SysName = "t_pkey";
    EXPECT_EQ(ctr.DescriptionDef(), "COMMENT ON CONSTRAINT t_pkey ON public.t IS ''");

    TDmnData type(&pg.objs);
    type.SetSchema("public");
    type.SetObjName("money2");
    // With PGType set, the domain is commented as a TYPE.
    type.PGOptions->PGType = true;
    EXPECT_EQ(type.DescriptionDef(), "COMMENT ON TYPE public.money2 IS ''");
    TSchData sch(&pg.objs);
    sch.SetObjName("Kế toán");
    EXPECT_EQ(sch.DescriptionDef(), "COMMENT ON SCHEMA \"Kế toán\" IS ''");
    TOprData opr(&pg.objs);
    EXPECT_EQ(opr.DescriptionDef(), "");

    // An excluded table gives no comment, and neither does its column once the compared kinds are
    // limited to tables.
    t->CompExclude = true;
    EXPECT_EQ(t->DescriptionDef(), "");
    pg.objs.SetCompareObjects({TCmpObjType::coTable});
    EXPECT_EQ(col->DescriptionDef(), "");
}

TEST(DbObjText, BaseStatementTexts) {
    // The base texts, as kinds without texts of their own produce them.
    class Plain : public TDbObj {
    public:
        using TDbObj::TDbObj;
        // Only Def is overridden, so SourceDef and CreateDef show the base behaviour built on it.
        std::string Def() override { return "CREATE THING " + ObjFullName(); }
    };
    PgObjs pg;
    auto* t = pg.table("acc", "t", {"c"});
    // Calling through TDbObj reaches the base drop text: a comment naming the object and its
    // class, then the statement; for a column, an ALTER TABLE on its table.
    EXPECT_EQ(t->Flds.Find("c")->TDbObj::DropDef(), "/* Drop: c (TFldData) */\r\nALTER TABLE t DROP c");
    TIdxData ix(&pg.objs);
    ix.SetObjName("Ix");
    EXPECT_EQ(ix.TDbObj::DropDef(), "/* Drop: Ix (TIdxData) */\r\nDROP INDEX \"Ix\"");
    EXPECT_EQ(ix.TDbObj::AlterDef(), "/* Alter <...> */");
    // Names inside comments cannot end the comment early.
    ix.SetObjName("a*/b");
    EXPECT_EQ(ix.TDbObj::DropDef(), "/* Drop: a* /b (TIdxData) */\r\nDROP INDEX \"a*/b\"");
    EXPECT_EQ(ix.GenComment("a */ b /* c"), "/* a * / b / * c */");

    Plain p(&pg.objs);
    p.SetSchema("acc");
    p.SetObjName("x");
    EXPECT_EQ(p.SourceDef(), "CREATE THING acc.x");
    // A stored source definition replaces Def in SourceDef only; CreateDef still builds from Def.
    p.SetSourceDefinition("src");
    EXPECT_EQ(p.SourceDef(), "src");
    EXPECT_EQ(p.CreateDef(), "CREATE THING acc.x");
    // After CreateDef, the fixture's executor reports the object's schema acc as current.
    EXPECT_EQ(pg.exec.CurrentSchema(), "acc");
    p.CompExclude = true;
    EXPECT_EQ(p.CreateDef(), "");
}

// Paired objects share one created flag, so a change on either side shows on the other. Clearing
// the target collection must reset the master's RefObj, after which the flag lives on the master
// alone.
TEST(DbObjTwin, CreatedFlagFollowsTwinAndFreedTwinIsForgotten) {
    PgObjs master;
    PgObjs target;
    auto* mt = master.table("public", "t");
    auto* tt = target.table("public", "t");
    test::pair(mt, tt);
    mt->SetObjCreated(false);
    EXPECT_FALSE(tt->ObjCreated());
    tt->SetObjCreated(true);
    EXPECT_TRUE(mt->ObjCreated());

    target.objs.Clear();
    EXPECT_EQ(mt->RefObj(), nullptr);
    mt->SetObjCreated(false); // must not touch the freed twin
    EXPECT_FALSE(mt->ObjCreated());
}

TEST(DbObjDialect, MasterWritesInTargetDialectWhenAsked) {
    TObjs master;
    TObjs target;
    target.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    master.SetLinkedObjs(&target);
    TSchData s(&master);
    s.SetObjName("Upper");
    EXPECT_EQ(s.ObjFullName(), "Upper");
    // Before this call, the master writes Upper bare; afterwards DatabaseType reports the linked
    // target's PostgreSQL, and the mixed-case name is quoted.
    master.SetGenTargetDef(true);
    EXPECT_EQ(s.DatabaseType(), TDatabaseType::dbPostgreSQL);
    EXPECT_EQ(s.ObjFullName(), "\"Upper\"");
}

} // namespace
} // namespace qav::structure
