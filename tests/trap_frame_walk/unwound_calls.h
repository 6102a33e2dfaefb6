/* Code built without unwind information (unwound_calls.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Calls callee(x + k) for k in [0, rounds) between loops of its own; the sum of what it returned and looped. */
double trap_walk_call_unwound(double (*callee)(double), double x, int rounds);

#ifdef __cplusplus
}
#endif
