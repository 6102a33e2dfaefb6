// Text table files, plain and encrypted: format, numbers, sizes, every error text, and AES-128.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ModelicaIO.h"
#include "support_test_env.h"
#include "table_test_files.h"
#include "vek_aes.h"
#include "vek_table_file.h"

using support_test::Instance;
using support_test::TempFolder;

namespace {

// Checks the text table reader by writing small files into a temporary folder, reading them back
// and comparing sizes, values and log texts. Read wraps readTextTableFile and gathers what the
// call left behind in a ReadResult, so a refused read can be inspected like a good one. Encrypted
// twins come from TempFolder::Encrypt and take the same path as plain files. Three tests use other
// entries: the AES functions, the decrypting line reader, and ModelicaIO_readRealTable for paths
// that are no regular file.
struct ReadResult {
    bool failed = false;
    size_t rows = 0, cols = 0;
    std::vector<double> values;
    std::string message;
};

// The reader runs inside in.Fails, so a refusal ends up in the result instead of ending the test.
// Values then stay empty, because the copy after the call is not reached.
ReadResult Read(const std::string& file, const char* matrix) {
    Instance in;
    ReadResult result;
    result.failed = in.Fails([&] {
        double* m = readTextTableFile(file.c_str(), matrix, &result.rows, &result.cols);
        // The copy has to be taken before the free below, and rows * cols is valid only once the
        // reader has set both.
        result.values.assign(m, m + result.rows * result.cols);
        std::free(m);
    });
    result.message = result.failed ? in.NewestMessage() : "";
    // Lines that are not errors are added for good and refused reads alike. A good read can
    // therefore still carry an information text, and a test that compares the whole message also
    // fails when such a line came along with the error.
    for (const support_test::LoggedLine& line : support_test::Log())
        if (line.type != VEK_MESSAGE_ERROR) result.message += line.label + line.text;
    return result;
}

// Takes two digits at a time, so "0a1" gives the single byte 10: an odd last digit is dropped. A
// pair that does not start with a hex digit makes std::stoi throw.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    return bytes;
}

