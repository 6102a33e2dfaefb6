// What the solvers link of the Fortran runtime where LAPACK and BLAS are linked in as archives (self-contained
// builds): Fortran's string concatenation, by which the routines build the options that pick their block sizes,
// and the argument checker, which prints LAPACK's text and lets the routine fail instead of ending the master's
// process (LAPACK's own ends it, with status 0).
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "vek_lapack.h"

extern "C" void _gfortran_concat_string(size_t destinationLength, char* destination, size_t leftLength,
                                        const char* left, size_t rightLength, const char* right);

namespace {

struct Concatenation {
    size_t destinationLength;
    const char* left;
    const char* right;
    const char* result;
};

TEST(FortranRuntime, ConcatenationIsCutAtTheDestinationsLengthOrPaddedWithBlanks) {
    const Concatenation cases[] = {
        {2, "L", "T", "LT"},     // the routines' own use: two options into two characters
        {5, "L", "T", "LT   "},  // padded
        {3, "AB", "CD", "ABC"},  // the right one cut
        {1, "AB", "CD", "A"},    // the left one cut, the right one not reached
        {4, "", "XY", "XY  "},   // an empty left one
    };
    for (const Concatenation& c : cases) {
        std::string destination(c.destinationLength, '?');
        _gfortran_concat_string(c.destinationLength, destination.data(), std::string(c.left).size(), c.left,
                                std::string(c.right).size(), c.right);
        EXPECT_EQ(destination, c.result) << c.left << " // " << c.right << " into " << c.destinationLength;
    }
}

TEST(FortranRuntime, AnIllegalArgumentFailsTheRoutineWithLapacksText) {
    const lapack_int n = 2, nrhs = 1, lda = 2, ldb = 2;
    double a[4] = {1, 0, 0, 1}, b[2] = {1, 1};
    lapack_int ipiv[2] = {1, 2}, info = 0;
    testing::internal::CaptureStdout();
    dgetrs_("X", &n, &nrhs, a, &lda, ipiv, b, &ldb, &info, 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info, -1); // the first argument, TRANS
    EXPECT_EQ(printed, " ** On entry to DGETRS parameter number  1 had an illegal value\n");
    EXPECT_EQ(b[0], 1.0); // nothing solved
    EXPECT_EQ(b[1], 1.0);
}

} // namespace
