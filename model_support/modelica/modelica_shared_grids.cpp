// Process-wide register of the grid pairs in use, keyed by the grids' bit patterns (so that 0 and -0, which
// give different results in edge cases, stay apart). It is consulted only when a table object takes its
// grids, never during lookups. It is part of the shared tables and kept under their lock.
#include "modelica_shared_grids.h"

#include "modelica_shared_tables.h"
#include "never_destroyed.h"

#include <bit>
#include <map>
#include <mutex>

namespace modelica_tables {

namespace {

using GridKey = std::vector<uint64_t>;

// Empty again once the last object that holds a pair has given it up (ForgetUnusedGrids).
std::map<GridKey, std::weak_ptr<const GridPair>>& Register() {
    static NeverDestroyed<std::map<GridKey, std::weak_ptr<const GridPair>>> pairs;
    return pairs.get();
}

void ForgetExpired(std::map<GridKey, std::weak_ptr<const GridPair>>& pairs) {
    std::erase_if(pairs, [](const auto& entry) { return entry.second.expired(); });
}

GridKey KeyOf(const std::vector<double>& grid1, const std::vector<double>& grid2) {
    GridKey key;
    key.reserve(grid1.size() + grid2.size() + 1);
    key.push_back(grid1.size()); // where the first grid ends
    for (double g : grid1) key.push_back(std::bit_cast<uint64_t>(g));
    for (double g : grid2) key.push_back(std::bit_cast<uint64_t>(g));
    return key;
}

uint64_t NextId() {
    static uint64_t last = 0; // under the shared tables' lock
    return ++last;
}

} // namespace

std::shared_ptr<const GridPair> ShareGrids(std::vector<double> grid1, std::vector<double> grid2) {
    GridKey key = KeyOf(grid1, grid2);
    std::lock_guard guard(SharedTablesLock());
    auto& pairs = Register();
    ForgetExpired(pairs);
    auto found = pairs.find(key);
    if (found != pairs.end())
        if (std::shared_ptr<const GridPair> shared = found->second.lock()) return shared;
    auto pair = std::make_shared<const GridPair>(GridPair{std::move(grid1), std::move(grid2), NextId()});
    pairs[std::move(key)] = pair;
    return pair;
}

void GiveUpGrids(std::shared_ptr<const GridPair>& grids) {
    if (!grids) return;
    std::lock_guard guard(SharedTablesLock());
    grids.reset();
    ForgetExpired(Register());
}

} // namespace modelica_tables
