// Comparer driver: missing structures, pairing by key and the created state.
#include <gtest/gtest.h>

#include "compare/comparer.h"
#include "script/sql_exec.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/tbl_data.h"

namespace qav::compare {
namespace {

using namespace qav::structure;

// Builds a table with the named columns, files it in the structure's object list, and returns the
// filed object cast back from AddObj's result.
TTblData* addTable(TDBStructure& s, const std::string& schema, const std::string& name,
                   std::initializer_list<const char*> cols) {
    auto tbl = std::make_unique<TTblData>(s.Objs());
    tbl->SetSchema(schema);
    tbl->SetObjName(name);
    for (const char* c : cols) {
        auto fld = std::make_unique<TFldData>(s.Objs(), tbl.get());
        fld->SetObjName(c);
        tbl->AddFld(std::move(fld));
    }
    return static_cast<TTblData*>(s.Objs()->AddObj(std::move(tbl)));
}

// Both structures are PostgreSQL, statements go to exec, and every error text the comparer reports
// is collected in errors.
struct Fixture {
    TDBStructure master;
    TDBStructure target;
    script::TPGSQLExec exec;
    TDBComparer comparer;
    std::vector<std::string> errors;

    Fixture() {
        master.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        target.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        comparer.SetSQLExec(&exec);
        comparer.OnErrorMessage = [this](const void*, const std::string& text) { errors.push_back(text); };
    }
};

TEST(Comparer, ReportsAMissingStructureAndKeepsTheScript) {
    Fixture f;
    // A statement already sits in the holder, and the failed comparison must leave it there, so
    // the count stays 1.
    f.exec.AddComment("/* earlier */");
    f.comparer.SetDBStructureTarget(&f.target);
    f.comparer.CompareDatabases();
    ASSERT_EQ(f.errors,
              std::vector<std::string>{"TDBComparer(DBComparer): property DBStructureMaster not assigned."});
    EXPECT_EQ(f.exec.StatementsCount(), 1);

    f.errors.clear();
    // Clearing the target while setting the master shows that each missing structure is reported
    // by its own message.
    f.comparer.SetDBStructureTarget(nullptr);
    f.comparer.SetDBStructureMaster(&f.master);
    f.comparer.CompareDatabases();
    EXPECT_EQ(f.errors,
              std::vector<std::string>{"TDBComparer(DBComparer): property DBStructureTarget not assigned."});
}

TEST(Comparer, PairsByExactKeyAndMarksWhatTheTargetHas) {
    Fixture f;
    auto* mItem = addTable(f.master, "public", "item", {"id", "label"});
    auto* mOnlyMaster = addTable(f.master, "public", "Item", {"id"});
    auto* tItem = addTable(f.target, "public", "item", {"id", "extra"});
    auto* tCopy = addTable(f.target, "x", "item", {"id"});
    f.comparer.SetDBStructureMaster(&f.master);
    f.comparer.SetDBStructureTarget(&f.target);
    // Assigning both structures links their object lists to each other.
    EXPECT_EQ(f.master.Objs()->LinkedObjs(), f.target.Objs());
    EXPECT_EQ(f.target.Objs()->LinkedObjs(), f.master.Objs());

    // Pairing matches schema and name exactly, so Item and x.item stay unpaired.
    ASSERT_TRUE(f.comparer.PrepareCompare());
    EXPECT_EQ(mItem->RefObj(), tItem);
    EXPECT_EQ(tItem->RefObj(), mItem);
    EXPECT_EQ(mOnlyMaster->RefObj(), nullptr); // keys compare case-sensitively
    EXPECT_EQ(tCopy->RefObj(), nullptr);       // another schema is another table

    // A master object is marked created when the target holds its pair. Target objects are marked
    // created whether paired or not, as tCopy and extra show.
    EXPECT_TRUE(mItem->ObjCreated());
    EXPECT_FALSE(mOnlyMaster->ObjCreated());
    EXPECT_TRUE(tCopy->ObjCreated());
    EXPECT_EQ(mItem->Flds.Find("id")->RefObj(), tItem->Flds.Find("id"));
    EXPECT_TRUE(mItem->Flds.Find("id")->ObjCreated());
    EXPECT_FALSE(mItem->Flds.Find("label")->ObjCreated());
    EXPECT_TRUE(tItem->Flds.Find("extra")->ObjCreated());
    EXPECT_TRUE(f.master.Objs()->GenTargetDef());
}

TEST(Comparer, ForgetsAStructureThatIsFreed) {
    Fixture f;
    {
        // The structure is freed at the end of this block; the comparer must then drop it as
        // master and unlink the target's object list.
        TDBStructure shortLived;
        f.comparer.SetDBStructureMaster(&shortLived);
        f.comparer.SetDBStructureTarget(&f.target);
    }
    EXPECT_EQ(f.comparer.DBStructureMaster(), nullptr);
    EXPECT_EQ(f.target.Objs()->LinkedObjs(), nullptr);
}

} // namespace
} // namespace qav::compare
