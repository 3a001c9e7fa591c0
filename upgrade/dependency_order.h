#pragma once
// The order in which objects that depend on each other are made: each after everything it
// depends on (and dropped in the reverse order). Used for the objects of the target that the
// upgrade drops and makes again around a change of what they depend on.

#include <cstddef>
#include <string>
#include <vector>

namespace qav::upgrade {

/// One object of a dependency graph: its name (for messages) and the objects it depends on, as
/// indexes into the same list. Edges to itself or out of range are ignored.
struct TDependencyNode {
    std::string name;
    std::vector<std::size_t> dependsOn;
};

struct TDependencyOrder {
    /// Every node once, each after the nodes it depends on.
    std::vector<std::size_t> order;
    /// One line for each cycle broken, naming it: "cycle broken: a -> b -> a".
    std::vector<std::string> cycles;
};

/// Orders @p nodes so that each comes after everything it depends on; among nodes that are free
/// at the same time, the one first in @p nodes goes first, so an order without dependencies is
/// kept as it is. A cycle is broken at its node first in @p nodes, which is placed as if its
/// dependencies inside the cycle were already met; the cycle is named in TDependencyOrder::cycles.
TDependencyOrder OrderByDependencies(const std::vector<TDependencyNode>& nodes);

} // namespace qav::upgrade
