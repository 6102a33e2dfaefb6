// Table matrices from MAT files of versions 4, 6 and 7 through matio, loaded when the first one is read. The file
// is checked to be a regular one before matio opens it (through the checked descriptor). The file and the variable
// are held by RAII owners, so a raised error releases both; a cancellation of the thread waits until matio has
// closed the file.
#include <pthread.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ModelicaIO.h"
#include "ModelicaUtilities.h"
#include "modelica_file_names.h"
#include "modelica_matio.h"
#include "posix_private_files.h"

namespace {

using modelica_tables::MatioFunctions;

struct MatCloser {
    const MatioFunctions* matio;
    void operator()(mat_t* mat) const { matio->close(mat); }
};
struct VarFreer {
    const MatioFunctions* matio;
    void operator()(matvar_t* var) const { matio->varFree(var); }
};
struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};

template <typename T>
void Transpose(const void* data, size_t rows, size_t cols, double* out) {
    const T* in = static_cast<const T*>(data);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) out[i * cols + j] = static_cast<double>(in[j * rows + i]);
}

// Element size of a numeric class, 0 for anything that is not a real numeric matrix.
size_t ElementSize(matio_classes type) {
    switch (type) {
    case MAT_C_DOUBLE: case MAT_C_INT64: case MAT_C_UINT64: return 8;
    case MAT_C_SINGLE: case MAT_C_INT32: case MAT_C_UINT32: return 4;
    case MAT_C_INT16: case MAT_C_UINT16: return 2;
    case MAT_C_INT8: case MAT_C_UINT8: return 1;
    default: return 0;
    }
}

void ConvertColumnMajor(const matvar_t* var, size_t rows, size_t cols, double* out) {
    switch (var->class_type) {
    case MAT_C_DOUBLE: Transpose<double>(var->data, rows, cols, out); break;
    case MAT_C_SINGLE: Transpose<float>(var->data, rows, cols, out); break;
    case MAT_C_INT64: Transpose<int64_t>(var->data, rows, cols, out); break;
    case MAT_C_UINT64: Transpose<uint64_t>(var->data, rows, cols, out); break;
    case MAT_C_INT32: Transpose<int32_t>(var->data, rows, cols, out); break;
    case MAT_C_UINT32: Transpose<uint32_t>(var->data, rows, cols, out); break;
    case MAT_C_INT16: Transpose<int16_t>(var->data, rows, cols, out); break;
    case MAT_C_UINT16: Transpose<uint16_t>(var->data, rows, cols, out); break;
    case MAT_C_INT8: Transpose<int8_t>(var->data, rows, cols, out); break;
    case MAT_C_UINT8: Transpose<uint8_t>(var->data, rows, cols, out); break;
    default: break;
    }
}

// The matrix read with matio. matio opens the file itself, and its reads are cancellation points, which a
// cancellation would leave through matio's frames without its cleanups (its stream and what it allocated
// lost): the whole of matio's work, from loading it to closing the file, is done with cancellation held off.
std::unique_ptr<double, FreeDeleter> ReadWithMatio(const std::string& path, const char* fileName,
                                                   const char* matrixName, size_t* rows, size_t* cols) {
    qorva::posix::CancellationHeldOff heldOff;
    std::string problem;
    const MatioFunctions* matio = modelica_tables::LoadedMatio(&problem);
    if (!matio) ModelicaFormatError("Not possible to read file \"%s\": %s.\n", fileName, problem.c_str());
    std::unique_ptr<mat_t, MatCloser> mat(matio->open(path.c_str(), MAT_ACC_RDONLY), MatCloser{matio});
    if (!mat) ModelicaFormatError("Not possible to open file \"%s\" as a MAT file.\n", fileName);
    if (matio->getVersion(mat.get()) == MAT_FT_MAT73)
        ModelicaFormatError("Not possible to read file \"%s\": MAT files of version 7.3 are not supported; save it "
                            "as version 4, 6 or 7.\n",
                            fileName);
    std::unique_ptr<matvar_t, VarFreer> var(matio->varRead(mat.get(), matrixName), VarFreer{matio});
    if (!var) ModelicaFormatError("Table matrix \"%s\" not found on file \"%s\".\n", matrixName, fileName);
    const size_t elementSize = ElementSize(var->class_type);
    if (var->rank != 2 || var->isComplex || elementSize == 0 || !var->dims)
        ModelicaFormatError("Table matrix \"%s\" on file \"%s\" is not a two-dimensional real matrix.\n", matrixName,
                            fileName);
    const size_t r = var->dims[0], c = var->dims[1];
    if (r == 0 || c == 0 || c > SIZE_MAX / sizeof(double) / r)
        ModelicaFormatError("Table matrix \"%s\" on file \"%s\" has no valid dimensions.\n", matrixName, fileName);
    // The variable's data must hold what its dimensions claim before anything is read from it.
    if (!var->data || var->nbytes / elementSize < r * c)
        ModelicaFormatError("Table matrix \"%s\" on file \"%s\" is incomplete.\n", matrixName, fileName);
    std::unique_ptr<double, FreeDeleter> matrix(static_cast<double*>(std::malloc(r * c * sizeof(double))));
    if (!matrix) ModelicaError("Memory allocation error\n");
    ConvertColumnMajor(var.get(), r, c, matrix.get());
    *rows = r;
    *cols = c;
    return matrix;
}

} // namespace

extern "C" double* ModelicaIO_readMatTable(const char* fileName, const char* matrixName, size_t* rows, size_t* cols) {
    *rows = 0;
    *cols = 0;
    // The file is opened and checked once, here: matio then opens what was checked, through the descriptor held
    // open meanwhile, never the name again (a named pipe put in its place would reach matio, which waits on it).
    const char* refusal = nullptr;
    const std::string named = modelica_tables::LibraryRelativePath(fileName);
    const qorva::posix::PrivateFile checked =
        qorva::posix::OpenPrivateFile(named.c_str(), qorva::files::Access::Read, &refusal);
    if (!checked && refusal) ModelicaFormatError("Not possible to open file \"%s\": %s\n", fileName, refusal);
    if (!checked) ModelicaFormatError("Not possible to open file \"%s\": No such file or directory\n", fileName);
    std::string path = "/proc/self/fd/" + std::to_string(fileno(checked.get()));
    struct stat through {};
    if (stat(path.c_str(), &through) != 0) path = named; // no /proc mounted: the name the check has just opened
    size_t r = 0, c = 0;
    std::unique_ptr<double, FreeDeleter> matrix = ReadWithMatio(path, fileName, matrixName, &r, &c);
    pthread_testcancel(); // matio is done and its file closed; an unwind from here frees the matrix
    *rows = r;
    *cols = c;
    return matrix.release();
}
