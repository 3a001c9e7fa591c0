// Extensions and enumeration labels: the statements their comparison steps write, and where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compare/kind_steps_fixture.h"

namespace qav::compare {
namespace {

using namespace qav::structure;
using test::KindStepsFixture;
using Lines = std::vector<std::string>;

TExtData* addExtension(KindStepsFixture& f, TDBStructure& s, const std::string& name,
                       const std::string& schema, const std::string& version) {
    auto ext = f.make<TExtData>(s, "", name);
    ext->ExtSchema = schema;
    ext->Version = version;
    return f.file(std::move(ext));
}

TDmnData* addEnum(KindStepsFixture& f, TDBStructure& s, const std::vector<std::string>& labels) {
    auto d = f.make<TDmnData>(s, "public", "loai");
    d->PGOptions->PGType = true;
    d->TypType = 'e';
    d->fData->SetEnumValues(labels);
    return f.file(std::move(d));
}

// Missing extensions are created, a moved or older one is altered, and one only the target has
// stays (a warning says so): dropping it would take the customer's objects that use it along.
TEST(ExtensionSteps, CreateMissingAlterChangedKeepTargetOnly) {
    KindStepsFixture f;
    addExtension(f, f.master, "pg_trgm", "public", "1.6");
    addExtension(f, f.master, "unaccent", "public", "1.1");
    addExtension(f, f.target, "unaccent", "tien_ich", "1.0");
    addExtension(f, f.target, "hstore", "public", "1.8");
    auto d = f.make<TDmnData>(f.master, "public", "d");
    d->fData->FieldType = TDBFieldType::iftInteger;
    f.file(std::move(d));

    f.comparer.CompareDatabases();
    EXPECT_EQ(f.statements(),
              (Lines{"CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA public VERSION '1.6'",
                     "ALTER EXTENSION unaccent SET SCHEMA public", "ALTER EXTENSION unaccent UPDATE TO '1.1'",
                     "CREATE DOMAIN public.d integer"}));
    EXPECT_EQ(f.comparer.WrnScript(), (Lines{"Extension hstore is in the target only: it stays"}));
    EXPECT_TRUE(f.errors.empty());
}

// Labels the target lacks are added where the master has them: those before the target's first
// label in front of their successor, the others after their predecessor. Removed or reordered
// labels make the type again in one statement.
TEST(EnumSteps, LabelsAddedInPlaceOrTypeMadeAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> target, master;
        Lines expected;
    };
    const std::string add = "ALTER TYPE public.loai ADD VALUE IF NOT EXISTS ";
    const std::vector<Case> cases = {
        {"same labels", {"PT", "PC"}, {"PT", "PC"}, {}},
        {"between and last",
         {"PT", "PC"},
         {"PT", "HD", "PC", "BT"},
         {add + "'HD' AFTER 'PT'", add + "'BT' AFTER 'PC'"}},
        {"in front, the nearest first",
         {"PC"},
         {"BN", "PT", "PC"},
         {add + "'PT' BEFORE 'PC'", add + "'BN' BEFORE 'PT'"}},
        {"into an empty type", {}, {"PT", "it's"}, {add + "'PT'", add + "'it''s' AFTER 'PT'"}},
        {"reordered", {"PT", "PC"}, {"PC", "PT"}, {"DO"}},
        {"removed", {"PT", "XK", "PC"}, {"PT", "PC"}, {"DO"}},
    };
    for (const Case& c : cases) {
        KindStepsFixture f;
        addEnum(f, f.target, c.target);
        addEnum(f, f.master, c.master);
        f.comparer.CompareDatabases();
        Lines got = f.statements();
        for (std::string& s : got)
            if (s.starts_with("DO ")) s = "DO";
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(f.errors.empty()) << c.name;
    }
}

} // namespace
} // namespace qav::compare
