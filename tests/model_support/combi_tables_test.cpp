// Table objects (1-D, 2-D, shared cache), MAT files through matio, and the string functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <matio.h>

#include "ModelicaIO.h"
#include "ModelicaStandardTables.h"
#include "ModelicaStrings.h"
#include "modelica_combi_table_2d.h"
#include "support_test_env.h"
#include "table_test_files.h"

using support_test::Instance;
using support_test::TempFolder;

namespace {

// f(u1, u2) = u1² + u2² sampled on u1 ∈ {0, 1, 3}, u2 ∈ {0, 2, 3}: bilinear interpolation of a sum of
// squares is the sum of the two one-dimensional linear interpolations, which are computed by hand below.
const char* kMapFile = "#1\n"
                       "double map(4,4)\n"
                       "0 0 2 3\n"
                       "0 0 4 9\n"
                       "1 1 5 10\n"
                       "3 9 13 18\n";
// The same numbers as in the file text, row by row. The first row holds the u2 grid after an
// unused corner value, and the first column of the other rows holds the u1 grid.
const std::vector<double> kMapMatrix = {0, 0, 2, 3, 0, 0, 4, 9, 1, 1, 5, 10, 3, 9, 13, 18};

// One lookup with the value worked out by hand from the two one-dimensional interpolations.
struct Point {
    double u1, u2, expected;
};
const Point kMapPoints[] = {
    {1, 2, 5},           // grid point
    {2, 1, 5 + 2},       // inside: u1² over [1,3] at 2 gives 5, u2² over [0,2] at 1 gives 2
    {0.5, 2.5, 0.5 + 6.5},
    {5, 4, 17 + 14},     // beyond both ends: 1 + 8·(5−1)/2 and 4 + 5·(4−2)
    {-1, -1, -1 + -2},   // below both ends: 0 + 1·(−1) and 0 + 4·(−1)/2
};

// Returns null when the creation raises an error, and the message can then still be read from the
// instance. A handle that is not null belongs to the caller, who must close it. The matrix
// arguments are needed only when no file is named.
void* Open2D(Instance& in, const char* table, const std::string& file, const double* matrix = nullptr,
             size_t rows = 0, size_t cols = 0) {
    void* handle = nullptr;
    const bool failed = in.Fails([&] {
        handle = ModelicaStandardTables_CombiTable2D_init(table, file.c_str(), matrix, rows, cols, 1);
    });
    return failed ? nullptr : handle;
}

TEST(CombiTables, OneDimensionalFromTheMatrixInterpolatesAndExtrapolates) {
    Instance in;
    // Four rows of two columns, row by row: the first column holds the abscissas -1, 0, 1, 2 and
    // the second the ordinates.
    const double gears[] = {-1, -3.857, 0, 0, 1, 3.857, 2, 2.429};
    // Columns are counted from 1 in the matrix, and column 1 is the abscissa, so 2 selects the
    // ordinates.
    const int columns[] = {2};
    void* table = nullptr;
    ASSERT_FALSE(in.Fails([&] {
        table = ModelicaStandardTables_CombiTable1D_init("NoName", "NoName", gears, 4, 2, columns, 1, 1);
    }));
    struct Case {
        double u, expected;
    };
    // Between the grid points the value is linear: 1.5 lies halfway between 3.857 and 2.429, which
    // gives 3.143. Outside the grid the nearest segment goes on with its slope: at 3 that is 2.429
    // - 1.428 = 1.001, and at -2 it is -7.714.
    for (const Case& c : {Case{1, 3.857}, Case{1.5, 3.857 + (2.429 - 3.857) * 0.5}, Case{3, 2.429 + (2.429 - 3.857)},
                          Case{-2, -3.857 - 3.857}, Case{0.25, 3.857 * 0.25}})
        EXPECT_NEAR(ModelicaStandardTables_CombiTable1D_getValue(table, 1, c.u), c.expected, 1e-12) << c.u;
    // The second argument counts the selected columns, not those of the matrix. Only one was
    // selected, so 2 is out of range.
    EXPECT_TRUE(in.Fails([&] { ModelicaStandardTables_CombiTable1D_getValue(table, 2, 0.0); }));
    ModelicaStandardTables_CombiTable1D_close(table);
    // The matrix has two columns, so a request for the third must fail when the table is created,
    // not at the first lookup.
    const int badColumn[] = {3};
    EXPECT_TRUE(in.Fails([&] { ModelicaStandardTables_CombiTable1D_init("NoName", "NoName", gears, 4, 2, badColumn, 1, 1); }));
}

TEST(CombiTables, TwoDimensionalFromFileAndFromMatrix) {
    TempFolder folder;
    const std::string file = folder.Write("map.txt", kMapFile);
    Instance in;
    void* fromFile = Open2D(in, "map", file);
    // With "NoName" for both the table and the file, the values come from the matrix passed along.
    // Both tables therefore hold the same numbers and must agree at every point.
    void* fromMatrix = Open2D(in, "NoName", "NoName", kMapMatrix.data(), 4, 4);
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromMatrix, nullptr);
    // A read that is not forced, on a table already loaded, reports success with 1.
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_read(fromFile, 0, 1), 1.0);
    for (const Point& p : kMapPoints) {
        EXPECT_NEAR(ModelicaStandardTables_CombiTable2D_getValue(fromFile, p.u1, p.u2), p.expected, 1e-12);
        EXPECT_NEAR(ModelicaStandardTables_CombiTable2D_getValue(fromMatrix, p.u1, p.u2), p.expected, 1e-12);
    }
    ModelicaStandardTables_CombiTable2D_close(fromFile);
    ModelicaStandardTables_CombiTable2D_close(fromMatrix);
    // One u1 grid point: the table is constant in u1 and linear in u2.
    const double row[] = {0, 10, 20, 5, 1, 3};
    void* single = Open2D(in, "NoName", "NoName", row, 2, 3);
    ASSERT_NE(single, nullptr);
    // 15 lies halfway between the u2 grid points 10 and 20, so the value is (1 + 3) / 2 = 2,
    // however far u1 is from its single grid point.
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_getValue(single, -100, 15), 2.0);
    // Beyond the last u2 point the slope goes on: 3 + (30 - 20) * (3 - 1) / (20 - 10) = 5.
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_getValue(single, 100, 30), 5.0);
    ModelicaStandardTables_CombiTable2D_close(single);
    // A null handle yields 0 instead of being dereferenced.
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_read(nullptr, 0, 0), 0.0);
}