TEST(TableFileAes, ReproducesTheFips197Vector) {
    const std::vector<uint8_t> key = Hex("000102030405060708090a0b0c0d0e0f");
    const std::vector<uint8_t> cipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    const std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
    uint8_t schedule[VEK_AES_SCHEDULE_SIZE];
    AesExpandKey(key.data(), schedule);
    uint8_t out[16];
    AesDecryptBlock(cipher.data(), schedule, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain);
    // Last round key of the FIPS-197 key expansion example (key 2b7e1516...).
    AesExpandKey(Hex("2b7e151628aed2a6abf7158809cf4f3c").data(), schedule);
    // AES-128 has 11 round keys of 16 bytes, 176 in all, so the last one starts at byte 160. The
    // check fixes the layout of the schedule: round keys in encryption order, although only
    // decryption is tested here.
    EXPECT_EQ(std::vector<uint8_t>(schedule + 160, schedule + 176), Hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

// One table text with the size and values expected from it. The values are compared exactly,
// without a tolerance.
struct Fixture {
    const char* name;
    std::string text;
    const char* matrix;
    size_t rows, cols;
    std::vector<double> values;
};

// Every fixture is read from the plain file and from its encrypted twin, with the same result.
TEST(TableFile, PlainFixturesAndEncryptedTwinsReadTheSame) {
    std::string longLine;
    std::vector<double> longValues;
    // Builds a line of 230 characters: ten numbers of 5 characters with their blank and thirty of
    // 6. It runs across many 16-byte cipher blocks, so the decrypting reader has to join them into
    // one line. Adding 0.25 to a small integer is exact in binary, which the exact comparison
    // needs.
    for (int k = 0; k < 40; ++k) {
        longLine += std::to_string(k) + ".25 ";
        longValues.push_back(k + 0.25);
    }
    // The texts fix the format: commas, semicolons, blanks and line feeds all separate numbers,
    // and rows need not match lines. In header_search the name is case-sensitive, so "Tab" is
    // passed over with its data 7 7, and comments and blank lines between header and data are
    // skipped. In block_boundary_no_line_feed the last row is 16 characters long, so the text ends
    // with a full block and no line feed.
    const Fixture fixtures[] = {
        {"basic", "#1\ndouble tab(2,3)\n1 2 3\n4 5 6\n", "tab", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"bom_crlf", "\xEF\xBB\xBF#1\r\n# comment\r\ndouble tab(2,2)\r\n1,2\r\n3;4\r\n", "tab", 2, 2, {1, 2, 3, 4}},
        {"header_search",
         "#1 any text\nfloat other(1,1)\n9\n   \n\tdouble Tab(1,2)\n7 7\ndouble tab(1,2)\n# note\n  \n1.5 -2 # trailing\n",
         "tab", 1, 2, {1.5, -2}},
        {"split_numbers", "#1\ndouble tab(2,3)\n1\n2 3\n\t4\n5\n6\n", "tab", 2, 3, {1, 2, 3, 4, 5, 6}},
        {"c_locale", "#1\ndouble tab(1,4)\n1.5e3 -2.25E-1 +.5 7\n", "tab", 1, 4, {1500, -0.225, 0.5, 7}},
        {"no_final_line_feed", "#1\ndouble tab(1,3)\n1 2 3", "tab", 1, 3, {1, 2, 3}},
        // Every line 16 bytes with its line feed: each ends exactly on a block boundary.
        {"block_boundary", "#1 abcdefghijkl\ndouble tab(1,2)\n1.50000000 2.25\n", "tab", 1, 2, {1.5, 2.25}},
        {"block_boundary_no_line_feed", "#1 abcdefghijkl\ndouble tab(1,2)\n1.50000000 2.250", "tab", 1, 2, {1.5, 2.25}},
        {"long_line", "#1\ndouble tab(1,40)\n" + longLine + "\n", "tab", 1, 40, longValues},
    };
    TempFolder folder;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string plain = folder.Write(std::string(f.name) + ".txt", f.text);
        // The encrypted twin is made from the plain file just written, so both reads start from
        // the same bytes and any difference comes from decryption or line splitting.
        for (const std::string& file : {plain, folder.Encrypt(plain)}) {
            const ReadResult r = Read(file, f.matrix);
            ASSERT_FALSE(r.failed) << file << ": " << r.message;
            EXPECT_EQ(r.rows, f.rows);
            EXPECT_EQ(r.cols, f.cols);
            EXPECT_EQ(r.values, f.values);
        }
    }
}

TEST(TableFile, EncryptedFileIgnoresTrailingBytesOfAPartialBlock) {
    TempFolder folder;
    const std::string encrypted = folder.Encrypt(folder.Write("t.txt", "#1\ndouble tab(1,2)\n3 4\n"));
    // Five bytes are fewer than one 16-byte block and cannot be decrypted. The temporary stream is
    // destroyed at the end of this statement, which flushes and closes the file before Read opens
    // it.
    std::ofstream(encrypted, std::ios::binary | std::ios::app) << "12345";
    const ReadResult r = Read(encrypted, "tab");
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.values, (std::vector<double>{3, 4}));
}

