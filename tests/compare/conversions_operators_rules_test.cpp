// Conversions, operators, operator classes and rules: statement texts and comparison steps.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/compare/kind_steps_fixture.h"

namespace qav::compare {
namespace {

using namespace qav::structure;
using test::KindStepsFixture;
using Lines = std::vector<std::string>;

// Returns the position of the first line equal to text, or -1 when it is absent. Order checks rely
// on this: a missing later statement gives -1, so EXPECT_LT(found, missing) fails instead of
// passing silently.
std::ptrdiff_t indexOf(const Lines& lines, const std::string& text) {
    auto it = std::find(lines.begin(), lines.end(), text);
    return it == lines.end() ? -1 : it - lines.begin();
}

// ---- conversions ----

TCnvData* addConversion(KindStepsFixture& f, TDBStructure& s, const std::string& name,
                        const std::string& func) {
    // Every conversion made here goes from UTF8 to LATIN1, so master and target copies of one name
    // differ only in the function passed in. The returned pointer lets a test change fields after
    // the object is filed.
    auto c = f.make<TCnvData>(s, "public", name);
    c->ForSource = "UTF8";
    c->ToDest = "LATIN1";
    c->ConvFunc = func;
    return f.file(std::move(c));
}

// A lower-case name such as utf8_to_latin1 stays bare, while "MyConv" and "ChuyenMa" are
// double-quoted. Encodings are string literals whose inner quote is doubled, so x'y becomes
// 'x''y'.
TEST(ConversionTexts, NamesAreQuotedAndEncodingsAreLiterals) {
    KindStepsFixture f;
    TCnvData* c = addConversion(f, f.master, "MyConv", "utf8_to_latin1");
    EXPECT_EQ(c->Def(),
              "CREATE CONVERSION public.\"MyConv\" FOR 'UTF8' TO 'LATIN1' FROM public.utf8_to_latin1");
    c->DefConv = true;
    c->ForSource = "x'y";
    c->ConvFunc = "ChuyenMa";
    // A set ConvFuncSchema replaces the public qualifier that the function otherwise gets.
    c->ConvFuncSchema = "pg_catalog";
    EXPECT_EQ(c->Def(), "CREATE DEFAULT CONVERSION public.\"MyConv\" FOR 'x''y' TO 'LATIN1' FROM "
                        "pg_catalog.\"ChuyenMa\"");
    EXPECT_EQ(c->DropDef(), "DROP CONVERSION public.\"MyConv\"");
}

TEST(ConversionSteps, CreatedChangedAndDroppedWithoutComments) {
    KindStepsFixture f;
    addConversion(f, f.master, "added", "f1");
    addConversion(f, f.master, "changed", "f_new");
    addConversion(f, f.target, "changed", "f_old");
    addConversion(f, f.master, "same", "f1");
    addConversion(f, f.target, "same", "f1");
    addConversion(f, f.target, "stale", "f1");
    // The six objects cover every case. "added" exists only in master and is created. "changed"
    // has a different function, so it is dropped and then recreated. "same" matches and yields
    // nothing. "stale" exists only in target and is dropped.
    f.comparer.CompareDatabases();
    EXPECT_EQ(f.script(), (Lines{"SET SEARCH_PATH=public;", "",
                                 "CREATE CONVERSION public.added FOR 'UTF8' TO 'LATIN1' FROM public.f1;", "",
                                 "DROP CONVERSION public.changed;", "",
                                 "CREATE CONVERSION public.changed FOR 'UTF8' TO 'LATIN1' FROM public.f_new;",
                                 "", "DROP CONVERSION public.stale;", ""}));
}

// ---- operators and operator classes ----

TOprData* addOperator(KindStepsFixture& f, TDBStructure& s, const std::string& symbol,
                      const std::string& proc, const std::string& left = "int4",
                      const std::string& right = "int4") {
    // Both argument types default to int4. Passing "" for left describes a prefix operator with no
    // left operand.
    auto o = f.make<TOprData>(s, "public", symbol);
    o->Proc = proc;
    o->LeftArg = left;
    o->RightArg = right;
    return f.file(std::move(o));
}

TOpcData* addOpClass(KindStepsFixture& f, TDBStructure& s, const std::string& name) {
    // The class gets one operator entry and one support function, both numbered 1. The operator
    // "<<<" matches the symbol used by the operator tests below, which link a class to that
    // operator.
    auto c = f.make<TOpcData>(s, "public", name);
    c->ForType = "int4";
    c->IdxMethod = "btree";
    auto lt = std::make_unique<TOpcOprData>(c.get());
    lt->Number = 1;
    lt->ObjName = "<<<";
    lt->lArg = "int4";
    lt->rArg = "int4";
    c->Opr.push_back(std::move(lt));
    auto cmp = std::make_unique<TOpcFncData>(c.get());
    cmp->Number = 1;
    cmp->ObjName = "my_cmp";
    cmp->Params = {"integer", "integer"};
    c->Fnc.push_back(std::move(cmp));
    return f.file(std::move(c));
}

TEST(OperatorTexts, CreateAndDropTexts) {
    KindStepsFixture f;
    TOprData* o = addOperator(f, f.master, "===", "my_eq");
    // Clauses are joined with CRLF. Optional clauses appear only once their fields are set, and
    // Hashes and Merges add bare keywords at the end.
    EXPECT_EQ(o->Def(),
              "CREATE OPERATOR public.===(\r\nPROCEDURE = my_eq,\r\nLEFTARG = int4,\r\nRIGHTARG = int4)");
    o->Commutator = "===";
    o->Negator = "!==";
    o->Restrict = "eqsel";
    o->Join = "eqjoinsel";
    o->Hashes = true;
    o->Merges = true;
    EXPECT_EQ(o->Def(),
              "CREATE OPERATOR public.===(\r\nPROCEDURE = my_eq,\r\nLEFTARG = int4,\r\nRIGHTARG = int4,\r\n"
              "COMMUTATOR = ===,\r\nNEGATOR = !==,\r\nRESTRICT = eqsel,\r\nJOIN = eqjoinsel,\r\nHASHES,\r\n"
              "MERGES)");
    EXPECT_EQ(o->DropDef(), "DROP OPERATOR public.===(int4, int4)");

    // An empty left type is written as NONE in the key and the drop text, and the LEFTARG clause
    // is left out of Def. Mixed-case "SoSanh" and "Tiền" are quoted in statements but not in the
    // key.
    TOprData* prefix = addOperator(f, f.master, "!!", "SoSanh", "", "Tiền");
    EXPECT_EQ(prefix->ObjKeyDef(), "public.!! (NONE, Tiền)");
    EXPECT_EQ(prefix->Def(), "CREATE OPERATOR public.!!(\r\nPROCEDURE = \"SoSanh\",\r\nRIGHTARG = \"Tiền\")");
    EXPECT_EQ(prefix->DropDef(), "DROP OPERATOR public.!!(NONE, \"Tiền\")");
}

TEST(OperatorTexts, OperatorClassEntriesAreSeparatedByCommas) {
    KindStepsFixture f;
    TOpcData* c = addOpClass(f, f.master, "my_ops");
    // The key pairs the class name with its index method, here my_ops(btree), with no schema.
    EXPECT_EQ(c->ObjKeyDef(), "my_ops(btree)");
    EXPECT_EQ(c->Def(), "CREATE OPERATOR CLASS public.my_ops FOR TYPE int4 USING btree AS\r\n"
                        "OPERATOR 1 <<< (int4, int4),\r\nFUNCTION 1 my_cmp(integer, integer)");
    c->DefOpClass = true;
    c->Storage = "int8";
    // This entry has no argument types, so it prints as "OPERATOR 3 =" without parentheses.
    // Entries are separated by commas: operators first, then functions, then STORAGE.
    auto eq = std::make_unique<TOpcOprData>(c);
    eq->Number = 3;
    eq->ObjName = "=";
    c->Opr.push_back(std::move(eq));
    EXPECT_EQ(c->Def(),
              "CREATE OPERATOR CLASS public.my_ops DEFAULT FOR TYPE int4 USING btree AS\r\n"
              "OPERATOR 1 <<< (int4, int4),\r\nOPERATOR 3 =,\r\nFUNCTION 1 my_cmp(integer, integer),\r\n"
              "STORAGE int8");
    // With functions and storage cleared, the last operator entry ends the text with no trailing
    // comma.
    c->Fnc.clear();
    c->Storage.clear();
    EXPECT_EQ(c->Def(), "CREATE OPERATOR CLASS public.my_ops DEFAULT FOR TYPE int4 USING btree AS\r\n"
                        "OPERATOR 1 <<< (int4, int4),\r\nOPERATOR 3 =");
    // After the rename, the drop uses the new quoted name plus USING and the method, because a
    // class is identified by both.
    c->SetObjName("Lớp");
    EXPECT_EQ(c->DropDef(), "DROP OPERATOR CLASS public.\"Lớp\" USING btree");
}

TEST(OperatorSteps, ChangedOperatorIsReplacedWithoutComments) {
    KindStepsFixture f;
    addOperator(f, f.master, "===", "eq_new");
    addOperator(f, f.target, "===", "eq_old");
    f.comparer.CompareDatabases();
    // The script splits CRLF text into separate lines. Here the drop comes before SET SEARCH_PATH,
    // which precedes only the create.
    EXPECT_EQ(f.script(), (Lines{"DROP OPERATOR public.===(int4, int4);", "", "SET SEARCH_PATH=public;", "",
                                 "CREATE OPERATOR public.===(", "PROCEDURE = eq_new,", "LEFTARG = int4,",
                                 "RIGHTARG = int4);", ""}));
}

TEST(OperatorSteps, AClassUsingAReplacedOperatorGoesFirstAndComesBack) {
    KindStepsFixture f;
    addOperator(f, f.master, "<<<", "lt_new");
    addOpClass(f, f.master, "my_ops");
    TOprData* tOpr = addOperator(f, f.target, "<<<", "lt_old");
    TOpcData* tOpc = addOpClass(f, f.target, "my_ops");
    // This records that the target class depends on the target operator. Although the class itself
    // is unchanged, it must be dropped before the operator and recreated after it.
    f.target.Objs()->LinkDepend(tOpc, tOpr, {}, 0, 0);
    f.comparer.CompareDatabases();
    // statements() gives the raw statements: no semicolons, no blank lines, and the CRLF breaks
    // kept.
    EXPECT_EQ(f.statements(),
              (Lines{"DROP OPERATOR CLASS public.my_ops USING btree", "DROP OPERATOR public.<<<(int4, int4)",
                     "CREATE OPERATOR public.<<<(\r\nPROCEDURE = lt_new,\r\nLEFTARG = int4,\r\n"
                     "RIGHTARG = int4)",
                     "CREATE OPERATOR CLASS public.my_ops FOR TYPE int4 USING btree AS\r\n"
                     "OPERATOR 1 <<< (int4, int4),\r\nFUNCTION 1 my_cmp(integer, integer)"}));
}

TEST(OperatorSteps, TargetOnlyClassAndOperatorAreDroppedAfterTheTables) {
    KindStepsFixture f;
    addOpClass(f, f.target, "old_ops");
    addOperator(f, f.target, "<<<", "lt");
    // A target-only table is added so that the checks below can see the table dropped before the
    // class, and the class before the operator it uses.
    auto tbl = f.make<TTblData>(f.target, "public", "legacy");
    tbl->AddFld(test::column(tbl.get(), "id", TDBFieldType::iftInteger));
    f.file(std::move(tbl));
    f.comparer.CompareDatabases();
    const Lines lines = f.script();
    const auto dropTable = indexOf(lines, "DROP TABLE public.legacy;");
    const auto dropClass = indexOf(lines, "DROP OPERATOR CLASS public.old_ops USING btree;");
    const auto dropOperator = indexOf(lines, "DROP OPERATOR public.<<<(int4, int4);");
    ASSERT_GE(dropTable, 0);
    EXPECT_LT(dropTable, dropClass);
    EXPECT_LT(dropClass, dropOperator);
    // The script ends with the blank line that follows its last statement.
    EXPECT_EQ(lines.back(), "");
}

// ---- rules ----

TRulData* addRule(KindStepsFixture& f, TDBStructure& s, const std::string& name, const std::string& expr) {
    // The table name "SoCai" is mixed case, so every rule text quotes it.
    auto r = f.make<TRulData>(s, "public", name);
    r->Event = TInsUpdDelType::iudUpdate;
    r->TblName = "SoCai";
    r->SchName = "public";
    r->Action = "INSTEAD";
    r->RuleExpr = expr;
    return f.file(std::move(r));
}

TEST(RuleTexts, CreateAndDropTexts) {
    KindStepsFixture f;
    TRulData* r = addRule(f, f.master, "r", "UPDATE log SET n = n + 1");
    // A set Cond adds a WHERE clause between the table and DO. The action expression follows on a
    // new line after CRLF and a space.
    r->Cond = "old.a <> new.a";
    EXPECT_EQ(r->Def(),
              "CREATE RULE r AS ON UPDATE TO public.\"SoCai\" WHERE old.a <> new.a DO INSTEAD\r\n UPDATE "
              "log SET n = n + 1");
    EXPECT_EQ(r->DropDef(), "DROP RULE IF EXISTS r ON public.\"SoCai\"");
    r->Cond.clear();
    r->RuleExpr.clear();
    r->Nothing = true;
    r->Event = TInsUpdDelType::iudDelete;
    // With SchName empty the table is not qualified, and Nothing makes the rule DO INSTEAD NOTHING
    // with no expression.
    r->SchName.clear();
    EXPECT_EQ(r->Def(), "CREATE RULE r AS ON DELETE TO \"SoCai\" DO INSTEAD NOTHING");
}

TEST(RuleSteps, MissingRuleNeedsRulesComparedWhileAChangedOneIsAlwaysReplaced) {
    KindStepsFixture f;
    addRule(f, f.master, "only_master", "SELECT 1");
    addRule(f, f.master, "r", "UPDATE log SET n = 2");
    addRule(f, f.target, "r", "UPDATE log SET n = 1");
    // With the default settings, "only_master" produces no statement, while the changed rule r is
    // dropped and recreated under an "Alter Rule" header. The script then ends with two blank
    // lines.
    f.comparer.CompareDatabases();
    EXPECT_EQ(f.script(), (Lines{"/* Alter Rule... */", "DROP RULE IF EXISTS r ON public.\"SoCai\";", "",
                                 "SET SEARCH_PATH=public;", "",
                                 "CREATE RULE r AS ON UPDATE TO public.\"SoCai\" DO INSTEAD",
                                 " UPDATE log SET n = 2;", "", ""}));

    KindStepsFixture g;
    addRule(g, g.master, "only_master", "SELECT 1");
    addRule(g, g.target, "stale", "SELECT 1");
    // Adding coRule to the installer kinds makes rules fully compared. The master-only rule is
    // then created under a "Create Rule" header at the top, and the target-only rule is dropped
    // under a later "Drop Rule" header.
    auto kinds = InstallerCompareObjects();
    kinds.include(TCmpObjType::coRule);
    g.comparer.SetCompareObjects(kinds);
    g.comparer.CompareDatabases();
    const Lines lines = g.script();
    EXPECT_EQ(indexOf(lines, "/* Create Rule... */"), 0);
    EXPECT_GT(indexOf(lines, "/* Drop Rule... */"), indexOf(lines, "/* Create Rule... */"));
    EXPECT_GE(indexOf(lines, "DROP RULE IF EXISTS stale ON public.\"SoCai\";"), 0);
}

// ---- names from the catalog are never statement text ----

TEST(KindTexts, AHostileNameStaysInsideItsQuotes) {
    // The name holds a double quote, a semicolon and a comment marker. Its quoted form doubles the
    // inner quote and wraps the whole name, so everything stays one identifier.
    const std::string name = "x\";drop table t;--";
    const std::string quoted = "\"x\"\";drop table t;--\"";
    KindStepsFixture f;
    auto seq = f.make<TGnrData>(f.target, "public", name);
    auto viw = f.make<TViwData>(f.target, "public", name);
    auto dmn = f.make<TDmnData>(f.target, "public", name);
    auto typ = f.make<TDmnData>(f.target, "public", name);
    // A TDmnData with PGType set is dropped as a TYPE rather than a DOMAIN.
    typ->PGOptions->PGType = true;
    auto cnv = f.make<TCnvData>(f.target, "public", name);
    auto opc = f.make<TOpcData>(f.target, "public", name);
    opc->IdxMethod = "btree";
    auto rul = f.make<TRulData>(f.target, "public", name);
    // The rule's table name is hostile too, so both names in the drop are quoted.
    rul->TblName = name;
    EXPECT_EQ(seq->DropDef(), "DROP SEQUENCE public." + quoted);
    EXPECT_EQ(viw->DropDef(), "DROP VIEW public." + quoted);
    EXPECT_EQ(dmn->DropDef(), "DROP DOMAIN public." + quoted);
    EXPECT_EQ(typ->DropDef(), "DROP TYPE public." + quoted);
    EXPECT_EQ(cnv->DropDef(), "DROP CONVERSION public." + quoted);
    EXPECT_EQ(opc->DropDef(), "DROP OPERATOR CLASS public." + quoted + " USING btree");
    EXPECT_EQ(rul->DropDef(), "DROP RULE IF EXISTS " + quoted + " ON public." + quoted);
    // The constraint name also comes from the catalog. Altering master's "d" against this target
    // domain drops that constraint by its quoted name, while the ALTER uses the twin's own name.
    dmn->fData->SetCtrName(name);
    dmn->fData->SetCheckDef("(VALUE > 0)");
    auto twin = f.make<TDmnData>(f.master, "public", "d");
    EXPECT_EQ(twin->AlterCheckDefs(*dmn), (Lines{"ALTER DOMAIN public.d DROP CONSTRAINT " + quoted}));
}

} // namespace
} // namespace qav::compare