TEST(CombiTables, NamesMissingFilesAndBadGridsRaiseErrorsIntoTheRing) {
    TempFolder folder;
    const std::string file = folder.Write("map.txt", kMapFile);
    // The u1 grid falls from 5 to 4 in the third row of the matrix. Rows are counted with the u2
    // grid as row 1, which is why the expected message names row 3.
    const std::string unsorted = folder.Write("bad.txt", "#1\ndouble map(3,3)\n0 1 2\n5 1 1\n4 1 1\n");
    // The expected text is searched for inside the message, so a case may give only its beginning
    // or its end.
    struct Case {
        const char* name;
        const char* table;
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"missing file", "map", folder.path + "/none.txt",
         "Error: Not possible to open file \"" + folder.path + "/none.txt\": No such file or directory\n"},
        {"missing matrix", "other", file, "Error: Table matrix \"other\" not found on file \"" + file + "\".\n"},
        {"table name without file", "map", "NoName", "Error: No file is given for table \"map\""},
        {"file without table name", "NoName", file, "Error: No table name is given for the table on file \""},
        {"grid not increasing", "map", unsorted, "are not strictly increasing (row 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance for each case makes sure that the newest message and the error flag come
        // from this case and not from an earlier one.
        Instance in;
        EXPECT_EQ(Open2D(in, c.table, c.file), nullptr);
        EXPECT_NE(in.NewestMessage().find(c.expected), std::string::npos) << in.NewestMessage();
        EXPECT_EQ(in.record->errorFlag, 1);
    }
}

