/* Code built without unwind information (CMakeLists.txt), as a master's helper may be: no walk can follow a
 * frame of it to its caller. */
#include "unwound_calls.h"

double trap_walk_call_unwound(double (*callee)(double), double x, int rounds) {
    volatile double sum = 0.0;
    for (int round = 0; round < rounds; ++round) {
        sum = sum + callee(x + round);
        for (int k = 0; k < 64; ++k) sum = sum * 0.5 + k;
    }
    return sum;
}
