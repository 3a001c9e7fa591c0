// Constraints and indexes: their statement texts and the comparer steps that drop, create and
// re-create them, on structures built in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compare/comparer.h"
#include "script/sql_exec.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/idx_data.h"
#include "structure/kinds/tbl_data.h"

namespace qav::compare {
namespace {

using namespace qav::structure;
using Cols = std::vector<std::string>;
using Script = std::vector<std::string>;

// A comment holding only a line break: its text is one empty line.
const std::string kBreak;

// Builds and files a table whose columns each carry the table name in OwnName, and returns the
// filed object cast back from AddObj's result.
TTblData* addTable(TDBStructure& s, const std::string& schema, const std::string& name, const Cols& cols) {
    auto tbl = std::make_unique<TTblData>(s.Objs());
    tbl->SetSchema(schema);
    tbl->SetObjName(name);
    for (const auto& c : cols) {
        auto fld = std::make_unique<TFldData>(s.Objs(), tbl.get());
        fld->SetObjName(c);
        fld->OwnName = name;
        tbl->AddFld(std::move(fld));
    }
    return static_cast<TTblData*>(s.Objs()->AddObj(std::move(tbl)));
}

/// A constraint on @p tbl, named as the reader would file it and linked as the linking pass
/// links it (to its table and columns; a foreign key also to the referenced table, its columns
/// and the key it references).
TCtrData* addCtr(TDBStructure& s, TConstraintType type, TTblData* tbl, const std::string& name,
                 const Cols& cols, const std::function<void(TCtrData&)>& setup = {}) {
    auto ctr = std::make_unique<TCtrData>(s.Objs());
    ctr->SetctType(type);
    ctr->SetSchema(tbl->Schema());
    ctr->SetTblName(tbl->ObjName());
    ctr->SetObjName(name);
    for (const auto& c : cols)
        ctr->Flds.Add(c);
    // setup runs before CheckSysName so the name check sees the finished type, columns and body; a
    // foreign key's references are filled here.
    if (setup) setup(*ctr);
    // Must come before AddObj: DropTextsAndKeys shows that a constraint whose generated name was
    // cleared is filed under its statement text, so its key depends on this step.
    ctr->CheckSysName();
    auto* filed = static_cast<TCtrData*>(s.Objs()->AddObj(std::move(ctr)));
    // One link goes to the table as a whole, with an empty column, then one link per constrained
    // column.
    s.Objs()->LinkDepend(filed, tbl, {}, 0, 0);
    for (const auto& c : cols)
        s.Objs()->LinkDepend(filed, tbl, c, 0, 0);
    return filed;
}

// Copies the referenced table's name and the key's column names, then links the foreign key to the
// referenced table and to the key itself.
TCtrData* addFKey(TDBStructure& s, TTblData* tbl, const std::string& name, const Cols& cols, TCtrData* key) {
    auto* fk = addCtr(s, TConstraintType::ctFKey, tbl, name, cols, [key](TCtrData& c) {
        c.SetRefTblName(key->TblName());
        for (const auto& f : key->Flds)
            c.RefFlds.Add(f.Name);
    });
    // The referenced table is looked up under "schema.table", so it must already be filed in the
    // same structure.
    s.Objs()->LinkDepend(fk, s.Objs()->Tbl.Find(key->Schema() + "." + key->TblName()), {}, 0, 0);
    s.Objs()->LinkDepend(fk, key, {}, 0, 0);
    return fk;
}

// Files an index on tbl from plain column names; it is linked to its table only, not to each
// column, and the table name goes to the TblName field directly.
TIdxData* addIdx(TDBStructure& s, TTblData* tbl, const std::string& name, const Cols& cols,
                 const std::function<void(TIdxData&)>& setup = {}) {
    auto idx = std::make_unique<TIdxData>(s.Objs());
    idx->SetSchema(tbl->Schema());
    idx->TblName = tbl->ObjName();
    idx->SetObjName(name);
    for (const auto& c : cols)
        idx->Flds.Add(c);
    if (setup) setup(*idx);
    auto* filed = static_cast<TIdxData*>(s.Objs()->AddObj(std::move(idx)));
    s.Objs()->LinkDepend(filed, tbl, {}, 0, 0);
    return filed;
}

// Both structures start empty and write to the same exec; kinds defaults to what the installer
// compares.
struct Fixture {
    TDBStructure master;
    TDBStructure target;
    script::TPGSQLExec exec;
    TDBComparer comparer;