TEST(CombiTables, SharedCacheReusesALoadedTableAndReleasesItWithTheLastObject) {
    TempFolder folder;
    const std::string file = folder.Write("map.txt", kMapFile);
    Instance in;
    void* first = Open2D(in, "map", file);
    ASSERT_NE(first, nullptr);
    std::remove(file.c_str());
    // The file is gone: a second object of the same file and matrix can only come from the cache.
    void* second = Open2D(in, "map", file);
    ASSERT_NE(second, nullptr) << in.NewestMessage();
    EXPECT_NEAR(ModelicaStandardTables_CombiTable2D_getValue(second, 2, 1), 7, 1e-12);
    // The object that loaded the file goes first while the second is still open. The third can
    // then still be served from the cache, so the entry must depend on the number of users and not
    // on its creator.
    ModelicaStandardTables_CombiTable2D_close(first);
    void* third = Open2D(in, "map", file);
    ASSERT_NE(third, nullptr);
    ModelicaStandardTables_CombiTable2D_close(second);
    ModelicaStandardTables_CombiTable2D_close(third);
    // Released with the last object: the next object must read the (missing) file again.
    EXPECT_EQ(Open2D(in, "map", file), nullptr);
    EXPECT_NE(in.NewestMessage().find("Not possible to open file"), std::string::npos);
    // The failed read left the lock free: a new file is read at once.
    const std::string again = folder.Write("map2.txt", kMapFile);
    void* fourth = Open2D(in, "map", again);
    ASSERT_NE(fourth, nullptr);
    ModelicaStandardTables_CombiTable2D_close(fourth);
}

TEST(CombiTables, ForcedReadTakesTheNewFileWhileOtherObjectsKeepTheirMatrix) {
    TempFolder folder;
    // A 2x2 matrix has one grid point in each direction, so the table is constant: 1 everywhere
    // here, and 2 after the file is rewritten.
    const std::string file = folder.Write("map.txt", "#1\ndouble map(2,2)\n0 0\n0 1\n");
    Instance in;
    void* a = Open2D(in, "map", file);
    // Created from the same file and matrix name, this object shares the cached table with the
    // first one.
    void* b = Open2D(in, "map", file);
    ASSERT_TRUE(a && b);
    folder.Write("map.txt", "#1\ndouble map(2,2)\n0 0\n0 2\n");
    // The second argument forces the file to be read again, although the table is already loaded.
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_read(a, 1, 0), 1.0);
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_getValue(a, 0, 0), 2.0);
    // The forced read must give the first object a new matrix. Overwriting the shared one would
    // turn this value into 2 as well.
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_getValue(b, 0, 0), 1.0);
    ModelicaStandardTables_CombiTable2D_close(a);
    ModelicaStandardTables_CombiTable2D_close(b);
}

// Comparing doubles directly treats 0.0 and -0.0 as equal and a NaN as unequal to itself.
// Comparing their bits tells the zeros apart and lets identical NaNs match.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// Lookups that share one grid search give, bit for bit, what each table's own lookup gives: in tables with the
// same grids (shared), with other grids, with -0 in place of 0 in a grid, and after a re-read changed the grids.
TEST(CombiTables, LookupsSharingAGridSearchGiveEachTablesOwnValue) {
    TempFolder folder;
    const std::string file = folder.Write("map.txt", kMapFile);
    Instance in;
    std::vector<double> otherValues = kMapMatrix, otherGrid = kMapMatrix, negativeZero = kMapMatrix;
    // These are the nine inner values of the 4x4 matrix. Row 0 and column 0 stay as they are, so
    // this table has the grids of the file but different values: index 15 goes from 18 to 53.
    for (size_t k : {5u, 6u, 7u, 9u, 10u, 11u, 13u, 14u, 15u}) otherValues[k] = 3.0 * kMapMatrix[k] - 1.0;
    otherGrid[8] = 1.5;    // u1 grid 0, 1.5, 3
    negativeZero[1] = -0.0; // u2 grid -0, 2, 3
    void* tables[] = {Open2D(in, "map", file), Open2D(in, "NoName", "NoName", otherValues.data(), 4, 4),
                      Open2D(in, "NoName", "NoName", otherGrid.data(), 4, 4),
                      Open2D(in, "NoName", "NoName", negativeZero.data(), 4, 4)};
    for (void* table : tables) ASSERT_NE(table, nullptr);
    // One search object serves all tables, so each lookup starts from what the lookup in the
    // previous table left behind.
    modelica_tables::GridSearch2D search;
    // Each point in every table in turn, twice, through one search.
    const auto check = [&search, &tables] {
        // Besides its own u2, each point is tried with -0.0 and with NaN. The second round repeats
        // the lookups when the search has already been through all the tables with the same
        // arguments.
        for (const Point& p : kMapPoints)
            for (double u2 : {p.u2, -0.0, std::nan("")})
                for (int round = 0; round < 2; ++round)
                    for (void* table : tables) {
                        // The ordinary lookup does not receive the search object, so it serves as
                        // the reference for the shared one.
                        const double own = ModelicaStandardTables_CombiTable2D_getValue(table, p.u1, u2);
                        EXPECT_EQ(Bits(modelica_tables::CombiTable2DValueSearched(table, p.u1, u2, search)), Bits(own))
                            << p.u1 << ", " << u2;
                    }
    };
    check();
    for (const Point& p : kMapPoints)
        EXPECT_NEAR(modelica_tables::CombiTable2DValueSearched(tables[0], p.u1, p.u2, search), p.expected, 1e-12);
    // Returns the mark of the grids that the search used last, after a lookup at one fixed point.
    // Equal marks mean that two tables can share a grid search.
    const auto searched = [&search](void* table) {
        modelica_tables::CombiTable2DValueSearched(table, 2.0, 1.0, search);
        return search.grids;
    };
    // One table comes from a file and the other from a matrix, so it is the content of the grids
    // that decides about sharing, not their source.
    EXPECT_EQ(searched(tables[0]), searched(tables[1]));
    EXPECT_NE(searched(tables[0]), searched(tables[2]));
    // -0 and 0 are equal as numbers, yet grids that differ only in this count as different.
    EXPECT_NE(searched(tables[0]), searched(tables[3]));
    // The file's grids change under the first table: its next lookup searches its new grids.
    folder.Write("map.txt", "#1\ndouble map(3,3)\n0 0 10\n0 1 2\n4 5 6\n");
    // The mark has to be taken before the forced read, since that read replaces the grids it
    // stands for.
    const uint64_t before = searched(tables[0]);
    EXPECT_EQ(ModelicaStandardTables_CombiTable2D_read(tables[0], 1, 0), 1.0);
    EXPECT_NE(searched(tables[0]), before);
    // The first table now has smaller grids of its own, so the hand-computed values no longer
    // apply to it. This check still works because it compares each table with its own lookup.
    check();
    for (void* table : tables) ModelicaStandardTables_CombiTable2D_close(table);
}

