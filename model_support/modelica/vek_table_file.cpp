// Text table files. The file, the line buffer, the matrix and the numeric locale are owned by RAII
// holders, so that an error raised anywhere (it unwinds to the running guard), and a cancellation of the thread
// at any read, releases all of them; the file is opened as a private one (posix_private_files.h).
#include "vek_table_file.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <sys/stat.h>

#include "ModelicaUtilities.h"
#include "modelica_file_names.h"
#include "posix_private_files.h"
#include "vek_aes.h"

namespace vek {

namespace {

constexpr size_t kInitialLineSize = 64;
constexpr char kEncryptedMagic[4] = {'A', 'E', 'S', '\0'};
constexpr const char* kHeaderDelimiters = " \t(,)\r";
constexpr const char* kDataDelimiters = " \t,;\r";
constexpr size_t kLineReserve = VEK_AES_BLOCK_SIZE + 2; // room kept behind the decrypted text

using qorva::posix::OpenPrivateFile;
using FileHandle = qorva::posix::PrivateFile;

struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};
using MatrixHandle = std::unique_ptr<double, FreeDeleter>;

struct NumericLocale {
    locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    ~NumericLocale() {
        if (locale) freelocale(locale);
    }
};

void Grow(TableLineBuffer& line, size_t needed) {
    while (line.size <= needed) {
        const size_t newSize = line.size * 2;
        auto* grown = static_cast<char*>(std::realloc(line.data, newSize));
        if (!grown) ModelicaError("Memory allocation error\n");
        std::memset(grown + line.size, 0, newSize - line.size);
        line.data = grown;
        line.size = newSize;
    }
}

// Empty (blank characters only; a CR of a CR LF line end counts as blank) or a comment.
bool SkippedLine(const char* line) {
    while (*line == ' ' || *line == '\t' || *line == '\r') ++line;
    return *line == '\0' || *line == '#';
}

// The whole token as a number in the "C" locale.
bool ParseNumber(const char* token, locale_t locale, double* value) {
    char* end = nullptr;
    *value = strtod_l(token, &end, locale);
    return end != token && *end == '\0';
}

// A whole decimal count greater than zero (no sign, no overflow).
bool ParseCount(const char* token, size_t* value) {
    if (!token || !*token) return false;
    size_t v = 0;
    for (const char* p = token; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const size_t digit = static_cast<size_t>(*p - '0');
        if (v > (SIZE_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return v > 0;
}

struct LineSource {
    FILE* file;
    bool encrypted;
    TableLineBuffer buffer{kInitialLineSize};
    size_t offset = 0;
    unsigned long lineNumber = 0;

    // Reads the next line; false at the end of the file.
    bool Next() {
        const int result = encrypted ? readTxtTableLineDecrypt(buffer, file, offset) : readTxtTableLinePlain(buffer, file);
        if (result != 0) return false;
        ++lineNumber;
        return true;
    }
    char* Text() { return buffer.data; }
};

struct Header {
    bool found = false;    // a header of the matrix was seen (valid or not)
    bool complete = false; // with valid counts
    size_t rows = 0;
    size_t cols = 0;
    unsigned long line = 0;
};

// Examines one line as a matrix header of matrixName.
void ExamineHeader(char* text, const char* matrixName, unsigned long lineNumber, Header& header) {
    char* save = nullptr;
    const char* type = strtok_r(text, kHeaderDelimiters, &save);
    if (!type || (std::strcmp(type, "double") != 0 && std::strcmp(type, "float") != 0)) return;
    const char* name = strtok_r(nullptr, kHeaderDelimiters, &save);
    if (!name || std::strcmp(name, matrixName) != 0) return;
    header.found = true;
    header.line = lineNumber;
    size_t rows = 0, cols = 0;
    if (!ParseCount(strtok_r(nullptr, kHeaderDelimiters, &save), &rows)) return;
    if (!ParseCount(strtok_r(nullptr, kHeaderDelimiters, &save), &cols)) return;
    header.rows = rows;
    header.cols = cols;
    header.complete = true;
}

unsigned long FileSize(FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<unsigned long>(status.st_size);
}

enum class DataOutcome { Complete, EndOfFile, SizeMismatch, BadLine };

// Reads rows·cols numbers after the header; returns how the reading ended.
DataOutcome ReadData(LineSource& source, double* matrix, size_t rows, size_t cols, locale_t locale) {
    size_t i = 0, j = 0;
    while (i < rows) {
        if (!source.Next()) return DataOutcome::EndOfFile;
        if (SkippedLine(source.Text())) continue;
        char* save = nullptr;
        for (char* token = strtok_r(source.Text(), kDataDelimiters, &save); token;
             token = strtok_r(nullptr, kDataDelimiters, &save)) {
            if (token[0] == '#') break;
            double value = 0;
            const bool number = ParseNumber(token, locale, &value);
            if (i == rows) return number ? DataOutcome::SizeMismatch : DataOutcome::BadLine;
            if (!number) return DataOutcome::BadLine;
            matrix[i * cols + j] = value;
            if (++j == cols) {
                j = 0;
                ++i;
            }
        }
    }
    return DataOutcome::Complete;
}

// After the last number: a further number on the next data line means the declared size is too small.
bool MoreNumbersFollow(LineSource& source, locale_t locale) {
    while (source.Next()) {
        if (SkippedLine(source.Text())) continue;
        char* save = nullptr;
        const char* token = strtok_r(source.Text(), kDataDelimiters, &save);
        double value = 0;
        return token && ParseNumber(token, locale, &value);
    }
    return false;
}

void CheckFirstLine(LineSource& source, const char* fileName) {
    if (!source.Next())
        ModelicaFormatError("Error reading first line from file \"%s\": End-Of-File reached.\n", fileName);
    const char* text = source.Text();
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    if (std::strncmp(text, "#1", 2) == 0) return;
    const size_t length = std::strlen(text);
    if (length == 0)
        ModelicaFormatError(
            "Error reading format and version information in first line of file \"%s\": \"#1\" expected.\n", fileName);
    if (length == 1)
        ModelicaFormatError("Error reading format and version information in first line of file \"%s\": \"#1\" "
                            "expected, but \"%c\" found.\n",
                            fileName, text[0]);
    ModelicaFormatError("Error reading format and version information in first line of file \"%s\": \"#1\" expected, "
                        "but \"%c%c\" found.\n",
                        fileName, text[0], text[1]);
}

FileHandle OpenTable(const char* fileName, bool* encrypted) {
    const char* refusal = nullptr;
    FileHandle file =
        OpenPrivateFile(modelica_tables::LibraryRelativePath(fileName).c_str(), qorva::files::Access::Read, &refusal);
    if (!file && refusal) ModelicaFormatError("Not possible to open file \"%s\": %s\n", fileName, refusal);
    if (!file) ModelicaFormatError("Not possible to open file \"%s\": No such file or directory\n", fileName);
    char magic[4] = {};
    *encrypted = std::fread(magic, 1, 4, file.get()) == 4 && std::memcmp(magic, kEncryptedMagic, 4) == 0;
    if (!*encrypted) std::rewind(file.get());
    return file;
}

} // namespace

TableLineBuffer::TableLineBuffer(size_t initialSize)
    : data(static_cast<char*>(std::calloc(initialSize, 1))), size(data ? initialSize : 0) {
    if (!data) ModelicaError("Memory allocation error\n");
}

TableLineBuffer::~TableLineBuffer() { std::free(data); }

int readTxtTableLinePlain(TableLineBuffer& line, FILE* file) {
    const ssize_t n = getline(&line.data, &line.size, file);
    if (n < 0) {
        if (!std::feof(file) && line.data == nullptr) ModelicaError("Memory allocation error\n");
        return -1;
    }
    if (n > 0 && line.data[n - 1] == '\n') line.data[n - 1] = '\0';
    return 0;
}

int readTxtTableLineDecrypt(TableLineBuffer& line, FILE* file, size_t& offset) {
    if (line.size <= VEK_AES_BLOCK_SIZE) ModelicaError("Read buffer size is too small.\n");
    if (offset >= line.size - 1) ModelicaError("Invalid offset for read buffer.\n");
    // Text decrypted after the previous line's end is carried to the start of the buffer.
    const size_t carried = strnlen(line.data + offset + 1, line.size - offset - 1);
    std::memmove(line.data, line.data + offset + 1, carried);
    std::memset(line.data + carried, 0, line.size - carried);
    if (auto* lf = static_cast<char*>(std::memchr(line.data, '\n', carried))) {
        *lf = '\0';
        offset = static_cast<size_t>(lf - line.data);
        return 0;
    }
    offset = carried;
    uint8_t block[VEK_AES_BLOCK_SIZE];
    for (;;) {
        if (std::fread(block, 1, sizeof block, file) != sizeof block) {
            // End of the file (a partial block is ignored): text without a line feed is the last line.
            const size_t length = strnlen(line.data, offset);
            if (length == 0) return -1;
            std::memset(line.data + length, 0, line.size - length);
            offset = length;
            return 0;
        }
        Grow(line, offset + kLineReserve);
        AesDecryptBlock(block, VekTableKeySchedule, reinterpret_cast<uint8_t*>(line.data + offset));
        const size_t start = offset;
        offset += VEK_AES_BLOCK_SIZE;
        if (auto* lf = static_cast<char*>(std::memchr(line.data + start, '\n', VEK_AES_BLOCK_SIZE))) {
            *lf = '\0';
            offset = static_cast<size_t>(lf - line.data);
            return 0;
        }
    }
}

} // namespace vek

using namespace vek;

extern "C" double* readTextTableFile(const char* fileName, const char* matrixName, size_t* rows, size_t* cols) {
    *rows = 0;
    *cols = 0;
    bool encrypted = false;
    FileHandle file = OpenTable(fileName, &encrypted);
    LineSource source{file.get(), encrypted};
    CheckFirstLine(source, fileName);
    NumericLocale numeric;
    if (!numeric.locale) ModelicaError("Memory allocation error\n");
    const unsigned long fileSize = FileSize(file.get());

    Header header;
    while (source.Next()) {
        Header candidate;
        ExamineHeader(source.Text(), matrixName, source.lineNumber, candidate);
        if (candidate.found) {
            header.found = true;
            header.line = candidate.line;
        }
        if (!candidate.complete) continue;
        header = candidate;
        const size_t r = header.rows, c = header.cols;
        // Every number takes at least one byte of the file: a larger matrix cannot be on it, and rows·cols
        // is known not to overflow before anything is allocated.
        if (r > fileSize || c > fileSize / r)
            ModelicaFormatError("End-of-file reached when reading numeric data of matrix \"%s(%lu,%lu)\" from file "
                                "\"%s\"\n",
                                matrixName, r, c, fileName);
        MatrixHandle matrix(static_cast<double*>(std::calloc(r * c, sizeof(double))));
        if (!matrix) ModelicaError("Memory allocation error\n");
        switch (ReadData(source, matrix.get(), r, c, numeric.locale)) {
        case DataOutcome::EndOfFile:
            ModelicaFormatError(
                "End-of-file reached when reading numeric data of matrix \"%s(%lu,%lu)\" from file \"%s\"\n",
                matrixName, r, c, fileName);
        case DataOutcome::SizeMismatch:
            ModelicaFormatError("The table dimensions of matrix \"%s(%lu,%lu)\" from file \"%s\" do not match the "
                                "actual table size (line %lu).\n",
                                matrixName, r, c, fileName, source.lineNumber);
        case DataOutcome::BadLine:
            ModelicaFormatError("Error in line %lu when reading numeric data of matrix \"%s(%lu,%lu)\" from file "
                                "\"%s\"\n",
                                source.lineNumber, matrixName, r, c, fileName);
        case DataOutcome::Complete: break;
        }
        if (MoreNumbersFollow(source, numeric.locale))
            ModelicaFormatMessage("The table dimensions of matrix \"%s(%lu,%lu)\" from file \"%s\" do not match the "
                                  "actual table size (line %lu).\n",
                                  matrixName, r, c, fileName, source.lineNumber);
        *rows = r;
        *cols = c;
        return matrix.release();
    }
    if (header.found)
        // Only headers without valid sizes: no matrix can be handed back.
        ModelicaFormatError("Table matrix \"%s\" on file \"%s\" has no valid dimensions (line %lu).\n", matrixName,
                            fileName, header.line);
    ModelicaFormatError("Table matrix \"%s\" not found on file \"%s\".\n", matrixName, fileName);
}
