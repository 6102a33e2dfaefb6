// Calvorin's default table data: the 46 generated files read as a user's files are read, checked for the
// properties the model relies on (names, layout, coverage, signs and zeros, viscosity order, magnitudes), all
// 230 matrices built and evaluated through the table layer, and the generator's output being the same on
// every run.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_functions.h"
#include "calvorin_model_instance.h"
#include "loss_map_reference.h"
#include "vek_text_format.h"

namespace calvorin_test {
namespace {

// The kind picks the rules a matrix is held to: its case in the sign and magnitude switches,
// whether its u1 grid must reach past both ends, and the growth limit that applies to the pump map
// alone.
enum class Kind { Drag, TorqueLoss, SpeedLoss, Pump };

// Files that share a matrix base name and an operating range. The matrices in a file are named by
// the base name plus 1 to 5, such as lossTorque1 to lossTorque5.
struct Family {
    Kind kind;
    const char* matrix;
    std::vector<std::string> files;
    double u1Low, u1High, u2Low, u2High; // operating range the grid must cover
};

// Both ends are included: Numbered("lossClutchDrag", 0, 2) gives the three names
// lossClutchDrag0.txt to lossClutchDrag2.txt. If last is below first the list is empty.
std::vector<std::string> Numbered(const std::string& prefix, int first, int last) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) names.push_back(prefix + std::to_string(n) + ".txt");
    return names;
}

// Built once, on the first call, and shared by the tests. The lists hold 3 + 21 + 21 + 1 = 46
// files, and at five matrices a file that makes 230; the totals expected further down must change
// along with these lists.
const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {Kind::Drag, "lossClutchDrag", Numbered("lossClutchDrag", 0, 2), -8000, 8000, -8000, 8000},
        {Kind::TorqueLoss, "lossTorque", Numbered("lossTorque", 1, 21), 0, 8000, 0, 600},
        {Kind::SpeedLoss, "lossRevolution", Numbered("lossRevolution", 1, 21), 0, 8000, 0, 2000},
        {Kind::Pump, "lossQuorrel", Numbered("lossQuorrel", 1, 1), -7000, 7000, 0, 2000},
    };
    return families;
}

std::string ResourcePath(const std::string& file) { return std::string(CALVORIN_RESOURCES_DIR) + "/" + file; }

// Calls check(family, file, k, matrix) for every matrix of every file, k = 1 .. 5.
void ForEachMatrix(const std::function<void(const Family&, const std::string&, int, const Matrix&)>& check) {
    for (const Family& f : Families())
        for (const std::string& name : f.files) {
            // The file is read once for its five matrices and lives until the next name, so check
            // must not keep the reference to the matrix it is given.
            const TableFile file = ReadTableFile(ResourcePath(name));
            for (int k = 1; k <= 5; ++k) {
                const auto it = file.matrices.find(f.matrix + std::to_string(k));
                if (it == file.matrices.end()) {
                    // A missing matrix is reported without ending the loop, so the remaining
                    // matrices still get their checks.
                    ADD_FAILURE() << name << " lacks " << f.matrix << k;
                    continue;
                }
                check(f, name, k, it->second);
            }
        }
}

// Searches for the first neighbouring pair that does not rise: {0, 50, 50} stops at the two 50s
// and gives false. Written as !(b > a), the test also rejects a NaN. A grid of fewer than two
// points passes, which is why the sizes are checked separately.
bool StrictlyIncreasing(const std::vector<double>& grid) {
    return std::adjacent_find(grid.begin(), grid.end(), [](double a, double b) { return !(b > a); }) == grid.end();
}

TEST(CalvorinTableData, FilesHoldTheNamedMatricesInTheTableLayout) {
    for (const Family& f : Families())
        for (const std::string& name : f.files) {
            const TableFile file = ReadTableFile(ResourcePath(name));
            EXPECT_EQ(file.firstLine, "#1") << name;
            EXPECT_NE(file.comments.find("stand-in for measured data"), std::string::npos) << name;
            EXPECT_NE(file.comments.find("calvorin_table_data"), std::string::npos) << name;
            std::vector<std::string> expected;
            for (int k = 1; k <= 5; ++k) expected.push_back(f.matrix + std::to_string(k));
            // Comparing the whole list makes a missing, an additional or a reordered matrix name
            // fail.
            EXPECT_EQ(file.names, expected) << name;
        }
    ForEachMatrix([](const Family&, const std::string& file, int k, const Matrix& m) {
        EXPECT_EQ(m.corner, 0.0) << file << " " << k;
        EXPECT_GE(m.u1.size(), 2u);
        EXPECT_GE(m.u2.size(), 2u);
        EXPECT_TRUE(StrictlyIncreasing(m.u1)) << file << " " << k;
        EXPECT_TRUE(StrictlyIncreasing(m.u2)) << file << " " << k;
        // The other tests index a row by positions of u2, so a shorter row would be read past its
        // end.
        for (const auto& row : m.v) EXPECT_EQ(row.size(), m.u2.size()) << file << " " << k;
    });
}

