/* Frames of hand-written code that compilers do not make but GCC's unwinder follows (hand_written_frames.h): each
 * rule true to its frame, so that a throw crosses it and a walk that reads it finds the caller. */
#include "hand_written_frames.h"

/* A function that saves rbx and calls the callback with the rules remembered as `remember` says, restored after. */
#define CALL_IN_REMEMBERED_STATE(name, remember, restore)                                                             \
    ".globl " #name "\n"                                                                                              \
    ".hidden " #name "\n"                                                                                             \
    ".type " #name ", @function\n" #name ":\n"                                                                        \
    ".cfi_startproc\n"                                                                                                \
    "push %rbx\n"                                                                                                     \
    ".cfi_adjust_cfa_offset 8\n"                                                                                      \
    ".cfi_offset %rbx, -16\n" remember "call *%rdi\n" restore "pop %rbx\n"                                           \
    ".cfi_adjust_cfa_offset -8\n"                                                                                     \
    "ret\n"                                                                                                           \
    ".cfi_endproc\n"                                                                                                  \
    ".size " #name ", .-" #name "\n"
#define REMEMBER ".cfi_remember_state\n"
#define RESTORE ".cfi_restore_state\n"
#define THREE(directive) directive directive directive
#define FIVE(directive) THREE(directive) directive directive

__asm__(".text\n"
        ".globl call_in_big_frame\n"
        ".hidden call_in_big_frame\n"
        ".type call_in_big_frame, @function\n"
        "call_in_big_frame:\n"
        ".cfi_startproc\n"
        "sub $40008, %rsp\n" /* the stack stays aligned for the call */
        ".cfi_adjust_cfa_offset 40008\n"
        "mov %rbx, (%rsp)\n"
        ".cfi_offset %rbx, -40016\n"
        "call *%rdi\n"
        "mov (%rsp), %rbx\n"
        ".cfi_restore %rbx\n"
        "add $40008, %rsp\n"
        ".cfi_adjust_cfa_offset -40008\n"
        "ret\n"
        ".cfi_endproc\n"
        ".size call_in_big_frame, .-call_in_big_frame\n"

        CALL_IN_REMEMBERED_STATE(call_in_state_remembered_three_deep, THREE(REMEMBER), THREE(RESTORE))
        CALL_IN_REMEMBERED_STATE(call_in_state_remembered_five_deep, FIVE(REMEMBER), FIVE(RESTORE)));