// Column-major data of the map matrix for matio.
std::vector<double> ColumnMajor(const std::vector<double>& rowMajor, size_t rows, size_t cols) {
    // Element (i, j) moves from i * cols + j to j * rows + i. In the 4x4 map, the 13 in row 3,
    // column 2 moves from index 14 to index 11.
    std::vector<double> out(rows * cols);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) out[j * rows + i] = rowMajor[i * cols + j];
    return out;
}

// The ASSERT macros of GoogleTest need a function that returns void. A failed one leaves only this
// helper, and the calling test goes on.
void WriteMat(const std::string& file, mat_ft version, matio_compression compression) {
    mat_t* mat = Mat_CreateVer(file.c_str(), nullptr, version);
    ASSERT_NE(mat, nullptr);
    std::vector<double> data = ColumnMajor(kMapMatrix, 4, 4);
    size_t dims[2] = {4, 4};
    // With 0 as the last argument matio makes its own copy of the data. Mat_VarFree releases that
    // copy, and the vector keeps its own buffer.
    matvar_t* var = Mat_VarCreate("map", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, data.data(), 0);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(Mat_VarWrite(mat, var, compression), 0);
    Mat_VarFree(var);
    // The file must be closed before the caller opens it for reading, so that everything written
    // has reached it.
    Mat_Close(mat);
}

