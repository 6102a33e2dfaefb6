// Two-dimensional table objects: bilinear interpolation on the grids of the first column (u1) and the
// first row (u2), extended linearly beyond the last two grid points.
#include "modelica_combi_table_2d.h"

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "ModelicaStandardTables.h"
#include "ModelicaUtilities.h"
#include "modelica_shared_grids.h"
#include "modelica_table_object.h"

using namespace modelica_tables;

namespace {

struct CombiTable2D {
    TableSource source;
    std::shared_ptr<const GridPair> grids; // u1 grid: column 0, rows 1 ..; u2 grid: row 0, columns 1 ..
    uint64_t gridsId = 0;                  // grids->id, at hand for the check of a kept search
    const double* elements = nullptr;      // the source matrix's, row-major
    size_t cols = 0;
    size_t last1 = 0;
    size_t last2 = 0;
};

// Intervals (i, j) and weights of a point; i1, j1 the far ends (i, j themselves on a one-point grid).
struct Weights {
    size_t i = 0, j = 0, i1 = 0, j1 = 0;
    double t1 = 0.0, t2 = 0.0;
};

// Grids are compared quietly, so a NaN in a grid is reported as such instead of tripping a trap.
void CheckMatrix2D(const TableMatrix& m, const char* tableName, const char* fileName) {
    if (m.rows < 2 || m.cols < 2)
        ModelicaFormatError("Table matrix \"%s(%lu,%lu)\" of file \"%s\" needs at least two rows and two columns.\n",
                            tableName, m.rows, m.cols, fileName);
    for (size_t i = 1; i + 1 < m.rows; ++i)
        if (!std::isless(m.At(i, 0), m.At(i + 1, 0)))
            ModelicaFormatError("The values of the first column of table \"%s(%lu,%lu)\" of file \"%s\" are not "
                                "strictly increasing (row %lu).\n",
                                tableName, m.rows, m.cols, fileName, i + 2);
    for (size_t j = 1; j + 1 < m.cols; ++j)
        if (!std::isless(m.At(0, j), m.At(0, j + 1)))
            ModelicaFormatError("The values of the first row of table \"%s(%lu,%lu)\" of file \"%s\" are not strictly "
                                "increasing (column %lu).\n",
                                tableName, m.rows, m.cols, fileName, j + 2);
}

void TakeGrids(CombiTable2D& object) {
    const TableMatrix& m = *object.source.matrix;
    std::vector<double> grid1, grid2;
    for (size_t i = 1; i < m.rows; ++i) grid1.push_back(m.At(i, 0));
    for (size_t j = 1; j < m.cols; ++j) grid2.push_back(m.At(0, j));
    object.grids = ShareGrids(std::move(grid1), std::move(grid2));
    object.gridsId = object.grids->id;
    object.elements = m.values.data();
    object.cols = m.cols;
    object.last1 = object.last2 = 0;
}

// Linear in one grid direction: (value at k, value at k + 1, weight).
inline double Blend(double a, double b, double t) { return a + (b - a) * t; }

Weights Search(CombiTable2D& object, double u1, double u2) {
    const std::vector<double>& grid1 = object.grids->grid1;
    const std::vector<double>& grid2 = object.grids->grid2;
    const size_t n1 = grid1.size(), n2 = grid2.size();
    Weights w;
    if (n1 > 1) {
        w.i = FindInterval(grid1.data(), n1, u1, object.last1);
        w.t1 = (u1 - grid1[w.i]) / (grid1[w.i + 1] - grid1[w.i]);
    }
    if (n2 > 1) {
        w.j = FindInterval(grid2.data(), n2, u2, object.last2);
        w.t2 = (u2 - grid2[w.j]) / (grid2[w.j + 1] - grid2[w.j]);
    }
    w.i1 = n1 > 1 ? w.i + 1 : w.i;
    w.j1 = n2 > 1 ? w.j + 1 : w.j;
    return w;
}

// The table's own arithmetic: bilinear in the cell that the weights point at.
inline double Interpolate(const CombiTable2D& object, const Weights& w) {
    const auto at = [&object](size_t row, size_t col) { return object.elements[row * object.cols + col]; };
    const double y0 = Blend(at(w.i + 1, w.j + 1), at(w.i + 1, w.j1 + 1), w.t2);
    const double y1 = Blend(at(w.i1 + 1, w.j + 1), at(w.i1 + 1, w.j1 + 1), w.t2);
    return Blend(y0, y1, w.t1);
}

CombiTable2D& Object(void* tableID) {
    if (!tableID) ModelicaError("The table object of a two-dimensional table does not exist.\n");
    return *static_cast<CombiTable2D*>(tableID);
}

} // namespace

extern "C" {

void* ModelicaStandardTables_CombiTable2D_init(const char* tableName, const char* fileName, const double* table,
                                               size_t nRow, size_t nColumn, int smoothness) {
    CheckSmoothness(smoothness);
    auto object = std::make_unique<CombiTable2D>();
    object->source = OpenTableSource(tableName, fileName, table, nRow, nColumn, CheckMatrix2D);
    TakeGrids(*object);
    return object.release();
}

void ModelicaStandardTables_CombiTable2D_close(void* tableID) {
    if (tableID) GiveUpGrids(static_cast<CombiTable2D*>(tableID)->grids);
    CloseTableObject<CombiTable2D>(tableID);
}

double ModelicaStandardTables_CombiTable2D_getValue(void* tableID, double u1, double u2) {
    CombiTable2D& object = Object(tableID);
    return Interpolate(object, Search(object, u1, u2));
}

double ModelicaStandardTables_CombiTable2D_read(void* tableID, int forceRead, int verboseRead) {
    if (!tableID) return 0.0;
    auto* object = static_cast<CombiTable2D*>(tableID);
    if (object->source.fromFile && forceRead) {
        SharedMatrix fresh = AcquireSharedMatrix(object->source.fileName, object->source.tableName, true,
                                                 verboseRead != 0, CheckMatrix2D);
        ReleaseSharedMatrix(object->source.fileName, object->source.tableName, object->source.matrix);
        object->source.matrix = fresh;
        TakeGrids(*object);
    }
    return object->source.matrix ? 1.0 : 0.0;
}

} // extern "C"

namespace modelica_tables {

double CombiTable2DValueSearched(void* tableID, double u1, double u2, GridSearch2D& search) {
    CombiTable2D& object = Object(tableID);
    const uint64_t bits1 = std::bit_cast<uint64_t>(u1), bits2 = std::bit_cast<uint64_t>(u2);
    if (search.grids != object.gridsId || search.u1 != bits1 || search.u2 != bits2) {
        const Weights w = Search(object, u1, u2);
        search = {object.gridsId, bits1, bits2, w.i, w.j, w.i1, w.j1, w.t1, w.t2};
    }
    return Interpolate(object, {search.i, search.j, search.i1, search.j1, search.t1, search.t2});
}

} // namespace modelica_tables