// Beyond the operating range a grid has at most one more point, one unit further, with the same values.
void ExpectFlatExtension(const Matrix& m, bool firstAxis, double low, double high, const std::string& where) {
    const std::vector<double>& grid = firstAxis ? m.u1 : m.u2;
    // Swaps the indices for the second axis, so that the same loop compares whole rows or whole
    // columns.
    auto value = [&](size_t i, size_t other) { return firstAxis ? m.v[i][other] : m.v[other][i]; };
    const size_t others = firstAxis ? m.u2.size() : m.u1.size();
    // A failed ASSERT leaves this function alone; the caller goes on with the other axis and the
    // next matrix.
    ASSERT_LE(grid.front(), low) << where;
    ASSERT_GE(grid.back(), high) << where;
    const size_t first = 0, last = grid.size() - 1;
    // For each end, the outermost point, its neighbour and the limit of the range. With a range of
    // -8000 to 8000, a grid that starts -8001, -8000 has outer = 0, inner = 1 and edge = -8000.
    const struct {
        size_t outer, inner;
        double edge;
    } ends[] = {{first, first + 1, low}, {last, last - 1, high}};
    for (const auto& end : ends) {
        // A grid that ends exactly on the limit has no extension to compare.
        if (grid[end.outer] == end.edge) continue;
        EXPECT_EQ(std::fabs(grid[end.outer] - end.edge), 1.0) << where;
        EXPECT_EQ(grid[end.inner], end.edge) << where;
        // Equal values at the last two points make the slope along this axis zero at the end of
        // the grid.
        for (size_t o = 0; o < others; ++o) EXPECT_EQ(value(end.outer, o), value(end.inner, o)) << where;
    }
}

TEST(CalvorinTableData, GridsCoverTheOperatingRangeWithAFlatExtension) {
    ForEachMatrix([](const Family& f, const std::string& file, int k, const Matrix& m) {
        const std::string where = file + " " + std::to_string(k);
        ExpectFlatExtension(m, true, f.u1Low, f.u1High, where);
        ExpectFlatExtension(m, false, f.u2Low, f.u2High, where);
        // The drag and pump ranges run from negative to positive u1, so both ends must be
        // extended. The two loss families start at 0, where the grid may simply begin.
        if (f.kind != Kind::TorqueLoss && f.kind != Kind::SpeedLoss) {
            // Both signed axes reach their extension on both sides.
            EXPECT_EQ(m.u1.front(), f.u1Low - 1) << where;
            EXPECT_EQ(m.u1.back(), f.u1High + 1) << where;
        }
        // The upper end of u2 must be extended in all four families, for example to 601 for
        // lossTorque and 2001 for lossQuorrel.
        EXPECT_EQ(m.u2.back(), f.u2High + 1) << where;
    });
}

