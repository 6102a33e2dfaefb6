/* Functions of hand-written code whose call frame information compilers do not emit but GCC's unwinder follows,
 * and a throw crosses (hand_written_frames.c): each calls `callback` once inside such a frame. The trap handler's
 * frame walk reads the first two; the third lies beyond its limits. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* A 40,000-byte frame whose rbx is saved at its bottom, 40,016 bytes below its CFA. */
void call_in_big_frame(void (*callback)(void));

/* The rules remembered three deep (DW_CFA_remember_state) around the call. */
void call_in_state_remembered_three_deep(void (*callback)(void));

/* The same five deep: more than the walk keeps. */
void call_in_state_remembered_five_deep(void (*callback)(void));

#ifdef __cplusplus
}
#endif
