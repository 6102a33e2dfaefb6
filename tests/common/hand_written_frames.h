/* Frames of hand-written code whose call frame information compilers do not emit (hand_written_frames.c, and
 * frames_without_table.c in an object of its own): each function calls `callback` once inside such a frame. The
 * table says what GCC's unwinder, and so a throw, does with each; the trap handler's frame walk must do the same. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum HandWrittenFrameKind {
    FRAME_FOLLOWED,        /* GCC's unwinder follows it to its caller: a throw crosses it */
    FRAME_GOES_ROUND,      /* GCC's unwinder goes round for ever from it: no throw gets past */
    FRAME_READ_PAST,       /* GCC's unwinder cannot read a rule of a register that finding the caller does not need
                              (it aborts; no throw crosses it): the walk follows it to its caller */
    FRAME_READ_BY_NEITHER  /* GCC's unwinder cannot read it (it aborts): nor can the walk */
};

struct HandWrittenFrame {
    const char* name;
    void (*call)(void (*callback)(void));
    enum HandWrittenFrameKind kind;
};

extern const struct HandWrittenFrame kHandWrittenFrames[];
extern const int kHandWrittenFrameCount;

/* A frame that neither reads (an unknown call frame instruction), in an object without a search table. */
void call_after_unknown_instruction(void (*callback)(void));

#ifdef __cplusplus
}
#endif
