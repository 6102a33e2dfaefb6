/* Reading of a real table matrix from a file: names ending in ".mat" or ".MAT" are MAT files (versions 4,
 * 6 and 7), every other name a text table ("#1" format, plain or encrypted). */
#ifndef QORVA_MODELICA_IO_H
#define QORVA_MODELICA_IO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* rows·cols doubles, row-major, from malloc (the caller frees them); errors are raised, never returned. */
double* ModelicaIO_readRealTable(const char* fileName, const char* matrixName, size_t* rows, size_t* cols,
                                 int verbose);

/* The MAT-file reader behind it. Version 7.3 (HDF5) files are refused. */
double* ModelicaIO_readMatTable(const char* fileName, const char* matrixName, size_t* rows, size_t* cols);

#ifdef __cplusplus
}
#endif

#endif
