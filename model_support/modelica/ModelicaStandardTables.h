/* Table objects of the models. A table comes from the matrix handed over (table name and file name
 * both "NoName") or from a named matrix in a file; tables read from files are shared process-wide between
 * objects of the same file and matrix name. Linear segments (smoothness 1) with linear extrapolation from
 * the last two points. Errors are raised through the Modelica utility functions. */
#ifndef QORVA_MODELICA_STANDARD_TABLES_H
#define QORVA_MODELICA_STANDARD_TABLES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MODELICA_TABLES_NO_NAME "NoName"
#define MODELICA_TABLES_LINEAR_SEGMENTS 1

/* 1-D: column 1 of the matrix is the abscissa; columns lists the 1-based table columns to interpolate. */
void* ModelicaStandardTables_CombiTable1D_init(const char* tableName, const char* fileName, const double* table,
                                               size_t nRow, size_t nColumn, const int* columns, size_t nCols,
                                               int smoothness);
void ModelicaStandardTables_CombiTable1D_close(void* tableID);
/* icol: 1-based position in the object's column list. */
double ModelicaStandardTables_CombiTable1D_getValue(void* tableID, int icol, double u);

/* 2-D: element [0][0] unused, first column the u1 grid, first row the u2 grid, both strictly increasing. */
void* ModelicaStandardTables_CombiTable2D_init(const char* tableName, const char* fileName, const double* table,
                                               size_t nRow, size_t nColumn, int smoothness);
void ModelicaStandardTables_CombiTable2D_close(void* tableID);
double ModelicaStandardTables_CombiTable2D_getValue(void* tableID, double u1, double u2);
/* Reads the table's file again when forceRead is set; 1.0 when the object holds a table, else 0.0. */
double ModelicaStandardTables_CombiTable2D_read(void* tableID, int forceRead, int verboseRead);

#ifdef __cplusplus
}
#endif

#endif