// Surplus numbers are judged by where they stand. On a line of their own after the last row they
// only give an information and the table is still returned; on the line of the last value they
// make the read fail.
TEST(TableFile, SizeMismatchAfterTheLastRowIsAnInformationOrAnError) {
    TempFolder folder;
    const std::string separate = folder.Write("a.txt", "#1\ndouble tab(2,3)\n1 2 3\n4 5 6\n7\n");
    const ReadResult info = Read(separate, "tab");
    ASSERT_FALSE(info.failed);
    EXPECT_EQ(info.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_NE(info.message.find("Info: The table dimensions of matrix \"tab(2,3)\" from file \"" + separate +
                                "\" do not match the actual table size (line 5).\n"),
              std::string::npos)
        << info.message;
    const std::string crlf = folder.Write("c.txt", "#1\r\ndouble tab(1,2)\r\n1 2\r\n\r\n# note\r\n3\r\n");
    const ReadResult crlfInfo = Read(crlf, "tab");
    ASSERT_FALSE(crlfInfo.failed);
    EXPECT_NE(crlfInfo.message.find("do not match the actual table size (line 6).\n"), std::string::npos)
        << crlfInfo.message;
    const std::string sameLine = folder.Write("b.txt", "#1\ndouble tab(2,3)\n1 2 3\n4 5 6 7\n");
    const ReadResult error = Read(sameLine, "tab");
    EXPECT_TRUE(error.failed);
    EXPECT_EQ(error.message, "Error: The table dimensions of matrix \"tab(2,3)\" from file \"" + sameLine +
                                 "\" do not match the actual table size (line 4).\n");
}

TEST(TableFile, EveryErrorText) {
    TempFolder folder;
    // The content has two special values: an empty string leaves the file missing, and "-" creates
    // a file of zero bytes.
    struct Case {
        const char* name;
        std::string content; // empty name: the file is not written
        const char* matrix;
        std::string expected; // "%F" stands for the file name
    };
    // Some cases differ in small things. "AESx" is judged as a plain first line and its first two
    // characters are quoted. "#1" without a line feed is a valid first line, so the search for the
    // matrix is what fails. For unparsable_header the line reported is that of the last bad
    // header, 4 and not 2. In huge_header, 2^32 * 2^32 is 2^64, which wraps to 0 in a 64-bit
    // size_t, so a plain product would look like an empty table.
    const Case cases[] = {
        {"missing", "", "tab", "Not possible to open file \"%F\": No such file or directory\n"},
        {"empty", "-", "tab", "Error reading first line from file \"%F\": End-Of-File reached.\n"},
        {"version2", "#2\n", "tab",
         "Error reading format and version information in first line of file \"%F\": \"#1\" expected, but \"#2\" found.\n"},
        {"one_character", "x\n", "tab",
         "Error reading format and version information in first line of file \"%F\": \"#1\" expected, but \"x\" found.\n"},
        {"empty_first_line", "\n#1\n", "tab",
         "Error reading format and version information in first line of file \"%F\": \"#1\" expected.\n"},
        {"aes_without_zero", "AESx#1\n", "tab",
         "Error reading format and version information in first line of file \"%F\": \"#1\" expected, but \"AE\" found.\n"},
        {"short_file", "#1", "tab", "Table matrix \"tab\" not found on file \"%F\".\n"},
        {"not_found", "#1\ndouble other(1,1)\n1\n", "tab", "Table matrix \"tab\" not found on file \"%F\".\n"},
        {"end_of_file", "#1\ndouble tab(2,3)\n1 2 3\n4 5\n", "tab",
         "End-of-file reached when reading numeric data of matrix \"tab(2,3)\" from file \"%F\"\n"},
        {"bad_number", "#1\ndouble tab(2,3)\n1 2 x\n", "tab",
         "Error in line 3 when reading numeric data of matrix \"tab(2,3)\" from file \"%F\"\n"},
        {"number_with_rest", "#1\ndouble tab(1,2)\n\n1 2abc\n", "tab",
         "Error in line 4 when reading numeric data of matrix \"tab(1,2)\" from file \"%F\"\n"},
        {"word_after_data", "#1\ndouble tab(1,2)\n1 2 x\n", "tab",
         "Error in line 3 when reading numeric data of matrix \"tab(1,2)\" from file \"%F\"\n"},
        // Only headers without valid sizes: an error instead of no matrix.
        {"unparsable_header", "#1\ndouble tab(a,3)\n1 2 3\ndouble tab(2,-1)\n", "tab",
         "Table matrix \"tab\" on file \"%F\" has no valid dimensions (line 4).\n"},
        // rows x cols that cannot be on the file (and would overflow) is refused before any allocation.
        {"huge_header", "#1\ndouble tab(4294967296,4294967296)\n1\n", "tab",
         "End-of-file reached when reading numeric data of matrix \"tab(4294967296,4294967296)\" from file \"%F\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = folder.path + "/" + c.name + ".txt";
        if (c.content == "-") folder.Write(std::string(c.name) + ".txt", "");
        else if (!c.content.empty()) folder.Write(std::string(c.name) + ".txt", c.content);
        std::string expected = c.expected;
        // Only the first "%F" is replaced, so an expected text may hold just one. A text without
        // it would make replace throw, because find then returns npos.
        expected.replace(expected.find("%F"), 2, file);
        const ReadResult r = Read(file, c.matrix);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.message, "Error: " + expected);
        // The row count must stay 0 even where the header was understood and only the data failed,
        // as in end_of_file.
        EXPECT_EQ(r.rows, 0u);
    }
}

// A block device node at `path` for the first loop device (major 7, minor 0), where this process may make one and
// the system lets it be opened (a missing driver is no hindrance: its open fails with ENXIO). Nothing is written.
bool MakeBlockDevice(const std::string& path) {
    constexpr unsigned kLoopMajor = 7;
    // Making a device node needs a privilege that ordinary users lack. A failure here means that
    // the case cannot be run, not that the reader is wrong.
    if (mknod(path.c_str(), S_IFBLK | 0600, makedev(kLoopMajor, 0)) != 0) return false;
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) return close(descriptor) == 0;
    // errno still belongs to the failed open, since no other call has run on this path.
    return errno == ENXIO;
}