TEST(CalvorinTableData, SignsZerosAndMonotonicity) {
    ForEachMatrix([](const Family& f, const std::string& file, int k, const Matrix& m) {
        const std::string where = file + " " + std::to_string(k);
        for (size_t i = 0; i < m.u1.size(); ++i)
            for (size_t j = 0; j < m.u2.size(); ++j) {
                const double value = m.v[i][j], u1 = m.u1[i], u2 = m.u2[j];
                // Positions of the mirrored points -u1 and -u2. A position not below the grid's
                // size means that the grid has no such point.
                const size_t mi = m.Find1(-u1), mj = m.Find2(-u2);
                switch (f.kind) {
                case Kind::Drag:
                    EXPECT_GE(value, 0.0) << where;
                    if (u2 == 0) { EXPECT_EQ(value, 0.0) << where; }
                    if (mi < m.u1.size()) { EXPECT_EQ(m.v[mi][j], value) << where << " even in u1"; }
                    if (mj < m.u2.size()) { EXPECT_EQ(m.v[i][mj], value) << where << " even in u2"; }
                    // Growth is checked on the positive half; towards negative u2 the values rise
                    // the other way, which the evenness check covers.
                    if (j > 0 && u2 > 0) { EXPECT_GE(value, m.v[i][j - 1]) << where << " grows with |u2|"; }
                    // Strict growth ends at 8000, because the extension point 8001 repeats the
                    // value at 8000. Reading column j - 1 relies on the drag grid starting below
                    // zero, which the coverage test checks.
                    if (u2 > 0 && u2 < 8001) { EXPECT_GT(value, m.v[i][j - 1]) << where; }
                    break;
                case Kind::TorqueLoss:
                case Kind::SpeedLoss:
                    EXPECT_GE(value, 0.0) << where;
                    if (u1 == 0) { EXPECT_EQ(value, 0.0) << where << " no loss at standstill"; }
                    // Equal neighbours are allowed, as the flat extension needs them.
                    if (i > 0) { EXPECT_GE(value, m.v[i - 1][j]) << where << " grows with u1"; }
                    if (j > 0) { EXPECT_GE(value, m.v[i][j - 1]) << where << " grows with u2"; }
                    break;
                case Kind::Pump:
                    // Unlike for the drag maps, a missing mirror point is a failure here, and the
                    // ASSERT stops the checks of this matrix before mi is used as an index.
                    ASSERT_LT(mi, m.u1.size()) << where;
                    EXPECT_EQ(m.v[mi][j], -value) << where << " odd in u1";
                    if (u1 == 0) { EXPECT_EQ(value, 0.0) << where; }
                    if (u1 > 0) { EXPECT_GT(value, 0.0) << where << " opposes the rotation"; }
                    // The positive half is enough: with the map odd in u1, the negative half
                    // follows from it.
                    if (u1 > 0 && i > 0) { EXPECT_GE(value, m.v[i - 1][j]) << where << " grows with |u1|"; }
                    if (u1 > 0 && j > 0) { EXPECT_GE(value, m.v[i][j - 1]) << where << " grows with u2"; }
                    break;
                }
            }
    });
}

TEST(CalvorinTableData, MagnitudesArePlausible) {
    ForEachMatrix([](const Family& f, const std::string& file, int k, const Matrix& m) {
        const std::string where = file + " " + std::to_string(k);
        for (size_t i = 0; i < m.u1.size(); ++i)
            for (size_t j = 0; j < m.u2.size(); ++j) {
                // The pump map is negative for negative u1, so magnitudes are compared, and its
                // limits hold in both directions of rotation.
                const double value = std::fabs(m.v[i][j]), u1 = std::fabs(m.u1[i]), u2 = m.u2[j];
                switch (f.kind) {
                case Kind::Drag: EXPECT_LE(value, 6.0) << where; break;
                case Kind::TorqueLoss:
                    // Leaves out the division by zero at u2 = 0 and the low speeds, since the loss
                    // has to vanish at u1 = 0. At u2 = 200 the loss must lie between 1 and 7.
                    if (u2 > 0 && u1 >= 50) {
                        EXPECT_GE(value / u2, 0.005) << where;
                        EXPECT_LE(value / u2, 0.035) << where;
                    }
                    break;
                case Kind::SpeedLoss: EXPECT_LE(value, 10.0) << where; break;
                case Kind::Pump:
                    EXPECT_LE(value, 10.0) << where;
                    if (u1 >= 1) { EXPECT_GE(value, 0.2) << where << " full value from 1 rpm"; }
                    break;
                }
            }
    });
}

// Within a file, matrix k + 1 (the next viscosity point) is at least matrix k everywhere in magnitude and
// differs at an interior point; the pump map's first two matrices keep the sign when extrapolated below the
// grid, down to viscosity 0.
TEST(CalvorinTableData, MatricesGrowWithTheViscosity) {
    for (const Family& f : Families())
        for (const std::string& name : f.files) {
            const TableFile file = ReadTableFile(ResourcePath(name));
            for (int k = 1; k < 5; ++k) {
                const Matrix& lower = file.matrices.at(f.matrix + std::to_string(k));
                const Matrix& upper = file.matrices.at(f.matrix + std::to_string(k + 1));
                // With equal grids, the same indices mean the same operating point in both
                // matrices. A mismatch ends the whole test.
                ASSERT_EQ(lower.u1, upper.u1);
                ASSERT_EQ(lower.u2, upper.u2);
                bool differs = false;
                for (size_t i = 0; i < lower.u1.size(); ++i)
                    for (size_t j = 0; j < lower.u2.size(); ++j) {
                        const double a = std::fabs(lower.v[i][j]), b = std::fabs(upper.v[i][j]);
                        EXPECT_GE(b, a) << name << " " << k;
                        // Limits the step from matrix 1 to matrix 2, so that continuing it
                        // downwards does not carry the value through zero. For a = 3, b may be at
                        // most 5.1999; where a is 0, b must be 0 too.
                        if (k == 1 && f.kind == Kind::Pump) { EXPECT_LE(b, 1.7333 * a) << name; }
                        // A difference at the border of the grid does not count; one differing
                        // point inside is enough. Writing i + 1 < size avoids an unsigned
                        // subtraction.
                        const bool interior = i > 0 && i + 1 < lower.u1.size() && j > 0 && j + 1 < lower.u2.size();
                        differs = differs || (interior && b != a);
                    }
                EXPECT_TRUE(differs) << name << " " << k;
            }
        }
}

