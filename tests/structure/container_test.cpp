/*
 * Tests the object container of a database structure. AddObj asks the bound extractor's
 * AcceptObjName first, and then OnAccept_Obj, whether to keep an object; a refused object is
 * freed, or left with the caller. Kept objects go to the list of their kind under a
 * schema-qualified key, which the Get lookups read back. The tests also check key order, the case
 * rules per database type, what Clear resets, which handler receives log lines, the master and
 * target links, and the callbacks that run when a structure is destroyed. FakeExtractor and
 * CountedTbl record what the container asks and what it destroys.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "structure/db_structure.h"
#include "structure/extract_base.h"
#include "tests/structure/structure_fixtures.h"

namespace qav::structure {
namespace {

/// An extractor that rejects names starting with "pg_" and records its errors.
class FakeExtractor : public TCustomExtractBase {
public:
    // Records each question as name/kind number; 728 shows that a table arrives as kind 1. rfind
    // with position 0 tests only the prefix, so "pg_" anywhere else in a name is accepted.
    bool AcceptObjName(const std::string& aObjName, TDbObject aObjType) override {
        asked.push_back(aObjName + "/" + std::to_string(static_cast<int>(aObjType)));
        return aObjName.rfind("pg_", 0) != 0;
    }
    // Keeps the container's error reports so that the tests can compare them.
    void DoErrorMessage(const std::string& ErrMsg) override { errors.push_back(ErrMsg); }
    std::vector<std::string> asked;
    std::vector<std::string> errors;
};

/// A table that counts its destruction.
class CountedTbl : public TTblData {
public:
    // freed belongs to the test; each destruction adds one to it.
    CountedTbl(TCustomObjs* objs, int* freed) : TTblData(objs), m_freed(freed) {}
    ~CountedTbl() override { ++*m_freed; }

private:
    int* m_freed;
};

// The schema "public" makes the key "public.<name>", the form the lookups in these tests use.
std::unique_ptr<TDbObj> tableNamed(TCustomObjs* objs, const std::string& name, int* freed) {
    auto t = std::make_unique<CountedTbl>(objs, freed);
    t->SetSchema("public");
    t->SetObjName(name);
    return t;
}

// The structure is bound to PostgreSQL and to the fake extractor, so every AddObj goes through the
// extractor's filter.
struct BoundStructure : ::testing::Test {
    BoundStructure() {
        st.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        st.SetExtractor(&ex);
    }
    TObjs& objs() { return *st.Metadata(); }
    FakeExtractor ex;
    TDBStructure st;
    int freed = 0;
};

TEST_F(BoundStructure, AddObjFilesAcceptedObjectsAndFreesTheOthers) {
    TDbObj* a = objs().AddObj(tableNamed(&objs(), "account", &freed));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(objs().GetTable("public.account"), a);
    // Only the accepted add has asked so far, once, with the table kind.
    EXPECT_EQ(ex.asked, std::vector<std::string>{"account/1"});

    // The extractor refuses the name; AddObj returns null and frees the object at once, so freed
    // becomes 1.
    EXPECT_EQ(objs().AddObj(tableNamed(&objs(), "pg_temp", &freed)), nullptr);
    EXPECT_EQ(freed, 1);

    // A second object under the same key is not kept; the first one stays.
    EXPECT_EQ(objs().AddObj(tableNamed(&objs(), "account", &freed)), nullptr);
    // The duplicate key is refused and freed, which makes 2, and the list still holds one table.
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(objs().GetTable("public.account"), a);
    EXPECT_EQ(objs().Tbl.Count(), 1);

    // Without FreeNotAdded the refused object stays with the caller.
    std::unique_ptr<TDbObj> dup = tableNamed(&objs(), "account", &freed);
    // With false the unique_ptr passed by reference keeps the refused object; freed becomes 3 only
    // when the test resets it.
    EXPECT_EQ(objs().AddObj(dup, false), nullptr);
    ASSERT_NE(dup, nullptr);
    dup.reset();
    EXPECT_EQ(freed, 3);
    // Neither a refusal nor a duplicate counts as an error.
    EXPECT_TRUE(ex.errors.empty());
}

TEST_F(BoundStructure, AcceptEventHasTheLastWord) {
    std::vector<const void*> senders;
    // The event overrides the extractor: pg_class, which the extractor refuses, is kept because
    // accept is set to true. Only "hidden" is freed, and the sender is the container itself each
    // time.
    objs().OnAccept_Obj = [&](const void* sender, TDbObj* obj, bool& accept) {
        senders.push_back(sender);
        accept = obj->ObjName() != "hidden";
    };
    EXPECT_NE(objs().AddObj(tableNamed(&objs(), "pg_class", &freed)), nullptr);
    EXPECT_EQ(objs().AddObj(tableNamed(&objs(), "hidden", &freed)), nullptr);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(senders, (std::vector<const void*>{&objs(), &objs()}));
}

TEST_F(BoundStructure, ObjectWithoutListIsReportedAndDropped) {
    int destroyed = 0;
    class Loose : public TFldData {
    public:
        // The field is built with no owner table, so there is no list for it.
        Loose(TCustomObjs* o, int* d) : TFldData(o, nullptr), m_d(d) {}
        ~Loose() override { ++*m_d; }
        int* m_d;
    };
    auto fld = std::make_unique<Loose>(&objs(), &destroyed);
    fld->SetObjName("c");
    EXPECT_EQ(objs().AddObj(std::move(fld)), nullptr);
    EXPECT_EQ(destroyed, 1);
    // The report names the object's class.
    EXPECT_EQ(ex.errors, std::vector<std::string>{"Unknown DbObject to add (TFldData)"});
}

TEST(Container, EveryKindGoesToItsListAndLookupsFindIt) {
    test::PgObjs pg;
    TObjs& o = pg.objs;
    // Every object gets schema "s", so keys have the form "s.name".
    auto add = [&](std::unique_ptr<TDbObj> obj, const std::string& name) {
        obj->SetSchema("s");
        obj->SetObjName(name);
        return o.AddObj(std::move(obj));
    };
    auto* sch = add(std::make_unique<TSchData>(&o), "sch");
    auto* dmn = add(std::make_unique<TDmnData>(&o), "dmn");
    auto* tbl = add(std::make_unique<TTblData>(&o), "tbl");
    auto* viw = add(std::make_unique<TViwData>(&o), "viw");
    auto* gnr = add(std::make_unique<TGnrData>(&o), "gnr");
    auto* cnv = add(std::make_unique<TCnvData>(&o), "cnv");
    auto routine = std::make_unique<TPrcData>(&o);
    // A routine's key includes its argument types, giving "s.prc(integer, text)".
    routine->ArgTypes = "integer, text";
    auto* prc = add(std::move(routine), "prc");
    auto trigger = std::make_unique<TTrgData>(&o);
    // A trigger's key includes its table, giving "s.tbl.trg".
    trigger->TblName = "tbl";
    auto* trg = add(std::move(trigger), "trg");
    auto* udf = add(std::make_unique<TUdfData>(&o), "udf");
    auto* exc = add(std::make_unique<TExcData>(&o), "exc");
    auto* pkg = add(std::make_unique<TPkgData>(&o), "pkg");
    auto* evt = add(std::make_unique<TEvtData>(&o), "evt");
    auto* clt = add(std::make_unique<TCltData>(&o), "clt");
    auto* pbl = add(std::make_unique<TPblData>(&o), "pbl");
    add(std::make_unique<TRulData>(&o), "rul");
    add(std::make_unique<TDefData>(&o), "def");
    add(std::make_unique<TRolData>(&o), "rol");
    add(std::make_unique<TGntData>(&o), "gnt");
    auto ctr = std::make_unique<TCtrData>(&o);
    ctr->SetTblName("tbl");
    auto* ctrp = add(std::move(ctr), "ctr");
    auto opr = std::make_unique<TOprData>(&o);
    opr->LeftArg = "integer";
    opr->RightArg = "integer";
    // An operator's key adds both argument types: "s.+ (integer, integer)".
    auto* oprp = add(std::move(opr), "+");
    auto opc = std::make_unique<TOpcData>(&o);
    opc->IdxMethod = "hash";
    // The operator-class key is the name plus the index method, without the schema.
    auto* opcp = add(std::move(opc), "ops");

    EXPECT_EQ(o.GetSchema("s.sch"), sch);
    EXPECT_EQ(o.GetDomain("s.dmn"), dmn);
    EXPECT_EQ(o.GetTable("s.tbl"), tbl);
    EXPECT_EQ(o.GetView("s.viw"), viw);
    EXPECT_EQ(o.GetGenerator("s.gnr"), gnr);
    EXPECT_EQ(o.GetConversion("s.cnv"), cnv);
    EXPECT_EQ(o.GetProcedure("s.prc(integer, text)"), prc); // overloads are apart
    EXPECT_EQ(o.GetTrigger("s.tbl.trg"), trg);              // names are unique per table
    EXPECT_EQ(o.GetFunction("s.udf"), udf);
    EXPECT_EQ(o.GetException("s.exc"), exc);
    EXPECT_EQ(o.GetPackage("s.pkg"), pkg);
    EXPECT_EQ(o.GetEvent("s.evt"), evt);
    EXPECT_EQ(o.GetCollation("s.clt"), clt);
    EXPECT_EQ(o.GetPublication("s.pbl"), pbl);
    EXPECT_EQ(o.GetConstraint("s.tbl.ctr"), ctrp);
    EXPECT_EQ(o.GetOperator("s.+ (integer, integer)"), oprp);
    EXPECT_EQ(o.GetOperatorClass("ops(hash)"), opcp);
    EXPECT_EQ(o.GetTable("s.TBL"), nullptr); // case-sensitive
    EXPECT_EQ(o.GetTable("tbl"), nullptr);   // keys carry the schema
    EXPECT_EQ(o.GetRole("rol"), o.Rol.Objects(0));
    for (TObjListId id : {TObjListId::Rul, TObjListId::Def, TObjListId::Gnt})
        EXPECT_EQ(o.List(id).Count(), 1);
    // The constraint added above is found by GetConstraint, yet the lists for the specific
    // constraint kinds stay empty.
    for (TObjListId id : {TObjListId::Prk, TObjListId::Frk, TObjListId::Unq, TObjListId::Chk, TObjListId::Ref,
                          TObjListId::Cdf})
        EXPECT_TRUE(o.List(id).Empty());

    o.Clear();
    // Clear empties every list, at indices 0 to kObjListCount - 1.
    for (std::size_t i = 0; i < kObjListCount; ++i)
        EXPECT_TRUE(o.List(static_cast<TObjListId>(i)).Empty());
}

TEST(Container, ColumnLookupsAndListOrder) {
    test::PgObjs pg;
    auto* t = pg.table("public", "t", {"b", "a", "B"});
    auto* v = pg.view("public", "v");
    auto vf = std::make_unique<TFldData>(&pg.objs, v);
    vf->SetObjName("x");
    v->AddFld(std::move(vf));
    // Field lookup is case-sensitive: "B" is the third column, not "b".
    EXPECT_EQ(pg.objs.GetTableField("public.t", "B"), t->Flds.Objects(2));
    EXPECT_EQ(pg.objs.GetTableField("public.t", "c"), nullptr);
    EXPECT_EQ(pg.objs.GetTableField("public.u", "a"), nullptr);
    EXPECT_EQ(pg.objs.GetViewField("public.v", "x"), v->Flds.Objects(0));
    EXPECT_EQ(t->Flds.Names(0), "b"); // column order, not sorted

    pg.table("public", "Z");
    pg.table("public", "a");
    pg.table("public", "_");
    std::vector<std::string> keys;
    for (const auto& e : pg.objs.Tbl)
        keys.push_back(e.Key);
    // Table keys sort bytewise, so "Z" (0x5A) comes before "_" (0x5F), which comes before "a"
    // (0x61) and "t", whatever order the tables were added in.
    EXPECT_EQ(keys, (std::vector<std::string>{"public.Z", "public._", "public.a", "public.t"}));
}

TEST(Container, CaseRulesFollowTheServerFamily) {
    TObjs o;
    o.SetDatabaseType(TDatabaseType::dbMSSQL);
    auto t = std::make_unique<TTblData>(&o);
    t->SetObjName("Orders");
    o.AddObj(std::move(t));
    auto s = std::make_unique<TSchData>(&o);
    s->SetObjName("Dbo");
    o.AddObj(std::move(s));
    // Under MSSQL table lookups ignore case, while schema lookups do not.
    EXPECT_NE(o.GetTable("ORDERS"), nullptr);
    EXPECT_EQ(o.GetSchema("DBO"), nullptr); // schemas stay case-sensitive
    o.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    // The case rule applies at lookup time, so switching the type after the add makes the same
    // lookup fail.
    EXPECT_EQ(o.GetTable("ORDERS"), nullptr);
}

TEST(Container, ClearResetsReadState) {
    TDBStructure st;
    TObjs& o = *st.Metadata();
    o.SetTermString("^");
    o.CurrentSchema = "x";
    o.CurrentSchemaPath = "x";
    o.DBDescription = "d";
    o.ExtractFrom = TExtractFromType::efDatabase;
    o.MetaData.push_back("line");
    st.Setdb_prefix("p_");
    st.PGSQLServerOptions()->SetSQLServerVersion(TPGSQLServerVersionType::st_PostgreSQL_14x);
    st.Clear();
    // Clear resets the terminator to ";", and also the schema texts, the extract source, the
    // metadata lines and the prefix; the server version survives.
    EXPECT_EQ(o.TermString(), ";");
    EXPECT_TRUE(o.CurrentSchema.empty() && o.CurrentSchemaPath.empty() && o.DBDescription.empty());
    EXPECT_EQ(o.ExtractFrom, TExtractFromType::efUnknown);
    EXPECT_TRUE(o.MetaData.empty());
    EXPECT_EQ(st.db_prefix(), "");
    EXPECT_EQ(st.PGSQLServerOptions()->SQLServerVersion(), TPGSQLServerVersionType::st_PostgreSQL_14x);
}

TEST(Container, LogLinesGoToTheFirstAssignedHandler) {
    TDBStructure st;
    TObjs& o = *st.Metadata();
    FakeExtractor ex;
    TCustomSQLExec exec;
    o.SetSQLExec(&exec);
    std::vector<std::string> got;
    auto sink = [&](const std::string& who) {
        return [&got, who](const void*, const std::string& text) { got.push_back(who + ":" + text); };
    };
    // With no handler assigned, the line is dropped.
    o.DoLogNextLine("lost"); // nobody listens
    exec.OnLogNextLine = sink("exec");
    o.DoLogNextLine("1");
    st.SetExtractor(&ex);
    ex.OnLogNextLine = sink("extractor");
    o.DoLogNextLine("2");
    o.OnLogNextLine = sink("objs");
    o.DoLogNextLine("3");
    // The trace shows the order of precedence: the container's own handler over the extractor's,
    // and the extractor's over the SQL executor's.
    EXPECT_EQ(got, (std::vector<std::string>{"exec:1", "extractor:2", "objs:3"}));
}

TEST(Container, MasterTargetAndVersionText) {
    TObjs m;
    TObjs t;
    m.SetLinkedObjs(&t);
    t.SetLinkedObjs(&m);
    m.SetCompareRole(TCompareRoleType::crMasterRole);
    t.SetCompareRole(TCompareRoleType::crTargetRole);
    // The role picks the side: the master returns itself as master and its link as target, and the
    // target does the reverse.
    EXPECT_EQ(m.ObjsMaster(), &m);
    EXPECT_EQ(m.ObjsTarget(), &t);
    EXPECT_EQ(t.ObjsMaster(), &m);
    EXPECT_EQ(t.ObjsTarget(), &t);

    EXPECT_EQ(m.DefinedSQLVersion(), "");
    m.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    // Without a set version, PostgreSQL defaults to the 8.x text; the server options change it.
    EXPECT_EQ(m.DefinedSQLVersion(), "Server Version (user defined): PostgreSQL 8.x");
    m.PGSQLServerOptions().SetSQLServerVersion(TPGSQLServerVersionType::st_PostgreSQL_14x);
    EXPECT_EQ(m.DefinedSQLVersion(), "Server Version (user defined): PostgreSQL 14.x");
}

TEST(Structure, FreeNotificationsRunOnDestruction) {
    std::vector<int> calls;
    auto st = std::make_unique<TDBStructure>();
    st->AddFreeNotification([&](TCustomDBStructure*) { calls.push_back(1); });
    const int id = st->AddFreeNotification([&](TCustomDBStructure*) { calls.push_back(2); });
    // A notification removed by its id never runs, so destruction calls only the first one, once.
    st->RemoveFreeNotification(id);
    // The container points back to the structure that owns it.
    EXPECT_EQ(st->Metadata()->DBStructure(), st.get());
    st.reset();
    EXPECT_EQ(calls, std::vector<int>{1});
}

} // namespace
} // namespace qav::structure