// A table file that is no regular file, text or MAT, is refused before it is read, with what it is, and never
// waited on: a named pipe without a writer, or with one that holds it open and writes nothing, a pipe (named by
// a link to /dev/fd/<n>, as `<(...)` names one), a folder, a character device, a block device. The name decides
// the reader (".mat": matio), as it does for the models.
TEST(TableFile, AFileThatIsNoRegularFileIsRefusedBeforeItIsRead) {
    TempFolder folder;
    // Says what is put at the path before the read. Given stands for a path that already exists on
    // the system and is used as it is, outside the folder.
    enum class Made { Nothing, NamedPipe, NamedPipeWithWriter, Pipe, Folder, BlockDevice, Given };
    struct Case {
        const char* name; // in the folder; absolute for a given file
        Made made;
        std::string expected; // "%F" stands for the file name
    };
    const Case cases[] = {
        {"pipe.txt", Made::NamedPipe, "Not possible to open file \"%F\": it is a named pipe\n"},
        {"pipe_with_writer.txt", Made::NamedPipeWithWriter, "Not possible to open file \"%F\": it is a named pipe\n"},
        {"pipe.mat", Made::NamedPipe, "Not possible to open file \"%F\": it is a named pipe\n"},
        {"pipe_with_writer.mat", Made::NamedPipeWithWriter, "Not possible to open file \"%F\": it is a named pipe\n"},
        {"anonymous.txt", Made::Pipe, "Not possible to open file \"%F\": it is a pipe\n"},
        {"anonymous.mat", Made::Pipe, "Not possible to open file \"%F\": it is a pipe\n"},
        {"folder.txt", Made::Folder, "Not possible to open file \"%F\": it is a folder\n"},
        {"folder.mat", Made::Folder, "Not possible to open file \"%F\": it is a folder\n"},
        {"/dev/null", Made::Given, "Not possible to open file \"%F\": it is a device\n"},
        {"loop.txt", Made::BlockDevice, "Not possible to open file \"%F\": it is a block device\n"},
        {"loop.mat", Made::BlockDevice, "Not possible to open file \"%F\": it is a block device\n"},
        {"missing.mat", Made::Nothing, "Not possible to open file \"%F\": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.made == Made::Given ? c.name : folder.path + "/" + c.name;
        int writer = -1;
        if (c.made == Made::NamedPipe || c.made == Made::NamedPipeWithWriter) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
        if (c.made == Made::NamedPipeWithWriter) {
            // On Linux, opening a named pipe with O_RDWR succeeds without a partner, whereas
            // O_WRONLY with O_NONBLOCK would fail with ENXIO as long as nobody reads.
            ASSERT_GE(writer = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC), 0);
        }
        int ends[2] = {-1, -1};
        if (c.made == Made::Pipe) {
            // Both ends stay open in this process during the read. With the write end closed, a
            // reader would see end of file at once, and the case would no longer show that nothing
            // waits on the pipe.
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            ASSERT_EQ(symlink(("/dev/fd/" + std::to_string(ends[0])).c_str(), file.c_str()), 0);
        }
        if (c.made == Made::Folder) {
            ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        }
        if (c.made == Made::BlockDevice && !MakeBlockDevice(file)) {
            std::cout << c.name << " skipped: no block device can be made and opened here (it needs root)\n";
            // Skipping here leaves nothing open: for a block device neither writer nor ends has
            // been set.
            continue;
        }
        std::string expected = c.expected;
        expected.replace(expected.find("%F"), 2, file);
        Instance in;
        size_t rows = 0, cols = 0;
        EXPECT_TRUE(in.Fails([&] { std::free(ModelicaIO_readRealTable(file.c_str(), "tab", &rows, &cols, 0)); }));
        EXPECT_EQ(in.NewestMessage(), "Error: " + expected);
        EXPECT_EQ(rows, 0u);
        // The descriptors are closed only after the checks, because the pipes must have their
        // writers while the table is read. The -1 values mark what this case did not open.
        if (writer >= 0) close(writer);
        for (const int end : ends)
            if (end >= 0) close(end);
    }
}

