#include "upgrade/dependency_order.h"

#include <algorithm>
#include <set>

namespace qav::upgrade {

namespace {

/// A cycle through @p start among the nodes not yet placed, as names joined by " -> " and
/// ending where it started; empty when @p start lies on none (it waits behind a cycle).
std::string cycleFrom(const std::vector<TDependencyNode>& nodes, const std::vector<bool>& placed,
                      std::size_t start) {
    // Depth-first over the unplaced dependencies, keeping the path.
    std::vector<std::size_t> path{start};
    std::vector<std::size_t> next{0};
    std::vector<bool> seen(nodes.size(), false);
    seen[start] = true;
    while (!path.empty()) {
        const std::size_t at = path.back();
        const auto& deps = nodes[at].dependsOn;
        if (next.back() >= deps.size()) {
            path.pop_back();
            next.pop_back();
            continue;
        }
        const std::size_t dep = deps[next.back()++];
        if (dep >= nodes.size() || dep == at || placed[dep]) continue;
        if (dep == start) {
            std::string text;
            for (const std::size_t n : path)
                text += nodes[n].name + " -> ";
            return text + nodes[start].name;
        }
        if (seen[dep]) continue;
        seen[dep] = true;
        path.push_back(dep);
        next.push_back(0);
    }
    return {};
}

} // namespace

TDependencyOrder OrderByDependencies(const std::vector<TDependencyNode>& nodes) {
    const std::size_t n = nodes.size();
    std::vector<std::vector<std::size_t>> users(n);
    std::vector<std::size_t> waiting(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::size_t> deps = nodes[i].dependsOn;
        std::sort(deps.begin(), deps.end());
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
        for (const std::size_t d : deps) {
            if (d >= n || d == i) continue;
            users[d].push_back(i);
            ++waiting[i];
        }
    }

    TDependencyOrder result;
    std::vector<bool> placed(n, false);
    std::set<std::size_t> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (waiting[i] == 0) ready.insert(i);
    while (result.order.size() < n) {
        if (ready.empty()) {
            // Everything left waits on a cycle: break it at the first node that lies on one.
            for (std::size_t i = 0; i < n; ++i) {
                if (placed[i]) continue;
                const std::string cycle = cycleFrom(nodes, placed, i);
                if (cycle.empty()) continue;
                result.cycles.push_back("cycle broken: " + cycle);
                waiting[i] = 0;
                ready.insert(i);
                break;
            }
            // Not reached on a finite graph; kept so that a fault here cannot loop or crash.
            for (std::size_t i = 0; ready.empty() && i < n; ++i)
                if (!placed[i]) ready.insert(i);
        }
        const std::size_t at = *ready.begin();
        ready.erase(ready.begin());
        placed[at] = true;
        result.order.push_back(at);
        for (const std::size_t user : users[at])
            if (!placed[user] && waiting[user] > 0 && --waiting[user] == 0) ready.insert(user);
    }
    return result;
}

} // namespace qav::upgrade