TEST(CombiTables, MatFilesOfVersions4To7AreReadAnd73IsRefused) {
    TempFolder folder;
    struct Version {
        const char* name;
        mat_ft version;
        matio_compression compression;
    };
    // Versions 6 and 7 use the same matio format constant and differ here only in the compression.
    // The upper-case extension of the last name checks that a MAT file is recognised in either
    // spelling.
    for (const Version& v : {Version{"v4.mat", MAT_FT_MAT4, MAT_COMPRESSION_NONE},
                             Version{"v6.mat", MAT_FT_MAT5, MAT_COMPRESSION_NONE},
                             Version{"v7.MAT", MAT_FT_MAT5, MAT_COMPRESSION_ZLIB}}) {
        SCOPED_TRACE(v.name);
        const std::string file = folder.path + "/" + v.name;
        WriteMat(file, v.version, v.compression);
        Instance in;
        size_t rows = 0, cols = 0;
        std::vector<double> values;
        // The function returns a buffer that the caller has to release with free, so the values
        // are copied out first. The row and column counts are set by the same call and give the
        // length of the copy.
        ASSERT_FALSE(in.Fails([&] {
            double* m = ModelicaIO_readRealTable(file.c_str(), "map", &rows, &cols, 0);
            values.assign(m, m + rows * cols);
            std::free(m);
        })) << in.NewestMessage();
        // WriteMat stored the matrix column by column. Equality with the row-major original shows
        // that the reader swaps the order back.
        EXPECT_EQ(values, kMapMatrix); // row-major again
        void* table = Open2D(in, "map", file);
        ASSERT_NE(table, nullptr);
        for (const Point& p : kMapPoints)
            EXPECT_NEAR(ModelicaStandardTables_CombiTable2D_getValue(table, p.u1, p.u2), p.expected, 1e-12);
        ModelicaStandardTables_CombiTable2D_close(table);
        // The file exists and can be read, so the failure must name the missing matrix and not the
        // file.
        EXPECT_EQ(Open2D(in, "absent", file), nullptr);
        EXPECT_NE(in.NewestMessage().find("Table matrix \"absent\" not found on file"), std::string::npos);
    }
    const std::string v73 = folder.path + "/v73.mat";
    // Version 7.3 files are HDF5 files, so matio needs HDF5 support to write this one. Without it
    // the assertion inside WriteMat fails.
    WriteMat(v73, MAT_FT_MAT73, MAT_COMPRESSION_NONE);
    Instance in;
    EXPECT_EQ(Open2D(in, "map", v73), nullptr);
    EXPECT_NE(in.NewestMessage().find("MAT files of version 7.3 are not supported"), std::string::npos)
        << in.NewestMessage();
}

TEST(ModelicaStrings, LengthSubstringCompareSkipWhiteSpace) {
    Instance in;
    EXPECT_EQ(ModelicaStrings_length("lossTorque1.txt"), 15);
    std::string sub;
    // Positions start at 1 and both ends are included, so 11 to 12 yields two characters. The
    // result is copied into a std::string inside the guarded call.
    ASSERT_FALSE(in.Fails([&] { sub = ModelicaStrings_substring("lossTorque12.txt", 11, 12); }));
    EXPECT_EQ(sub, "12");
    struct Compare {
        const char *a, *b;
        int caseSensitive, expected;
    };
    // The result is 1 for less, 2 for equal and 3 for greater. With case taken into account "abc"
    // is greater than "ABC", because lower-case letters have the higher codes. A longer text is
    // greater than its own beginning.
    for (const Compare& c : {Compare{"abc", "ABC", 0, 2}, Compare{"abc", "ABC", 1, 3}, Compare{"a", "b", 1, 1},
                             Compare{"ab", "a", 1, 3}, Compare{"", "", 1, 2}, Compare{"A", "b", 0, 1}})
        EXPECT_EQ(ModelicaStrings_compare(c.a, c.b, c.caseSensitive), c.expected) << c.a << " " << c.b;
    // Returns the position, counted from 1, of the first character that is not white space. If
    // there is none, the result is one past the end: 4 for three blanks, 1 for an empty text.
    EXPECT_EQ(ModelicaStrings_skipWhiteSpace("  x", 1), 3);
    EXPECT_EQ(ModelicaStrings_skipWhiteSpace("   ", 1), 4);
    EXPECT_EQ(ModelicaStrings_skipWhiteSpace("", 1), 1);
    struct Range {
        int first, last;
    };
    // Each range breaks a rule for a text of length 5: the end lies before the start, the start is
    // below 1, or the end is past 5. Even {1, 0} is refused and does not give an empty text.
    for (const Range& r : {Range{1, 0}, Range{0, 2}, Range{5, 6}, Range{3, 2}}) {
        EXPECT_TRUE(in.Fails([&] { ModelicaStrings_substring("abcde", r.first, r.last); }));
        EXPECT_NE(in.NewestMessage().find("is not valid for a string of length 5"), std::string::npos);
    }
    // The text has two characters, so one past its end is position 3, and a start at 4 is refused.
    EXPECT_TRUE(in.Fails([&] { ModelicaStrings_skipWhiteSpace("ab", 4); }));
}

} // namespace