// The counterpart of unparsable_header: a header with bad sizes is an error only when no valid
// header for the same matrix follows.
TEST(TableFile, AValidHeaderAfterAnUnparsableOneIsRead) {
    TempFolder folder;
    const ReadResult r = Read(folder.Write("t.txt", "#1\ndouble tab(x,1)\ndouble tab(1,1)\n5\n"), "tab");
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.values, (std::vector<double>{5}));
}

TEST(TableFile, EncryptedEndOfFileInTheData) {
    TempFolder folder;
    // The text has 23 bytes, one full block and 7 bytes more, and holds two of the four values.
    // What fills up the second block must not be taken for numbers or for a bad number: the text
    // expected is the one for the end of the file.
    const std::string encrypted = folder.Encrypt(folder.Write("t.txt", "#1\ndouble tab(2,2)\n1 2\n"));
    const ReadResult r = Read(encrypted, "tab");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.message,
              "Error: End-of-file reached when reading numeric data of matrix \"tab(2,2)\" from file \"" + encrypted + "\"\n");
}

TEST(TableFile, DecryptingLineReaderRefusesBadBuffers) {
    TempFolder folder;
    const std::string encrypted = folder.Encrypt(folder.Write("t.txt", "#1\n"));
    struct Case {
        size_t size;
        size_t offset;
        const char* message;
    };
    // A buffer of 16 bytes is refused even at offset 0. With 64 bytes the size passes, but offset
    // 63 leaves a single byte. The file itself is a proper encrypted table file, so only the
    // buffer can be the cause.
    for (const Case& c : {Case{16, 0, "Error: Read buffer size is too small.\n"},
                          Case{64, 63, "Error: Invalid offset for read buffer.\n"}}) {
        Instance in;
        // Opened outside the callback, so that the handle can be closed below however the read
        // ends.
        FILE* file = std::fopen(encrypted.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(in.Fails([&] {
            vek::TableLineBuffer line(c.size);
            size_t offset = c.offset;
            vek::readTxtTableLineDecrypt(line, file, offset);
        }));
        std::fclose(file);
        EXPECT_EQ(in.NewestMessage(), c.message);
    }
}

} // namespace
