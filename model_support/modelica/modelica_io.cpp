// Dispatch of table reading by file name: MAT files to matio, everything else to the text reader.
#include <cstring>

#include "ModelicaIO.h"
#include "ModelicaUtilities.h"
#include "vek_table_file.h"

namespace {

bool IsMatFileName(const char* fileName) {
    const char* dot = std::strrchr(fileName, '.');
    return dot && (std::strcmp(dot, ".mat") == 0 || std::strcmp(dot, ".MAT") == 0);
}

} // namespace

extern "C" double* ModelicaIO_readRealTable(const char* fileName, const char* matrixName, size_t* rows, size_t* cols,
                                            int verbose) {
    *rows = 0;
    *cols = 0;
    if (!fileName || !matrixName) ModelicaError("A table file name and a matrix name are needed.\n");
    if (verbose) ModelicaFormatMessage("... loading \"%s\" from \"%s\"\n", matrixName, fileName);
    return IsMatFileName(fileName) ? ModelicaIO_readMatTable(fileName, matrixName, rows, cols)
                                   : readTextTableFile(fileName, matrixName, rows, cols);
}
