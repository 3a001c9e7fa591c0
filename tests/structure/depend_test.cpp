/*
 * Checks the dependency links between database objects and the scripts built by walking them.
 * LinkDepend records each reference on both ends: UseOf on the user and UseIn on the object used.
 * The tests cover duplicate and self links, links through columns, the Active checks, and how
 * CreateDependDef and DropDependDef, in a paired master and target comparison, put statements into
 * the master's executor in dependency order while updating each object's created flag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "structure/depend_obj.h"
#include "tests/structure/structure_fixtures.h"

namespace qav::structure {
namespace {

using test::PgObjs;
using Texts = std::vector<std::string>;

// Lists the names an object uses, marking switched-off links with (off), so one expectation shows
// both name and state.
std::vector<std::string> useOfNames(const TDbObj* o) {
    std::vector<std::string> r;
    for (const auto& e : o->UseOf())
        r.push_back(e->ObjName() + (e->Active ? "" : "(off)"));
    return r;
}

// A repeated link between the same pair is kept once, with the first call's positions 3 and 7. A
// named column resolves to the column object and leaves ObjField empty.
TEST(LinkDepend, LinksBothEndsOnceAndResolvesColumns) {
    PgObjs pg;
    auto* t = pg.table("public", "t", {"a"});
    auto* v = pg.view("public", "v");
    pg.objs.LinkDepend(v, t, "", 3, 7);
    pg.objs.LinkDepend(v, t, "", 9, 9); // the same reference again
    ASSERT_EQ(v->UseOf().size(), 1u);
    ASSERT_EQ(t->UseIn().size(), 1u);
    const TDependObj& of = *v->UseOf()[0];
    EXPECT_EQ(of.Obj, t);
    EXPECT_EQ(of.ObjName(), "t");
    EXPECT_EQ(of.ObjType(), TDbObject::dboTable);
    EXPECT_EQ(of.PosX, 3);
    EXPECT_EQ(of.PosY, 7);
    EXPECT_TRUE(of.Active);
    EXPECT_EQ(t->UseIn()[0]->Obj, v);
    EXPECT_EQ(t->UseIn()[0]->ObjType(), TDbObject::dboView);
    EXPECT_EQ(v->UseOf()[0]->Caption(), "public.t");

    pg.objs.LinkDepend(v, t, "a", 0, 0); // resolved to the column object
    ASSERT_EQ(v->UseOf().size(), 2u);
    EXPECT_EQ(v->UseOf()[1]->Obj, t->Flds.Find("a"));
    EXPECT_EQ(v->UseOf()[1]->ObjField, "");

    pg.objs.LinkDepend(v, t, "missing", 0, 0); // no such column: no link
    pg.objs.LinkDepend(v, nullptr, "", 0, 0);
    EXPECT_EQ(v->UseOf().size(), 2u);
    // The column is only the used end, so it gains no UseOf entries of its own.
    EXPECT_TRUE(t->Flds.Find("a")->UseOf().empty());
}

// Linking a table to a domain through its column amount records the use on both the table and the
// column, so the domain has two users; RemoveDepend on the domain clears both.
TEST(LinkDepend, TableThroughColumnToDomainLinksTableAndColumn) {
    PgObjs pg;
    auto* t = pg.table("public", "t", {"amount"});
    auto d = std::make_unique<TDmnData>(&pg.objs);
    d->SetSchema("public");
    d->SetObjName("money2");
    auto* dmn = pg.objs.AddObj(std::move(d));
    pg.objs.LinkDepend(t, dmn, "amount", 0, 0);
    EXPECT_EQ(useOfNames(t), Texts{"money2"});
    EXPECT_EQ(useOfNames(t->Flds.Find("amount")), Texts{"money2"});
    EXPECT_EQ(dmn->UseIn().size(), 2u);

    pg.objs.RemoveDepend(dmn);
    EXPECT_TRUE(t->UseOf().empty());
    EXPECT_TRUE(t->Flds.Find("amount")->UseOf().empty());
}

// UseInActive holds while a created object uses this one; UseOfActive holds while a used object is
// not created; a switched-off link or a self link counts for neither.
TEST(DependPasses, UseActiveTests) {
    PgObjs pg;
    auto* t = pg.table("public", "t");
    auto* v = pg.view("public", "v");
    pg.objs.LinkDepend(v, t, "", 0, 0);
    pg.objs.LinkDepend(v, v, "", 0, 0); // self reference never counts
    EXPECT_TRUE(t->UseInActive());
    EXPECT_FALSE(v->UseOfActive());
    t->SetObjCreated(false);
    EXPECT_TRUE(v->UseOfActive());
    v->SetObjCreated(false);
    EXPECT_FALSE(t->UseInActive());
    v->UseOf()[0]->Active = false;
    EXPECT_FALSE(v->UseOfActive());
}

/// Master chuan and target qav, paired by name, with the created state the comparer sets up.
struct MasterTarget : ::testing::Test {
    // Links the collections both ways, gives them their roles and sends the target's statements to
    // the master executor, so each test reads one ordered script from master.exec.
    MasterTarget() {
        master.objs.SetLinkedObjs(&target.objs);
        target.objs.SetLinkedObjs(&master.objs);
        master.objs.SetCompareRole(TCompareRoleType::crMasterRole);
        target.objs.SetCompareRole(TCompareRoleType::crTargetRole);
        target.objs.SetSQLExec(&master.exec); // one script, as in a comparison
    }
    PgObjs master;
    PgObjs target;
};

TEST_F(MasterTarget, DroppingATableDropsItsViewsAndCreateRebuildsWhatTheViewNeeds) {
    // master: t, base_view, sales_view(base_view, t); target: t, sales_view(t) — no base_view.
    auto* mt = master.table("public", "t", {"a"});
    auto* mBase = master.view("public", "base_view");
    auto* mSales = master.view("public", "sales_view");
    master.objs.LinkDepend(mSales, mBase, "", 0, 0);
    master.objs.LinkDepend(mSales, mt, "", 0, 0);
    auto* tt = target.table("public", "t", {"a"});
    auto* tSales = target.view("public", "sales_view");
    target.objs.LinkDepend(tSales, tt, "", 0, 0);
    test::pair(mt, tt);
    test::pair(mt->Flds.Objects(0), tt->Flds.Objects(0));
    test::pair(mSales, tSales);
    mBase->SetObjCreated(false);

    // Dropping the target table first drops the view that uses it, then the table itself, and
    // marks the master twins uncreated.
    tt->DropDependDef();
    EXPECT_EQ(master.texts(), (Texts{"DROP VIEW public.sales_view", "DROP TABLE public.t"}));
    EXPECT_FALSE(mSales->ObjCreated());
    EXPECT_FALSE(mt->ObjCreated());
    EXPECT_FALSE(mt->Flds.Objects(0)->ObjCreated()); // columns of a dropped table are gone too

    master.exec.Clear();
    // The master view first creates, in link order, what it uses that is not created: base_view,
    // which the target lacks, and t, dropped above.
    mSales->CreateDependDef();
    EXPECT_EQ(master.texts(), (Texts{"CREATE VIEW public.base_view", "CREATE TABLE public.t",
                                     "CREATE VIEW public.sales_view"}));
    EXPECT_TRUE(mSales->ObjCreated() && tSales->ObjCreated() && mBase->ObjCreated());
    const auto* created = master.exec.Statements(master.exec.StatementsCount() - 1);
    EXPECT_EQ(created->ObjName, "sales_view"); // a view labels its create with its own name
    EXPECT_EQ(created->Operation, TDbOperation::odbCreate);
    EXPECT_EQ(created->ObjType, TDbObject::dboView);

    master.exec.Clear();
    mSales->CreateDependDef(); // already created: nothing
    EXPECT_EQ(master.exec.StatementsCount(), 0);
}

// A self link never makes create or drop recurse, so each gives a single statement.
TEST_F(MasterTarget, SelfReferencesNeverRecurse) {
    auto* v = master.view("public", "v");
    master.objs.LinkDepend(v, v, "", 0, 0);
    v->SetObjCreated(false);
    v->CreateDependDef();
    EXPECT_EQ(master.texts(), Texts{"CREATE VIEW public.v"});

    auto* tv = target.view("public", "v");
    target.objs.LinkDepend(tv, tv, "", 0, 0);
    master.exec.Clear();
    tv->DropDependDef();
    EXPECT_EQ(master.texts(), Texts{"DROP VIEW public.v"});
}

// The column is added to its owner with ADD COLUMN without creating the table, and its link to the
// table is switched off.
TEST_F(MasterTarget, ColumnNeverCreatesItsOwnTable) {
    auto* t = master.table("public", "t", {"c"});
    auto* c = t->Flds.Find("c");
    master.objs.LinkDepend(c, t, "", 0, 0);
    t->SetObjCreated(false);
    c->SetObjCreated(false);
    c->CreateDependDef();
    EXPECT_EQ(master.texts(), Texts{"ADD COLUMN t.c"});
    EXPECT_EQ(master.exec.Statements(0)->OwnName, "t");
    EXPECT_EQ(master.exec.Statements(0)->ObjName, "c");
    EXPECT_EQ(useOfNames(c), Texts{"t(off)"});
}

// A new column with a description is followed by a separate description statement.
TEST_F(MasterTarget, AddedColumnGetsItsComment) {
    auto* t = master.table("public", "t", {"c"});
    auto* c = t->Flds.Find("c");
    c->SetDescription("Số tiền");
    c->SetObjCreated(false);
    c->CreateDependDef();
    ASSERT_EQ(master.exec.StatementsCount(), 2);
    EXPECT_EQ(master.exec.Statements(1)->Typ, TStatType::stDescription);
    EXPECT_EQ(master.texts()[1], "COMMENT ON COLUMN public.t.c IS 'Số tiền'");
}

TEST_F(MasterTarget, ComputedColumnCreatesItsTableWithoutComputedColumns) {
    auto* t = master.table("public", "t", {"a", "total", "twice"});
    auto* total = t->Flds.Find("total");
    auto* twice = t->Flds.Find("twice");
    total->SetBody("a * 2");
    twice->SetBody("total * 2");
    master.objs.LinkDepend(total, t, "", 0, 0);
    master.objs.LinkDepend(total, t->Flds.Find("a"), "", 0, 0);

    t->SetObjCreated(false);
    total->SetObjCreated(false);
    total->CreateDependDef();
    // The column is named like its table? No: its table link is switched off first, so the
    // table comes only through the create of the table itself.
    EXPECT_EQ(master.texts(), Texts{"ADD COLUMN t.total"});

    // A computed column of another table reaches that table with computed columns skipped.
    auto* u = master.table("public", "u", {"x"});
    // The expectations read seenSkipComputed as the SkipComputedDef value at each create of t.
    // Because ux reads no computed column of t, t is created once with skipping on, and the flag
    // is off again afterwards.
    auto* ux = u->Flds.Find("x");
    ux->SetBody("1");
    ux->OwnName = "u";
    master.objs.LinkDepend(ux, t, "", 0, 0);
    t->SetObjCreated(false);
    ux->SetObjCreated(false);
    t->seenSkipComputed.clear();
    ux->CreateDependDef();
    EXPECT_EQ(t->seenSkipComputed, std::vector<bool>{true});
    EXPECT_FALSE(t->SkipComputedDef());

    // ...unless the column reads a computed column of that table.
    auto* uy = master.addFld(u, "y");
    // uy reads twice, a computed column of t, so the create of t does not skip computed columns.
    uy->SetBody("twice + 1");
    master.objs.LinkDepend(uy, t, "", 0, 0);
    master.objs.LinkDepend(uy, twice, "", 0, 0);
    t->SetObjCreated(false);
    uy->SetObjCreated(false);
    t->seenSkipComputed.clear();
    uy->CreateDependDef();
    EXPECT_EQ(t->seenSkipComputed.front(), false);
}

// With no ObjName set, the drop statement is labelled with SysName, and the constraint becomes
// uncreated.
TEST_F(MasterTarget, ConstraintDropCarriesGeneratedName) {
    auto c = std::make_unique<test::TestCtr>(&target.objs);
    c->SetSchema("public");
    c->SetTblName("t");
    c->SetctType(TConstraintType::ctPKey);
    c->SysName = "t_pkey";
    auto* ctr = target.objs.AddObj(std::move(c));
    ASSERT_NE(ctr, nullptr);
    ctr->DropDependDef();
    ASSERT_EQ(master.exec.StatementsCount(), 1);
    EXPECT_EQ(master.exec.Statements(0)->ObjName, "t_pkey");
    EXPECT_EQ(master.exec.Statements(0)->Operation, TDbOperation::odbDrop);
    EXPECT_FALSE(ctr->ObjCreated());
}

// The master holds a table of the same bare name, so the target table is neither dropped nor
// marked uncreated.
TEST_F(MasterTarget, TableListedByBareNameInMasterIsNotDropped) {
    auto* mt = master.table("", "legacy");
    auto* tt = target.table("", "legacy");
    (void)mt;
    tt->DropDependDef();
    EXPECT_EQ(master.exec.StatementsCount(), 0);
    EXPECT_TRUE(tt->ObjCreated());
}

} // namespace
} // namespace qav::structure
