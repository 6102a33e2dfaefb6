// What the reference LAPACK and BLAS archives need of the Fortran runtime, where they are linked into a model
// library: GNU Fortran's runtime library cannot be (its archive is not position-independent throughout), and
// of it the routines we call need only string concatenation and the argument checker's output. Linked only with
// the archives; where LAPACK is a shared library, it brings the Fortran runtime along.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "vek_lapack.h"

namespace {

constexpr char kFortranBlank = ' ';

// Length of a Fortran string argument without its trailing blanks.
size_t TrimmedLength(const char* text, size_t length) {
    while (length > 0 && text[length - 1] == kFortranBlank) --length;
    return length;
}

} // namespace

extern "C" {

// left // right assigned to a character variable of destinationLength: cut at its end, padded with blanks.
// (The routines build the option string they hand to ILAENV so, which picks their block sizes.)
void _gfortran_concat_string(size_t destinationLength, char* destination, size_t leftLength, const char* left,
                             size_t rightLength, const char* right) {
    const size_t fromLeft = std::min(leftLength, destinationLength);
    memcpy(destination, left, fromLeft);
    const size_t fromRight = std::min(rightLength, destinationLength - fromLeft);
    memcpy(destination + fromLeft, right, fromRight);
    memset(destination + fromLeft + fromRight, kFortranBlank, destinationLength - fromLeft - fromRight);
}

// LAPACK's and BLAS's argument checker, reached only by a call with an illegal argument: the runtime's callers
// pass valid ones. It prints LAPACK's text, as LAPACK's own does, but does not end the master's process (LAPACK's
// would, with status 0): it returns, and the routine returns with its INFO at minus the argument's number,
// which the runtime's callers take for a failure. Weak: a test program may put its own checker in its place.
__attribute__((weak)) void xerbla_(const char* routine, const lapack_int* parameter, size_t routineLength) {
    printf(" ** On entry to %.*s parameter number %2d had an illegal value\n",
           static_cast<int>(TrimmedLength(routine, routineLength)), routine, static_cast<int>(*parameter));
    fflush(stdout);
}

} // extern "C"