    explicit Fixture(TCmpObjSetType kinds = InstallerCompareObjects()) {
        master.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        target.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        comparer.SetSQLExec(&exec);
        comparer.SetDBStructureMaster(&master);
        comparer.SetDBStructureTarget(&target);
        comparer.SetCompareObjects(kinds);
    }
    /// Both structures get the same tables.
    std::pair<TTblData*, TTblData*> table(const std::string& schema, const std::string& name,
                                          const Cols& cols) {
        // Identical columns on both sides, so only constraint or index statements reach the script
        // in the tests that use this.
        return {addTable(master, schema, name, cols), addTable(target, schema, name, cols)};
    }
    /// Every entry of the script holder, its lines joined by CR LF.
    Script script() const {
        Script r;
        // Builds one string per statement of the holder, in order, with its text lines
        // concatenated and kBreak between them; a one-line statement is its line unchanged.
        for (int i = 0; i < exec.StatementsCount(); ++i) {
            std::string s;
            const auto& text = exec.Statements(i)->Text;
            for (std::size_t l = 0; l < text.size(); ++l)
                s += (l ? kBreak : "") + text[l];
            r.push_back(s);
        }
        return r;
    }
};

// The four constraint kinds without indexes or tables.
TCmpObjSetType constraintKinds() {
    return {TCmpObjType::coPrimaryKey, TCmpObjType::coForeignKey, TCmpObjType::coUnique,
            TCmpObjType::coCheck};
}

// ---- texts ----

TEST(ConstraintText, CreateTexts) {
    // def is expected from both Def and CreateDef, since for these constraints the two texts
    // agree.
    struct Case {
        TConstraintType type;
        std::string schema, table, name;
        Cols cols;
        std::function<void(TCtrData&)> setup;
        std::string def;
    };
    // Returns a setup closure that fills the referenced schema, table and columns; the arguments
    // are captured by value, so each case keeps its own copy.
    const auto refs = [](std::string schema, std::string table, Cols cols) {
        return [=](TCtrData& c) {
            c.SetRefSchema(schema);
            c.SetRefTblName(table);
            for (const auto& f : cols)
                c.RefFlds.Add(f);
        };
    };
    // Returns a setup closure for a check's body and its NO INHERIT and NOT VALID flags.
    const auto body = [](std::string text, bool noInherit = false, bool notValid = false) {
        return [=](TCtrData& c) {
            c.SetBody(text);
            c.NoInherit = noInherit;
            c.NotValid = notValid;
        };
    };
    // Lower-case plain names stay bare. Upper case, non-ASCII letters, the reserved word user, or
    // an embedded quote force quoting, with the quote doubled. Names taken as generated, such as
    // t_pkey for t's key or t_check for t's check, drop the CONSTRAINT clause. An empty referenced
    // schema is written as public in these expectations.
    const std::vector<Case> cases = {
        {TConstraintType::ctPKey,
         "public",
         "t",
         "t_pk",
         {"id", "code"},
         {},
         "ALTER TABLE public.t ADD CONSTRAINT t_pk PRIMARY KEY (id, code)"},
        {TConstraintType::ctPKey,
         "public",
         "t",
         "t_pkey",
         {"id"},
         {}, // generated name: no clause
         "ALTER TABLE public.t ADD PRIMARY KEY (id)"},
        {TConstraintType::ctUnique,
         "Kế toán",
         "KhachHang",
         "KhachHang_Ma_key",
         {"Ma", "user"},
         {},
         "ALTER TABLE \"Kế toán\".\"KhachHang\" ADD CONSTRAINT \"KhachHang_Ma_key\" UNIQUE (\"Ma\", "
         "\"user\")"},
        {TConstraintType::ctUnique,
         "public",
         "t",
         "a\"b;c",
         {"x"},
         {},
         "ALTER TABLE public.t ADD CONSTRAINT \"a\"\"b;c\" UNIQUE (x)"},
        {TConstraintType::ctFKey,
         "public",
         "u",
         "u_fk",
         {"tid", "tcode"},
         refs("", "t", {"id", "code"}),
         "ALTER TABLE public.u ADD CONSTRAINT u_fk FOREIGN KEY (tid, tcode) REFERENCES public.t (id, code)"},
        {TConstraintType::ctFKey,
         "ban_hang",
         "Đơn hàng",
         "fk_kh",
         {"ma_kh"},
         refs("Kế toán", "KhachHang", {"Ma"}),
         "ALTER TABLE ban_hang.\"Đơn hàng\" ADD CONSTRAINT fk_kh FOREIGN KEY (ma_kh) REFERENCES "
         "\"Kế toán\".\"KhachHang\" (\"Ma\")"},
        {TConstraintType::ctFKey,
         "public",
         "u",
         "u_fk",
         {"tid"},
         [&](TCtrData& c) {
             refs("", "t", {"id"})(c);
             // The clauses come in a fixed order: MATCH, ON UPDATE, ON DELETE, then the deferral
             // clauses.
             c.Match = TMatchAction::maFull;
             c.OnUpdate = TUDAction::udaCascade;
             c.OnDelete = TUDAction::udaNull;
             c.Deferrable = true;
             c.InitiallyDeferred = true;
         },
         "ALTER TABLE public.u ADD CONSTRAINT u_fk FOREIGN KEY (tid) REFERENCES public.t (id) MATCH FULL "
         "ON UPDATE CASCADE ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED"},
        {TConstraintType::ctFKey,
         "public",
         "u",
         "u_fk",
         {"tid"},
         [&](TCtrData& c) {
             // With no referenced columns, the text names the table alone and leaves out the
             // column list.
             refs("", "t", {})(c);
             c.Match = TMatchAction::maPartial;
             c.OnUpdate = TUDAction::udaRestrict;
             c.OnDelete = TUDAction::udaDefault;
             c.Deferrable = true;
             // NOT VALID follows DEFERRABLE at the end of the text.
             c.NotValid = true;
         },
         "ALTER TABLE public.u ADD CONSTRAINT u_fk FOREIGN KEY (tid) REFERENCES public.t MATCH PARTIAL "
         "ON UPDATE RESTRICT ON DELETE SET DEFAULT DEFERRABLE NOT VALID"},
        // A check is "CHECK" and one balanced parenthesised condition.
        {TConstraintType::ctCheck,
         "public",
         "t",
         "t_amount_check",
         {"amount"},
         body("(amount > 0)"),
         "ALTER TABLE public.t ADD CONSTRAINT t_amount_check CHECK(amount > 0)"},
        {TConstraintType::ctCheck,
         "public",
         "t",
         "c2",
         {},
         body("(a > 0) AND (b > 0)"),
         "ALTER TABLE public.t ADD CONSTRAINT c2 CHECK((a > 0) AND (b > 0))"},
        {TConstraintType::ctCheck,
         "public",
         "t",
         "c3",
         {},
         body("a > 0"),
         "ALTER TABLE public.t ADD CONSTRAINT c3 CHECK(a > 0)"},
        {TConstraintType::ctCheck,
         "public",
         "t",
         "c4",
         {},
         body("(note <> ')(') OR (\"Ghi chú\" = '(')"),
         "ALTER TABLE public.t ADD CONSTRAINT c4 CHECK((note <> ')(') OR (\"Ghi chú\" = '('))"},
        {TConstraintType::ctCheck,
         "public",
         "t",
         "c5",
         {},
         body("(a > 0)", true, true),
         "ALTER TABLE public.t ADD CONSTRAINT c5 CHECK(a > 0) NO INHERIT NOT VALID"},
        {TConstraintType::ctCheck,
         "public",
         "t",
         "t_check",
         {},
         body("((a > 0) OR (b > 0))"),
         "ALTER TABLE public.t ADD CHECK((a > 0) OR (b > 0))"},
    };
    TDBStructure s;
    s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    for (const auto& c : cases) {
        // Built on the stack and never filed, so only its own fields shape the texts.
        TCtrData ctr(s.Objs());
        ctr.SetctType(c.type);
        ctr.SetSchema(c.schema);
        ctr.SetTblName(c.table);
        ctr.SetObjName(c.name);
        for (const auto& f : c.cols)
            ctr.Flds.Add(f);
        if (c.setup) c.setup(ctr);
        // Runs last, after setup, in the same order addCtr uses.
        ctr.CheckSysName();
        EXPECT_EQ(ctr.Def(), c.def) << c.name;
        EXPECT_EQ(ctr.CreateDef(), c.def) << c.name;
    }
}

TEST(ConstraintText, DropTextsAndKeys) {
    TDBStructure s;
    s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    auto* tbl = addTable(s, "Kế toán", "KhachHang", {"Ma"});
    auto* named = addCtr(s, TConstraintType::ctUnique, tbl, "uq_ma", {"Ma"});
    auto* generated = addCtr(s, TConstraintType::ctPKey, tbl, "KhachHang_pkey", {"Ma"});
    // uq_ma is lower case and stays bare. KhachHang_pkey is quoted for its upper case, yet still
    // drops by its name.
    EXPECT_EQ(named->DropDef(), "ALTER TABLE \"Kế toán\".\"KhachHang\" DROP CONSTRAINT uq_ma");
    EXPECT_EQ(generated->DropDef(),
              "ALTER TABLE \"Kế toán\".\"KhachHang\" DROP CONSTRAINT \"KhachHang_pkey\"");
    // A constraint whose generated name was cleared is filed under its statement text.
    EXPECT_EQ(generated->ObjKeyDef(), generated->Def());
    EXPECT_EQ(s.Objs()->Ctr.Find(generated->Def()), generated);

    // A check with no name at all cannot be dropped by name.
    TCtrData nameless(s.Objs());
    nameless.SetctType(TConstraintType::ctCheck);
    nameless.SetSchema("public");
    nameless.SetTblName("t");
    nameless.SetBody("(a > 0)");
    // Its drop text is a comment holding its create text, ending in CR LF.
    EXPECT_EQ(nameless.DropDef(), "/* drop constraint: ALTER TABLE public.t ADD CHECK(a > 0) */\r\n");
}

TEST(IndexText, CreateAndDropTexts) {
    struct Case {
        std::string what;
        std::string schema, table, name;
        Cols cols;
        std::function<void(TIdxData&)> setup;
        std::string def;
    };
    // Builds one index key from a column name, or from an expression when the column is left
    // empty.
    const auto key = [](std::string column, std::string expr = {}) {
        TIdxKey k;
        k.Column = std::move(column);
        k.Expression = std::move(expr);
        return k;
    };
    // When no Keys are set, the column list comes from Flds. A btree access method adds no USING
    // clause, while another method or a catalog IndexType does. A function-call expression gets
    // its own parentheses, and an already parenthesised one is kept as is. INCLUDE starts on a new
    // line.
    const std::vector<Case> cases = {
        {"plain btree",
         "public",
         "item",
         "item_label",
         {"label"},
         {},
         "CREATE INDEX item_label ON public.item(label)"},
        {"plain btree with its keys read",
         "public",
         "item",
         "item_label",
         {"label"},
         [&](TIdxData& i) {
             i.AccessMethod = "btree";
             i.Keys = {key("label")};
         },
         "CREATE INDEX item_label ON public.item(label)"},
        {"unique, quoted names",
         "Kế toán",
         "KhachHang",
         "Ix Ma",
         {"Ma", "order"},
         [](TIdxData& i) { i.Unique = true; },
         "CREATE UNIQUE INDEX \"Ix Ma\" ON \"Kế toán\".\"KhachHang\"(\"Ma\", \"order\")"},
        {"descending column object",
         "public",
         "t",
         "ix",
         {"a"},
         [](TIdxData& i) {
             // A column object with null owners that only carries the sort type. Flds is cleared
             // first, so a is held once, with this object.
             auto f = std::make_unique<TFldData>(nullptr, nullptr);
             f->IndexSortType = 2;
             i.Flds.Clear();
             i.Flds.Add("a", std::move(f));
         },
         "CREATE INDEX ix ON public.t(a DESC)"},
        {"partial unique",
         "public",
         "t",
         "ux",
         {"code"},
         [&](TIdxData& i) {
             i.Unique = true;
             i.Keys = {key("code")};
             i.Predicate = "(deleted_at IS NULL)";
         },
         "CREATE UNIQUE INDEX ux ON public.t(code) WHERE (deleted_at IS NULL)"},
        {"expressions",
         "public",
         "t",
         "ix",
         {},
         [&](TIdxData& i) {
             i.Keys = {key("", "lower(name)"), key("", "(a + b)"), key("c")};
         },
         "CREATE INDEX ix ON public.t((lower(name)), (a + b), c)"},
        {"hash, as the reader of the catalog keeps it",
         "public",
         "t",
         "ix",
         {"code"},
         [](TIdxData& i) { i.IndexType = "hash"; },
         "CREATE INDEX ix ON public.t USING hash (code)"},
        {"gin",
         "public",
         "doc",
         "ix_body",
         {},
         [&](TIdxData& i) {
             i.AccessMethod = "gin";
             i.Keys = {key("body")};
         },
         "CREATE INDEX ix_body ON public.doc USING gin (body)"},
        {"sort orders",
         "public",
         "t",
         "ix",
         {},
         [&](TIdxData& i) {
             i.Keys = {key("a"), key("b"), key("c"), key("d")};
             i.Keys[0].Desc = i.Keys[0].NullsFirst = true; // DESC NULLS FIRST is DESC's default
             // DESC alone must spell out NULLS LAST, because NullsFirst left false asks for it.
             i.Keys[1].Desc = true;
             // NULLS FIRST without DESC differs from the ascending default, so it is written.
             i.Keys[2].NullsFirst = true;
         },
         "CREATE INDEX ix ON public.t(a DESC, b DESC NULLS LAST, c NULLS FIRST, d)"},
        {"include",
         "public",
         "t",
         "ux",
         {},
         [&](TIdxData& i) {
             i.Unique = true;
             i.Keys = {key("a")};
             // Ghi chú needs quoting for its space and non-ASCII letters.
             i.IncludeCols = {"b", "Ghi chú"};
         },
         "CREATE UNIQUE INDEX ux ON public.t(a)\r\n  INCLUDE (b, \"Ghi chú\")"},
        {"operator classes and collation",
         "public",
         "t",
         "ix",
         {},
         [&](TIdxData& i) {
             i.Keys = {key("name"), key("code"), key("tag")};
             i.Keys[0].OpClass = "text_pattern_ops";
             // An operator class is written exactly as given, here with its name already quoted.
             i.Keys[1].OpClass = "ketoan.\"Ma_ops\"";
             // The collation C comes out quoted.
             i.Keys[2].Collation = "C";
         },
         "CREATE INDEX ix ON public.t(name text_pattern_ops, code ketoan.\"Ma_ops\", tag COLLATE \"C\")"},
        {"nulls not distinct with a predicate",
         "public",
         "t",
         "ux",
         {},
         [&](TIdxData& i) {
             i.Unique = true;
             i.Keys = {key("a")};
             // NULLS NOT DISTINCT is written before the WHERE predicate.
             i.NullsNotDistinct = true;
             i.Predicate = "(a > 0)";
         },
         "CREATE UNIQUE INDEX ux ON public.t(a) NULLS NOT DISTINCT WHERE (a > 0)"},
    };
    TDBStructure s;
    s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    for (const auto& c : cases) {
        TIdxData idx(s.Objs());
        idx.SetSchema(c.schema);
        idx.TblName = c.table;
        idx.SetObjName(c.name);
        for (const auto& f : c.cols)
            idx.Flds.Add(f);
        if (c.setup) c.setup(idx);
        EXPECT_EQ(idx.Def(), c.def) << c.what;
    }

    TIdxData idx(s.Objs());
    idx.SetSchema("Kế toán");
    idx.TblName = "KhachHang";
    idx.SetObjName("Ix");
    // Dropping an index names its schema and the index, not its table.
    EXPECT_EQ(idx.DropDef(), "DROP INDEX \"Kế toán\".\"Ix\"");
}

TEST(IndexText, EveryDefiningPartMakesAnotherText) {
    TDBStructure s;
    s.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    // A btree index on column a; each change below alters one defining part of a fresh copy of it.
    const auto base = [](TIdxData& i) {
        i.SetSchema("public");
        i.TblName = "t";
        i.SetObjName("ix");
        i.AccessMethod = "btree";
        TIdxKey k;
        k.Column = "a";
        i.Keys = {k};
    };
    const std::vector<std::pair<std::string, std::function<void(TIdxData&)>>> changes = {
        {"unique", [](TIdxData& i) { i.Unique = true; }},
        {"method", [](TIdxData& i) { i.AccessMethod = "hash"; }},
        {"expression",
         [](TIdxData& i) {
             i.Keys[0].Column.clear();
             i.Keys[0].Expression = "lower(a)";
         }},
        {"predicate", [](TIdxData& i) { i.Predicate = "(a > 0)"; }},
        {"include", [](TIdxData& i) { i.IncludeCols = {"b"}; }},
        {"desc", [](TIdxData& i) { i.Keys[0].Desc = true; }},
        {"nulls first", [](TIdxData& i) { i.Keys[0].NullsFirst = true; }},
        {"opclass", [](TIdxData& i) { i.Keys[0].OpClass = "text_pattern_ops"; }},
        {"collation", [](TIdxData& i) { i.Keys[0].Collation = "C"; }},
        {"nulls not distinct", [](TIdxData& i) { i.NullsNotDistinct = true; }},
    };
    TIdxData plain(s.Objs());
    base(plain);
    for (const auto& [what, change] : changes) {
        TIdxData other(s.Objs());
        base(other);
        change(other);
        // Each part must reach the text, so two indexes differing only in that part never produce
        // equal texts.
        EXPECT_NE(other.Def(), plain.Def()) << what;
    }
}

// ---- steps ----

TEST(ConstraintSteps, ChangedKeyColumnsRecreateKeyAndForeignKey) {
    // The worked case: tables t and u equal on both sides, the key and the foreign key changed.
    Fixture f;
    auto [mt, tt] = f.table("public", "t", {"id", "code"});
    auto [mu, tu] = f.table("public", "u", {"tid", "tcode"});
    // Target: a key on id alone and a foreign key on tid that references it.
    auto* tpk = addCtr(f.target, TConstraintType::ctPKey, tt, "t_pk", {"id"});
    addFKey(f.target, tu, "u_fk", {"tid"}, tpk);
    // Master: a key on (id, code) and a foreign key on (tid, tcode), while both tables' columns
    // are equal.
    auto* mpk = addCtr(f.master, TConstraintType::ctPKey, mt, "t_pk", {"id", "code"});
    addFKey(f.master, mu, "u_fk", {"tid", "tcode"}, mpk);

    f.comparer.CompareDatabases();
    // The foreign key is dropped before the key it references and is created after it; SET
    // SEARCH_PATH follows the first section comment only.
    EXPECT_EQ(f.script(), (Script{
                              "ALTER TABLE public.u DROP CONSTRAINT u_fk",
                              "ALTER TABLE public.t DROP CONSTRAINT t_pk",
                              "/* Create Primary Key... */",
                              "SET SEARCH_PATH=public",
                              "ALTER TABLE public.t ADD CONSTRAINT t_pk PRIMARY KEY (id, code)",
                              "/* Create Foreign Key... */",
                              "ALTER TABLE public.u ADD CONSTRAINT u_fk FOREIGN KEY (tid, tcode) REFERENCES "
                              "public.t (id, code)",
                          }));
}

TEST(ConstraintSteps, DroppedKeyTakesItsForeignKeysAlong) {
    // Table a (walked after z from the end of the list) holds an unchanged foreign key on z's
    // changed key: the key drops it first, and it is created again after the key unless foreign
    // keys are not compared.
    struct Case {
        TCmpObjSetType kinds;
        Script expected;
    };
    // The statements both cases share; only the foreign key's recreation depends on the kinds
    // compared.
    const Script drops = {"ALTER TABLE public.a DROP CONSTRAINT a_fk",
                          "ALTER TABLE public.z DROP CONSTRAINT z_pk", "/* Create Primary Key... */",
                          "SET SEARCH_PATH=public",
                          "ALTER TABLE public.z ADD CONSTRAINT z_pk PRIMARY KEY (id) DEFERRABLE"};
    Script withFk = drops;
    withFk.insert(withFk.end(),
                  {"/* Create Foreign Key... */",
                   "ALTER TABLE public.a ADD CONSTRAINT a_fk FOREIGN KEY (zid) REFERENCES public.z (id)"});
    // Without coForeignKey, the foreign key is still dropped along with its key but is never
    // created again.
    const std::vector<Case> cases = {
        {constraintKinds(), withFk},
        {{TCmpObjType::coPrimaryKey, TCmpObjType::coUnique, TCmpObjType::coCheck}, drops},
    };
    for (const auto& c : cases) {
        Fixture f(c.kinds);
        auto [mz, tz] = f.table("public", "z", {"id"});
        auto [ma, ta] = f.table("public", "a", {"zid"});
        auto* tpk = addCtr(f.target, TConstraintType::ctPKey, tz, "z_pk", {"id"});
        addFKey(f.target, ta, "a_fk", {"zid"}, tpk);
        // The key differs only by DEFERRABLE, and the foreign keys match on both sides.
        auto* mpk = addCtr(f.master, TConstraintType::ctPKey, mz, "z_pk", {"id"},
                           [](TCtrData& k) { k.Deferrable = true; });
        addFKey(f.master, ma, "a_fk", {"zid"}, mpk);
        f.comparer.CompareDatabases();
        EXPECT_EQ(f.script(), c.expected);
    }
}

TEST(ConstraintSteps, GroupsInOrderWithoutClosingComment) {
    Fixture f(constraintKinds());
    auto [mt, tt] = f.table("public", "t", {"id", "code", "amount", "extra"});
    auto [mu, tu] = f.table("public", "u", {"tid"});
    // Equal on both sides, the check under a generated name: paired by its text, left alone.
    const auto positive = [](TCtrData& c) { c.SetBody("(amount > 0)"); };
    addCtr(f.master, TConstraintType::ctCheck, mt, "t_check", {"amount"}, positive);
    addCtr(f.target, TConstraintType::ctCheck, tt, "t_check", {"amount"}, positive);
    // Target-only: dropped from the end of the list to its start, with no section comment.
    addCtr(f.target, TConstraintType::ctCheck, tt, "t_extra_check", {"extra"},
           [](TCtrData& c) { c.SetBody("(extra <> 0)"); });
    addCtr(f.target, TConstraintType::ctUnique, tt, "t_a_key", {"extra"});
    // Master-only, one of each type, filed so that the list order differs from the group order.
    addCtr(f.master, TConstraintType::ctCheck, mt, "a_code_check", {"code"},
           [](TCtrData& c) { c.SetBody("(code)::text <> ''::text"); });
    // t_pkey is taken as generated, so it is created without a CONSTRAINT clause; b_fk references
    // it.
    auto* pk = addCtr(f.master, TConstraintType::ctPKey, mt, "t_pkey", {"id"});
    addFKey(f.master, mu, "b_fk", {"tid"}, pk);
    addCtr(f.master, TConstraintType::ctUnique, mt, "c_code_key", {"code"});

    f.comparer.CompareDatabases();
    // Sections go primary key, unique, foreign key, check, whatever the filing order, and the last
    // section has no closing entry.
    EXPECT_EQ(f.script(),
              (Script{
                  "ALTER TABLE public.t DROP CONSTRAINT t_extra_check",
                  "ALTER TABLE public.t DROP CONSTRAINT t_a_key",
                  "/* Create Primary Key... */",
                  "SET SEARCH_PATH=public",
                  "ALTER TABLE public.t ADD PRIMARY KEY (id)",
                  "/* Create Unique... */",
                  "ALTER TABLE public.t ADD CONSTRAINT c_code_key UNIQUE (code)",
                  "/* Create Foreign Key... */",
                  "ALTER TABLE public.u ADD CONSTRAINT b_fk FOREIGN KEY (tid) REFERENCES public.t (id)",
                  "/* Create Check... */",
                  "ALTER TABLE public.t ADD CONSTRAINT a_code_check CHECK((code)::text <> ''::text)",
              }));
}

TEST(IndexSteps, DropCreateAndAlterSections) {
    // Only indexes are compared, so no constraint step adds to the script.
    Fixture f({TCmpObjType::coIndex});
    auto [mi, ti] = f.table("public", "item", {"label", "code", "deleted", "body"});
    addIdx(f.master, mi, "item_label", {"label"});
    // Equal gin indexes on both sides, set through IndexType, give no statement.
    const auto gin = [](TIdxData& i) { i.IndexType = "gin"; };
    addIdx(f.master, mi, "ix_body", {"body"}, gin);
    addIdx(f.target, ti, "ix_body", {"body"}, gin);
    // ix_changed gains a predicate in the master, so it falls to the alter section as a drop
    // followed by a create.
    addIdx(f.master, mi, "ix_changed", {"code"}, [](TIdxData& i) {
        i.Unique = true;
        i.Predicate = "(deleted IS NULL)";
    });
    addIdx(f.target, ti, "ix_changed", {"code"}, [](TIdxData& i) { i.Unique = true; });
    // Target-only, so it lands in the drop section.
    addIdx(f.target, ti, "old_ix", {"code"});

    f.comparer.CompareDatabases();
    // Each index section opens with its comment and closes with a kBreak entry. SET SEARCH_PATH
    // appears once, in the first section that creates something.
    EXPECT_EQ(f.script(), (Script{
                              "/* Drop Index... */",
                              "DROP INDEX public.old_ix",
                              kBreak,
                              "/* Create index... */",
                              "SET SEARCH_PATH=public",
                              "CREATE INDEX item_label ON public.item(label)",
                              kBreak,
                              "/* Alter index (Drop, Create)... */",
                              "DROP INDEX public.ix_changed",
                              "CREATE UNIQUE INDEX ix_changed ON public.item(code) WHERE (deleted IS NULL)",
                              kBreak,
                          }));
}

TEST(IndexSteps, ItemLegacyExampleEndsWithTheIndexSection) {
    // The column and table statements before the index section belong to the table steps.
    Fixture f;
    // The target's item lacks label and the target has an extra legacy table, so table and column
    // statements come before the index section.
    auto* mItem = addTable(f.master, "public", "item", {"id", "label"});
    addTable(f.target, "public", "item", {"id"});
    addTable(f.target, "public", "legacy", {"id"});
    addIdx(f.master, mItem, "item_label", {"label"});

    f.comparer.CompareDatabases();
    const Script script = f.script();
    // Only the last four entries, the index section, are compared.
    ASSERT_GE(script.size(), 4u);
    EXPECT_EQ(Script(script.end() - 4, script.end()),
              (Script{"/* Create index... */", "SET SEARCH_PATH=public",
                      "CREATE INDEX item_label ON public.item(label)", kBreak}));
}

TEST(IndexSteps, IndexDroppedAsADependentIsCreatedAgainOnce) {
    // The column step drops the target's indexes on a changed column; the index step creates
    // the master's definition, and the alter step has nothing left to do, whether or not the
    // definitions differ.
    for (const bool changed : {false, true}) {
        Fixture f({TCmpObjType::coIndex});
        auto [mt, tt] = f.table("public", "t", {"code"});
        // changed decides whether the master's index differs, by Unique alone.
        addIdx(f.master, mt, "ix_code", {"code"}, [changed](TIdxData& i) { i.Unique = changed; });
        auto* tix = addIdx(f.target, tt, "ix_code", {"code"});
        // Pairs the objects before the steps are called one by one.
        ASSERT_TRUE(f.comparer.PrepareCompare());
        tix->DropDependDef(); // as the column's alteration does
        // The create step finds the target index already dropped and creates the master's
        // definition; the alter step then adds nothing.
        f.comparer.CreateIndexes();
        f.comparer.AlterIndexes();
        const std::string create = changed ? "CREATE UNIQUE INDEX ix_code ON public.t(code)"
                                           : "CREATE INDEX ix_code ON public.t(code)";
        EXPECT_EQ(f.script(), (Script{"DROP INDEX public.ix_code", "/* Create index... */",
                                      "SET SEARCH_PATH=public", create, kBreak}))
            << changed;
        // The dropped target index is marked created again.
        EXPECT_TRUE(tix->ObjCreated());
    }
}

} // namespace
} // namespace qav::compare
