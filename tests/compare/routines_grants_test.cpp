// Routines, policies and privileges: when a routine can be replaced in place, and grantee roles
// the target's cluster lacks.
#include <gtest/gtest.h>

#include "tests/compare/kind_steps_fixture.h"

namespace qav::compare {
namespace {

using namespace qav::structure;
using test::KindStepsFixture;
using Lines = std::vector<std::string>;

// Each case differs from the fixed target in a single setting. Replaces must hold only for the
// same signature, a name given to an unnamed argument, or one more default.
TEST(RoutineReplace, OnlyWhatCreateOrReplaceAccepts) {
    struct Case {
        const char* name;
        char kind;
        const char* result;
        Lines inNames;
        int defaults;
        bool replaces;
    };
    // The target: a function f(a integer, <unnamed> text) returning integer, one default.
    const Case cases[] = {
        {"same signature", 'f', "integer", {"a", ""}, 1, true},
        {"an unnamed argument gets a name", 'f', "integer", {"a", "b"}, 1, true},
        {"one more default", 'f', "integer", {"a", ""}, 2, true},
        {"an argument renamed", 'f', "integer", {"x", ""}, 1, false},
        {"a default removed", 'f', "integer", {"a", ""}, 0, false},
        {"another result type", 'f', "bigint", {"a", ""}, 1, false},
        {"a procedure now", 'p', "", {"a", ""}, 1, false},
    };
    TPrcData target(nullptr);
    target.Kind = 'f';
    target.Result = "integer";
    target.InArgNames = {"a", ""};
    target.ArgDefaults = 1;
    for (const auto& c : cases) {
        TPrcData master(nullptr);
        master.Kind = c.kind;
        master.Result = c.result;
        master.InArgNames = c.inNames;
        master.ArgDefaults = c.defaults;
        // The master is asked about the target, so the answer tells whether the master's routine
        // can replace the target's in place.
        EXPECT_EQ(master.Replaces(target), c.replaces) << c.name;
    }
}

TEST(RoutineTexts, KeyAndDropNameTheArgumentTypes) {
    KindStepsFixture f;
    auto p = f.make<TPrcData>(f.master, "ke toan", "tinh_so_du");
    p->ArgTypes = "integer, date";
    TPrcData* prc = f.file(std::move(p));
    // The key leaves "ke toan" unquoted while the DROP text quotes it. Both carry the argument
    // types, which tells overloads apart.
    EXPECT_EQ(prc->ObjKeyDef(), "ke toan.tinh_so_du(integer, date)");
    EXPECT_EQ(prc->DropDef(), "DROP FUNCTION \"ke toan\".tinh_so_du(integer, date)");
    prc->Kind = 'p';
    // Changing the kind changes only the keyword of the DROP text.
    EXPECT_EQ(prc->DropDef(), "DROP PROCEDURE \"ke toan\".tinh_so_du(integer, date)");
}

TEST(GrantSteps, AGranteeTheTargetLacksIsAWarningNeverAStatement) {
    KindStepsFixture f;
    // Every kind of object is compared, so grants and policies take part.
    f.comparer.SetCompareObjects(TCmpObjSetType::all());
    for (auto* s : {&f.master, &f.target})
        f.file(f.make<TTblData>(*s, "public", "invoice"));
    // The target knows clerk but not auditor, and PUBLIC is no role object.
    f.file(f.make<TRolData>(f.target, "", "clerk"));

    for (const char* grantee : {"clerk", "auditor", "PUBLIC"}) {
        auto g = f.make<TGntData>(f.master, "public", "invoice");
        g->Grantee = grantee;
        g->Privileges = {"INSERT", "SELECT"};
        g->Grantable = {"UPDATE"};
        f.file(std::move(g));
    }
    auto pol = f.make<TPolData>(f.master, "public", "own_rows");
    pol->TblName = "invoice";
    pol->Roles = {"auditor"};
    pol->Using = "true";
    f.file(std::move(pol));

    f.comparer.CompareDatabases();
    const Lines statements = f.statements();
    // Nothing is granted to auditor. PUBLIC comes before clerk, and each grantee gets one plain
    // statement plus one WITH GRANT OPTION statement.
    EXPECT_EQ(statements, (Lines{
                              "GRANT INSERT, SELECT ON TABLE public.invoice TO PUBLIC",
                              "GRANT UPDATE ON TABLE public.invoice TO PUBLIC WITH GRANT OPTION",
                              "GRANT INSERT, SELECT ON TABLE public.invoice TO clerk",
                              "GRANT UPDATE ON TABLE public.invoice TO clerk WITH GRANT OPTION",
                          }));
    const auto& warnings = f.comparer.WrnScript();
    // The policy and the grant that need auditor each leave a warning line instead of a statement.
    EXPECT_EQ(warnings,
              (Lines{"Policy own_rows on public.invoice is not made: role auditor does not exist on "
                     "the target",
                     "Privileges on public.invoice are not granted: role auditor does not exist on "
                     "the target"}));
}

} // namespace
} // namespace qav::compare
