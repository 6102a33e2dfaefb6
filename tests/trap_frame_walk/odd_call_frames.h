/* A function whose call frame information uses the rarer instructions and expression operations (odd_call_frames.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Calls callback four times, each under other rules for the same frame. */
void trap_walk_odd_frames(void (*callback)(void));

#ifdef __cplusplus
}
#endif
