// Writes a user table file in which the losses acting on the two clutch shafts hold 0, so that Ruvesk built
// with it lets the synchronizers alone move those shafts: the gear losses of the eight gear subsystems, the
// clutch stirring, the stirring of the four lower gears and the drag and load maps of both angular
// bearings (whose load part alone would hold a shaft at rest in its direction band, a stiff state). The
// needle bearings keep their small drag.
//   ruvesk_lossless_tables <output table file>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "stand_in_tables.h"
#include "table_layout.h"
#include "table_text.h"

namespace {

using namespace ruvesk_catalogue;

bool isShaftLoss(int table) {
    constexpr int kAngularBearingsAndLowerStirring[] = {4, 5, 6, 7, 85, 89, 95, 101};
    const TableKind kind = tableLayout(table).kind;
    return kind == TableKind::GearLossShort || kind == TableKind::ClutchStirring ||
           std::ranges::find(kAngularBearingsAndLowerStirring, table) != std::end(kAngularBearingsAndLowerStirring);
}

// The table's axes with 0 in every other place (these are all two-input tables).
TableContent zeroed(int table) {
    TableContent t = standInTable(table);
    for (int r = 1; r < t.rows; ++r)
        for (int c = 1; c < t.columns; ++c) t.values[static_cast<std::size_t>(r) * t.columns + c] = 0.0;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ruvesk_lossless_tables <output table file>\n");
        return 2;
    }
    std::string text = "#1\n";
    for (int table = 1; table <= kTableCount; ++table) {
        if (!isShaftLoss(table)) continue;
        text += '\n';
        appendTableText(text, table, zeroed(table));
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "ruvesk_lossless_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
