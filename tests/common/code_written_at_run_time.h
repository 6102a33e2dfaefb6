/* Code written at run time, as a JIT compiler writes it: in an executable page of its own, in no loaded object,
 * described by unwind information registered with GCC's unwinder (__register_frame), which a throw then follows
 * (code_written_at_run_time.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* A function that calls `target` with the arguments it was given (up to six in registers), or null where no page
 * could be had. */
void* write_caller_at_run_time(void* target);

/* Its unwind information taken back from GCC's unwinder and its page unmapped. */
void forget_caller_written_at_run_time(void* function);

#ifdef __cplusplus
}
#endif