TEST(CalvorinTableData, GeneratorWritesTheSameBytesAgain) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // creates.
    char folder[] = "/tmp/calvorin-tables-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string command = std::string(CALVORIN_TABLE_GENERATOR) + " " + folder;
    ASSERT_EQ(system(command.c_str()), 0);
    size_t files = 0;
    for (const Family& f : Families())
        for (const std::string& name : f.files) {
            // Opened as binary so that the bytes are compared without any line-end conversion.
            std::ifstream a(ResourcePath(name), std::ios::binary), b(std::string(folder) + "/" + name, std::ios::binary);
            std::stringstream first, second;
            first << a.rdbuf();
            second << b.rdbuf();
            // A file that cannot be opened reads as empty, and two empty texts would compare
            // equal.
            EXPECT_FALSE(first.str().empty()) << name;
            EXPECT_EQ(first.str(), second.str()) << name;
            // Removes the compared file so that the folder is empty at the end; rmdir fails on a
            // folder that still holds something, which reveals additional output.
            unlink((std::string(folder) + "/" + name).c_str());
            ++files;
        }
    EXPECT_EQ(files, 46u);
    EXPECT_EQ(rmdir(folder), 0) << "the generator wrote files beyond the 46";
}

// Every one of the 230 matrices is built by file and matrix name as the model builds it, reads back the values
// of its file at the grid points, and differs from every other matrix at the probe points.
TEST(CalvorinTableData, AllMatricesBuildThroughTheTableLayer) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    // Pairs of u1 and u2 whose four values serve as a matrix's fingerprint. The last pair lies
    // outside the lossTorque grids, whose u2 ends at 601, so the table layer has to answer beyond
    // the grid there.
    const std::vector<std::pair<double, double>> probes = {{1000, 300}, {3000, 100}, {500, 50}, {6000, 1000}};
    std::map<std::vector<double>, std::string> seen;
    size_t built = 0;
    for (const Family& f : Families())
        for (const std::string& name : f.files) {
            const TableFile file = ReadTableFile(ResourcePath(name));
            for (int k = 1; k <= 5; ++k) {
                const std::string matrix = f.matrix + std::to_string(k);
                const Matrix& expected = file.matrices.at(matrix);
                std::vector<double> probeValues, gridValues;
                double read = 0.0;
                ASSERT_EQ(m.Run([&](ModelContext* sd) {
                    int32_t noDims[2] = {0, 0};
                    // An empty 0 by 0 array without data: the table's values have to come from the
                    // file.
                    ArrayDescriptor none = {2, noDims, nullptr, nullptr, nullptr, VEK_ARRAY_REAL};
                    const char* path = ResolveResourcePath(sd, ("fmu://resources/" + name).c_str());
                    void* table = calvorin::combiTable2DConstructor(sd, matrix.c_str(), path, &none, 1);
                    read = calvorin::combiTable2DRead(sd, table, 1, 0);
                    for (const auto& [u1, u2] : probes) probeValues.push_back(calvorin::combiTable2DValue(sd, table, u1, u2));
                    // u1 runs outside and u2 inside, the row-by-row order in which fileValues is
                    // put together below.
                    for (double u1 : expected.u1)
                        for (double u2 : expected.u2) gridValues.push_back(calvorin::combiTable2DValue(sd, table, u1, u2));
                    // Releases the table within the same run that built it, before the next matrix
                    // is built.
                    calvorin::combiTable2DDestructor(sd, table);
                }), 0) << name << " " << matrix << (Reported().empty() ? "" : ": " + Reported().back());
                EXPECT_EQ(read, 1.0);
                std::vector<double> fileValues;
                for (const auto& row : expected.v) fileValues.insert(fileValues.end(), row.begin(), row.end());
                // Compared without a tolerance: at a grid point the table must return the file's
                // value exactly.
                EXPECT_EQ(gridValues, fileValues) << name << " " << matrix;
                // emplace leaves an existing key alone and returns its entry, so a repeated
                // fingerprint can be reported with the name of the matrix that had it first.
                const auto [it, unique] = seen.emplace(probeValues, name + " " + matrix);
                EXPECT_TRUE(unique) << name << " " << matrix << " equals " << it->second;
                ++built;
            }
        }
    EXPECT_EQ(built, 230u);
}

} // namespace
} // namespace calvorin_test
