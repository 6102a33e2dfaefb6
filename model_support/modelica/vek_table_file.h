/* Reading of table matrices from text files in the "#1" format, plain or encrypted (a file that begins
 * with "AES" and a zero byte holds the same text in AES-128 blocks under the library's table key). */
#ifndef VEK_TABLE_FILE_H
#define VEK_TABLE_FILE_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returns rows·cols doubles, row-major, allocated with malloc (the caller frees them), and sets rows and
 * cols. Every failure raises a Modelica error (which does not return) with rows and cols set to 0. */
double* readTextTableFile(const char* fileName, const char* matrixName, size_t* rows, size_t* cols);

#ifdef __cplusplus
}

namespace vek {

// A line buffer owned by its reader: released on every exit, the unwinding of a raised error included.
struct TableLineBuffer {
    char* data = nullptr;
    size_t size = 0;
    TableLineBuffer() = default;
    explicit TableLineBuffer(size_t initialSize);
    ~TableLineBuffer();
    TableLineBuffer(const TableLineBuffer&) = delete;
    TableLineBuffer& operator=(const TableLineBuffer&) = delete;
};

// The next line of an encrypted table file into line.data, its line feed replaced by a zero byte.
// offset is the index of the zero byte that ended the previous line (0 at the start). Returns 0 for a line,
// -1 at the end of the file; a last line without line feed is delivered as a line.
int readTxtTableLineDecrypt(TableLineBuffer& line, FILE* file, size_t& offset);
// The next line of a plain file (any length; the last line may lack its line feed).
int readTxtTableLinePlain(TableLineBuffer& line, FILE* file);

} // namespace vek
#endif

#endif
