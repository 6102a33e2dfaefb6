/* Functions whose call frame information GCC's unwinder follows, and a throw crosses, but the trap handler's frame
 * walk does not read (unread_call_frames.c): each calls `callback` once inside such a frame. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* A 40,000-byte frame whose rbx is saved at its bottom, 40,016 bytes below its CFA. */
void call_in_big_frame(void (*callback)(void));

/* The rules remembered three deep (DW_CFA_remember_state) around the call. */
void call_in_deeply_remembered_state(void (*callback)(void));

#ifdef __cplusplus
}
#endif
