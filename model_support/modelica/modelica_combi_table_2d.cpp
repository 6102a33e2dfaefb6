// Two-dimensional table objects: bilinear interpolation on the grids of the first column (u1) and the
// first row (u2), extended linearly beyond the last two grid points.
#include <cmath>
#include <memory>
#include <vector>

#include "ModelicaStandardTables.h"
#include "ModelicaUtilities.h"
#include "modelica_table_object.h"

using namespace modelica_tables;

namespace {

struct CombiTable2D {
    TableSource source;
    std::vector<double> grid1; // u1 grid: column 0, rows 1 ..
    std::vector<double> grid2; // u2 grid: row 0, columns 1 ..
    size_t last1 = 0;
    size_t last2 = 0;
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
    object.grid1.clear();
    object.grid2.clear();
    for (size_t i = 1; i < m.rows; ++i) object.grid1.push_back(m.At(i, 0));
    for (size_t j = 1; j < m.cols; ++j) object.grid2.push_back(m.At(0, j));
    object.last1 = object.last2 = 0;
}

// Linear in one grid direction: (value at k, value at k + 1, weight).
inline double Blend(double a, double b, double t) { return a + (b - a) * t; }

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

void ModelicaStandardTables_CombiTable2D_close(void* tableID) { CloseTableObject<CombiTable2D>(tableID); }

double ModelicaStandardTables_CombiTable2D_getValue(void* tableID, double u1, double u2) {
    if (!tableID) ModelicaError("The table object of a two-dimensional table does not exist.\n");
    auto* object = static_cast<CombiTable2D*>(tableID);
    const TableMatrix& m = *object->source.matrix;
    const size_t n1 = object->grid1.size(), n2 = object->grid2.size();
    size_t i = 0, j = 0;
    double t1 = 0, t2 = 0;
    if (n1 > 1) {
        i = FindInterval(object->grid1.data(), n1, u1, object->last1);
        t1 = (u1 - object->grid1[i]) / (object->grid1[i + 1] - object->grid1[i]);
    }
    if (n2 > 1) {
        j = FindInterval(object->grid2.data(), n2, u2, object->last2);
        t2 = (u2 - object->grid2[j]) / (object->grid2[j + 1] - object->grid2[j]);
    }
    const size_t i1 = n1 > 1 ? i + 1 : i, j1 = n2 > 1 ? j + 1 : j;
    const double y0 = Blend(m.At(i + 1, j + 1), m.At(i + 1, j1 + 1), t2);
    const double y1 = Blend(m.At(i1 + 1, j + 1), m.At(i1 + 1, j1 + 1), t2);
    return Blend(y0, y1, t1);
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
