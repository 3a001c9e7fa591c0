// The order of objects that depend on each other: each after what it depends on, the given
// order kept where nothing forces another, and cycles broken with a message naming them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade/dependency_order.h"

namespace qav::upgrade {
namespace {

TEST(DependencyOrder, EachNodeComesAfterWhatItDependsOnAndCyclesAreNamed) {
    struct Case {
        const char* what;
        std::vector<TDependencyNode> nodes;
        std::vector<std::size_t> order;
        std::vector<std::string> cycles;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}},
        {"no dependencies keep their order", {{"a", {}}, {"b", {}}, {"c", {}}}, {0, 1, 2}, {}},
        {"a chain given backwards", {{"trigger", {1}}, {"function", {2}}, {"view", {}}}, {2, 1, 0}, {}},
        {"a diamond", {{"top", {1, 2}}, {"left", {3}}, {"right", {3}}, {"base", {}}}, {3, 1, 2, 0}, {}},
        {"a free node waits for no one", {{"f", {2}}, {"free", {}}, {"v", {}}}, {1, 2, 0}, {}},
        {"self, repeated and unknown edges are ignored", {{"a", {0, 1, 1, 9}}, {"b", {}}}, {1, 0}, {}},
        {"a cycle of two", {{"a", {1}}, {"b", {0}}}, {0, 1}, {"cycle broken: a -> b -> a"}},
        {"a cycle behind a node waiting on it",
         {{"user", {1}}, {"x", {2}}, {"y", {1}}},
         {1, 0, 2},
         {"cycle broken: x -> y -> x"}},
        {"two cycles",
         {{"a", {1}}, {"b", {0}}, {"c", {3}}, {"d", {2}}},
         {0, 1, 2, 3},
         {"cycle broken: a -> b -> a", "cycle broken: c -> d -> c"}},
    };
    for (const Case& c : cases) {
        const TDependencyOrder got = OrderByDependencies(c.nodes);
        EXPECT_EQ(got.order, c.order) << c.what;
        EXPECT_EQ(got.cycles, c.cycles) << c.what;
    }
}

} // namespace
} // namespace qav::upgrade
