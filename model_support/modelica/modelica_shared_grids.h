// Grid pairs of two-dimensional tables, shared by every table object whose grids are bit-identical, so that
// lookups at one point in several such tables can search the grids once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace modelica_tables {

struct GridPair {
    std::vector<double> grid1; // u1 grid
    std::vector<double> grid2; // u2 grid
    uint64_t id;               // never reused while the process runs; never 0
};

// The pair holding exactly these grids (bit for bit): the one already in use by another object, or a new one.
std::shared_ptr<const GridPair> ShareGrids(std::vector<double> grid1, std::vector<double> grid2);
// Gives up an object's hold on its pair; the register forgets the pairs no object holds any more.
void GiveUpGrids(std::shared_ptr<const GridPair>& grids);

} // namespace modelica_tables
