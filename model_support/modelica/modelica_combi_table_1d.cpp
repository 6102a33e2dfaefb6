// One-dimensional table objects: columns interpolated over the first column.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>

#include "ModelicaStandardTables.h"
#include "ModelicaUtilities.h"
#include "modelica_table_object.h"

namespace modelica_tables {

// Both names must be NoName or neither: one alone raises an error, and with both the matrix handed
// over is used. The check runs here on that matrix and is passed to AcquireSharedMatrix for one
// from a file, so 1-D and 2-D tables share this function and differ in their checks.
TableSource OpenTableSource(const char* tableName, const char* fileName, const double* table, size_t nRow,
                            size_t nColumn, MatrixCheck check) {
    TableSource source;
    const bool noTable = IsNoName(tableName);
    const bool noFile = IsNoName(fileName);
    if (noFile && !noTable)
        ModelicaFormatError("No file is given for table \"%s\", and tables are only read from files or taken from "
                            "the matrix handed over.\n",
                            tableName);
    if (!noFile && noTable)
        ModelicaFormatError("No table name is given for the table on file \"%s\".\n", fileName);
    if (noFile) {
        if (!table || nRow == 0 || nColumn == 0) ModelicaError("The table matrix handed over is empty.\n");
        source.matrix = MatrixFromValues(table, nRow, nColumn);
        check(*source.matrix, MODELICA_TABLES_NO_NAME, MODELICA_TABLES_NO_NAME);
        return source;
    }
    // The names are kept because CloseTableSource gives the shared matrix back under them.
    source.fromFile = true;
    source.tableName = tableName;
    source.fileName = fileName;
    source.matrix = AcquireSharedMatrix(source.fileName, source.tableName, false, true, check);
    return source;
}

// A matrix from a file goes back to the process-wide sharing; one handed over is just dropped by
// this source.
void CloseTableSource(TableSource& source) {
    if (source.fromFile)
        ReleaseSharedMatrix(source.fileName, source.tableName, source.matrix);
    else
        source.matrix.reset();
}

void CheckSmoothness(int smoothness) {
    if (smoothness != MODELICA_TABLES_LINEAR_SEGMENTS)
        ModelicaFormatError("Table smoothness %d is not supported: tables use linear segments (1).\n", smoothness);
}

} // namespace modelica_tables

using namespace modelica_tables;

namespace {

struct CombiTable1D {
    TableSource source;
    std::vector<int> columns;   // 1-based table columns
    // Copy of matrix column 0, contiguous for FindInterval, since the matrix itself is stored row
    // by row.
    std::vector<double> abscissa;
    size_t last = 0;
};

// Grids are compared quietly, so a NaN in a grid is reported as such instead of tripping a trap.
void CheckMatrix1D(const TableMatrix& m, const char* tableName, const char* fileName) {
    if (m.rows < 1 || m.cols < 2)
        ModelicaFormatError("Table matrix \"%s(%lu,%lu)\" of file \"%s\" needs at least one row and two columns.\n",
                            tableName, m.rows, m.cols, fileName);
    // isless is false for equal values and for NaN, so both are refused, and getValue never
    // divides by a zero difference of neighbours. The message names the later row, 1-based: a
    // fault between i = 0 and 1 gives row 2.
    for (size_t i = 0; i + 1 < m.rows; ++i)
        if (!std::isless(m.At(i, 0), m.At(i + 1, 0)))
            ModelicaFormatError("The values of the first column of table \"%s(%lu,%lu)\" of file \"%s\" are not "
                                "strictly increasing (row %lu).\n",
                                tableName, m.rows, m.cols, fileName, i + 2);
}

} // namespace

extern "C" {

void* ModelicaStandardTables_CombiTable1D_init(const char* tableName, const char* fileName, const double* table,
                                               size_t nRow, size_t nColumn, const int* columns, size_t nCols,
                                               int smoothness) {
    CheckSmoothness(smoothness);
    auto object = std::make_unique<CombiTable1D>();
    object->source = OpenTableSource(tableName, fileName, table, nRow, nColumn, CheckMatrix1D);
    // The object's hold on a shared matrix is given back if a column check below refuses it.
    struct Closer {
        // Declared after object, so destroyed before it: when an error unwinds, the source is
        // still there to close.
        CombiTable1D* object;
        ~Closer() {
            if (object) CloseTableSource(object->source);
        }
    } closer{object.get()};
    const TableMatrix& m = *object->source.matrix;
    // Column 1 is the abscissa, so valid entries run from 2 to m.cols. With a null list the object
    // has no columns and getValue refuses every icol.
    for (size_t k = 0; k < nCols && columns; ++k) {
        if (columns[k] < 2 || static_cast<size_t>(columns[k]) > m.cols)
            ModelicaFormatError("The column index %d is out of range for table matrix \"%s(%lu,%lu)\".\n", columns[k],
                                object->source.fromFile ? object->source.tableName.c_str() : MODELICA_TABLES_NO_NAME,
                                m.rows, m.cols);
        object->columns.push_back(columns[k]);
    }
    for (size_t i = 0; i < m.rows; ++i) object->abscissa.push_back(m.At(i, 0));
    // Disarmed only after the last step that can fail; from here the returned object holds the
    // source until it is closed.
    closer.object = nullptr;
    return object.release();
}

void ModelicaStandardTables_CombiTable1D_close(void* tableID) { CloseTableObject<CombiTable1D>(tableID); }

double ModelicaStandardTables_CombiTable1D_getValue(void* tableID, int icol, double u) {
    if (!tableID) ModelicaError("The table object of a one-dimensional table does not exist.\n");
    auto* object = static_cast<CombiTable1D*>(tableID);
    if (icol < 1 || static_cast<size_t>(icol) > object->columns.size())
        ModelicaFormatError("The column number %d is out of range (1 .. %lu) of a one-dimensional table.\n", icol,
                            object->columns.size());
    const TableMatrix& m = *object->source.matrix;
    // Two steps from 1-based to 0-based: with columns {3, 2}, icol 1 picks table column 3, which
    // is matrix index 2.
    const size_t column = static_cast<size_t>(object->columns[static_cast<size_t>(icol) - 1] - 1);
    // A single row has no interval to interpolate in, so its value holds for every u.
    if (m.rows == 1) return m.At(0, column);
    const size_t i = FindInterval(object->abscissa.data(), m.rows, u, object->last);
    const double x0 = object->abscissa[i], x1 = object->abscissa[i + 1];
    const double y0 = m.At(i, column), y1 = m.At(i + 1, column);
    // Beyond the last point the same line continues: with points (0, 5) and (10, 25), u = 12 gives
    // 5 + 20 * 12 / 10 = 29.
    return y0 + (y1 - y0) * (u - x0) / (x1 - x0);
}

} // extern "C"
