/* Frames of hand-written code that compilers do not make (hand_written_frames.h). Each rule of a followed frame is
 * true to it, so that a throw crosses it and a walk that reads it finds the caller; the frames that go round for
 * ever say so in rules that lie about their caller, while their code returns as any other. */
#include "hand_written_frames.h"

#include <stdalign.h>

/* frames_without_table.c */
void call_under_unknown_augmentation(void (*callback)(void));

/* ---- Frames whose rules gas writes */

#define FUNCTION(name)                                                                                                \
    ".globl " #name "\n"                                                                                              \
    ".hidden " #name "\n"                                                                                             \
    ".type " #name ", @function\n" #name ":\n"
#define END(name) ".size " #name ", .-" #name "\n"

/* A function that saves rbx and calls the callback with `rules` in force, undone after. */
#define CALL_UNDER(name, rules, undone)                                                                               \
    FUNCTION(name)                                                                                                    \
    ".cfi_startproc\n"                                                                                                \
    "push %rbx\n"                                                                                                     \
    ".cfi_adjust_cfa_offset 8\n"                                                                                      \
    ".cfi_offset %rbx, -16\n" rules "call *%rdi\n" undone "pop %rbx\n"                                                \
    ".cfi_adjust_cfa_offset -8\n"                                                                                     \
    "ret\n"                                                                                                           \
    ".cfi_endproc\n" END(name)
#define REMEMBER ".cfi_remember_state\n"
#define RESTORE ".cfi_restore_state\n"
#define THREE(directive) directive directive directive
#define FIVE(directive) THREE(directive) directive directive
#define FORTY(directive) FIVE(FIVE(directive)) FIVE(THREE(directive))
/* A state remembered, changed to one that would end the walk (the return address undefined), and the location
 * moved on: forty of these restored before the call leave the rules of the frame. */
#define LIE_REMEMBERED REMEMBER ".cfi_undefined %rip\n" "nop\n"
#define LIE_UNDONE RESTORE "nop\n"

__asm__(".text\n"
        FUNCTION(call_in_big_frame)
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
        ".cfi_endproc\n" END(call_in_big_frame)

        CALL_UNDER(call_in_state_remembered_three_deep, THREE(REMEMBER), THREE(RESTORE))
        CALL_UNDER(call_in_state_remembered_five_deep, FIVE(REMEMBER), FIVE(RESTORE))
        /* Forty deep before the call, each with a state that ends the walk, restored before it; and forty deep
         * around it. */
        CALL_UNDER(call_in_state_remembered_forty_deep, FORTY(LIE_REMEMBERED) FORTY(LIE_UNDONE) FORTY(REMEMBER),
                   FORTY(RESTORE))
        /* SPARC's register windows: nothing on x86-64. */
        CALL_UNDER(call_after_window_save, ".cfi_escape 0x2d\n", "")
        /* The CFA as an expression (rsp + 16, DW_CFA_def_cfa_expression), then an offset for a CFA of a register,
         * which changes nothing while the expression gives the CFA. */
        CALL_UNDER(call_with_cfa_offset_after_expression,
                   ".cfi_escape 0x0f, 0x02, 0x77, 0x10\n"
                   ".cfi_def_cfa_offset 4096\n",
                   ".cfi_def_cfa %rsp, 16\n")
        /* An expression that is no longer the CFA's (rsp + 1000), then a register for it: rsp plus the offset
         * kept from before the expression. */
        CALL_UNDER(call_with_cfa_register_after_expression,
                   ".cfi_escape 0x0f, 0x03, 0x77, 0xe8, 0x07\n"
                   ".cfi_def_cfa_register %rsp\n",
                   "")
        /* rbx's place by an expression with an operation GCC's unwinder does not know (DW_CFA_expression rbx:
         * DW_OP_call_frame_cfa, lit16, minus: CFA - 16, where it is): the caller's rbx, which finding the caller does
         * not need, unknown to the walk. */
        CALL_UNDER(call_with_register_rule_gcc_cannot_read, ".cfi_escape 0x10, 0x03, 0x03, 0x9c, 0x40, 0x1c\n",
                   ".cfi_offset %rbx, -16\n")
        /* The return address said to be the frame's own (DW_CFA_same_value): GCC's unwinder finds the same
         * instruction as its caller, at the same row, again and again. */
        CALL_UNDER(call_returning_to_itself, ".cfi_same_value %rip\n", ".cfi_offset %rip, -8\n")

        /* Frames that lead to each other: the CFA is the stack pointer, and the return address and rbx swap
         * (rbx holds the return address of a second call, which never runs, whose rules are the same): GCC's
         * unwinder goes between the two instructions for ever. */
        FUNCTION(call_in_a_cycle_of_frames)
        ".cfi_startproc\n"
        "push %rbx\n"
        ".cfi_adjust_cfa_offset 8\n"
        ".cfi_offset %rbx, -16\n"
        "lea .Lsecond_return(%rip), %rbx\n"
        ".cfi_remember_state\n"
        ".cfi_def_cfa_offset 0\n"
        ".cfi_register %rip, %rbx\n"
        ".cfi_register %rbx, %rip\n"
        "call *%rdi\n"
        "jmp .Lcycle_left\n"
        "call *%rdi\n"
        ".Lsecond_return:\n"
        ".Lcycle_left:\n"
        ".cfi_restore_state\n"
        "pop %rbx\n"
        ".cfi_adjust_cfa_offset -8\n"
        "ret\n"
        ".cfi_endproc\n" END(call_in_a_cycle_of_frames)

        /* Calls the callback on the stack whose top is the second argument, its own frame kept by rbp. */
        FUNCTION(call_on_stack)
        ".cfi_startproc\n"
        "push %rbp\n"
        ".cfi_adjust_cfa_offset 8\n"
        ".cfi_offset %rbp, -16\n"
        "mov %rsp, %rbp\n"
        ".cfi_def_cfa_register %rbp\n"
        "mov %rsi, %rsp\n"
        "call *%rdi\n"
        "mov %rbp, %rsp\n"
        ".cfi_def_cfa_register %rsp\n"
        "pop %rbp\n"
        ".cfi_adjust_cfa_offset -8\n"
        ".cfi_restore %rbp\n"
        "ret\n"
        ".cfi_endproc\n" END(call_on_stack));

void call_in_big_frame(void (*callback)(void));
void call_in_state_remembered_three_deep(void (*callback)(void));
void call_in_state_remembered_five_deep(void (*callback)(void));
void call_in_state_remembered_forty_deep(void (*callback)(void));
void call_after_window_save(void (*callback)(void));
void call_with_cfa_offset_after_expression(void (*callback)(void));
void call_with_cfa_register_after_expression(void (*callback)(void));
void call_with_register_rule_gcc_cannot_read(void (*callback)(void));
void call_returning_to_itself(void (*callback)(void));
void call_in_a_cycle_of_frames(void (*callback)(void));
void call_on_stack(void (*callback)(void), void* top);

/* The stack that call_on_stack switches to lies in this frame, above the CFA of call_on_stack's: that frame's
 * stack pointer lies above its CFA. Large enough for a signal's frame and the handlers', and a throw. */
enum { kStackAboveTheCfa = 64 * 1024 };

__attribute__((noinline)) static void call_on_a_stack_above_the_cfa(void (*callback)(void)) {
    alignas(16) char stack[kStackAboveTheCfa];
    call_on_stack(callback, stack + sizeof stack);
}

/* ---- Frames whose CIEs are written here: gas writes one kind of CIE */

/* A CIE (`label`) of version `version`, augmentation "zR" (FDE addresses pc-relative, 4 bytes), whose return
 * address is in register `column`, and whose initial instructions are `rules` (bytes). */
#define CIE(label, version, version_fields, column, rules)                                                            \
    ".section .eh_frame,\"a\",@unwind\n" #label ":\n"                                                                  \
    ".long " #label "_end - " #label "_start\n" #label "_start:\n"                                                    \
    ".long 0\n"                                                                                                       \
    ".byte " #version "\n"                                                                                            \
    ".asciz \"zR\"\n" version_fields ".uleb128 1\n"                                                                   \
    ".sleb128 -8\n"                                                                                                   \
    ".uleb128 " #column "\n"                                                                                          \
    ".uleb128 1\n"                                                                                                    \
    ".byte 0x1b\n"                                                                                                    \
    ".byte " rules "\n"                                                                                               \
    ".balign 8, 0\n" #label "_end:\n"                                                                                 \
    ".text\n"

/* The FDE of function `name` (which ends at `name`_end) under CIE `cie`, with `instructions` (bytes). */
#define FDE(cie, name, instructions)                                                                                  \
    ".section .eh_frame,\"a\",@unwind\n"                                                                              \
    ".long " #name "_fde_end - " #name "_fde_start\n" #name "_fde_start:\n"                                           \
    ".long " #name "_fde_start - " #cie "\n"                                                                          \
    ".long " #name " - .\n"                                                                                           \
    ".long " #name "_end - " #name "\n"                                                                               \
    ".uleb128 0\n"                                                                                                    \
    ".byte " instructions "\n"                                                                                        \
    ".balign 8, 0\n" #name "_fde_end:\n"                                                                              \
    ".text\n"

/* DW_CFA_def_cfa rsp 8, DW_CFA_offset rip at CFA - 8: where a call leaves the return address. */
#define AT_CALL "0x0c, 7, 8, 0x90, 1"
/* After push %rbx: DW_CFA_advance_loc 1, DW_CFA_def_cfa_offset 16, DW_CFA_offset rbx at CFA - 16. */
#define RBX_PUSHED "0x41, 0x0e, 16, 0x83, 2"

__asm__(
    /* A register that the CIE says is saved (rbx at CFA - 16), restored by the FDE (DW_CFA_restore): GCC's unwinder
     * takes a restored register for the frame's own, whatever the CIE said, and so it is here: the slot holds
     * something else, and rbx keeps the caller's value, which gives the caller's CFA. */
    CIE(.Lcie_saving_rbx, 1, "", 16, AT_CALL ", 0x83, 2")
    FUNCTION(call_with_register_restored)
    ".cfi_startproc\n"
    "push %rbx\n"
    ".cfi_adjust_cfa_offset 8\n"
    ".cfi_offset %rbx, -16\n"
    "mov %rsp, %rbx\n"
    ".cfi_def_cfa_register %rbx\n"
    "call .Lregister_restored\n"
    "pop %rbx\n"
    ".cfi_def_cfa %rsp, 8\n"
    ".cfi_restore %rbx\n"
    "ret\n"
    ".cfi_endproc\n" END(call_with_register_restored)
    ".Lregister_restored:\n"
    "push %rsp\n"
    "call *%rdi\n"
    "add $8, %rsp\n"
    "ret\n"
    ".Lregister_restored_end:\n"
    FDE(.Lcie_saving_rbx, .Lregister_restored, "0x41, 0x0e, 16, 0xc3")

    /* The return address in rax's column (0), as the CIE says. */
    CIE(.Lcie_returning_by_rax, 1, "", 0, "0x0c, 7, 8, 0x80, 1")
    FUNCTION(call_with_return_address_in_rax)
    "push %rbx\n"
    "call *%rdi\n"
    "pop %rbx\n"
    "ret\n"
    "call_with_return_address_in_rax_end:\n" END(call_with_return_address_in_rax)
    FDE(.Lcie_returning_by_rax, call_with_return_address_in_rax, RBX_PUSHED)

    /* A CIE of version 4, with the address and segment sizes. */
    CIE(.Lcie_version_4, 4, ".byte 8, 0\n", 16, AT_CALL)
    FUNCTION(call_under_version_4_cie)
    "push %rbx\n"
    "call *%rdi\n"
    "pop %rbx\n"
    "ret\n"
    "call_under_version_4_cie_end:\n" END(call_under_version_4_cie)
    FDE(.Lcie_version_4, call_under_version_4_cie, RBX_PUSHED));

void call_with_register_restored(void (*callback)(void));
void call_with_return_address_in_rax(void (*callback)(void));
void call_under_version_4_cie(void (*callback)(void));

const struct HandWrittenFrame kHandWrittenFrames[] = {
    {"RegisterSavedFarBelowTheCfa", call_in_big_frame, FRAME_FOLLOWED},
    {"StatesRememberedThreeDeep", call_in_state_remembered_three_deep, FRAME_FOLLOWED},
    {"StatesRememberedFiveDeep", call_in_state_remembered_five_deep, FRAME_FOLLOWED},
    {"StatesRememberedFortyDeep", call_in_state_remembered_forty_deep, FRAME_FOLLOWED},
    {"WindowSave", call_after_window_save, FRAME_FOLLOWED},
    {"RegisterRestoredThatTheCieSaves", call_with_register_restored, FRAME_FOLLOWED},
    {"CfaOffsetAfterACfaExpression", call_with_cfa_offset_after_expression, FRAME_FOLLOWED},
    {"CfaRegisterAfterACfaExpression", call_with_cfa_register_after_expression, FRAME_FOLLOWED},
    {"StackAboveTheCfa", call_on_a_stack_above_the_cfa, FRAME_FOLLOWED},
    {"ReturnAddressInRax", call_with_return_address_in_rax, FRAME_FOLLOWED},
    {"CieOfVersion4", call_under_version_4_cie, FRAME_FOLLOWED},
    {"UnknownAugmentationInAnObjectWithoutSearchTable", call_under_unknown_augmentation, FRAME_FOLLOWED},
    {"RegisterRuleGccCannotRead", call_with_register_rule_gcc_cannot_read, FRAME_READ_PAST},
    {"ReturningToItself", call_returning_to_itself, FRAME_GOES_ROUND},
    {"CycleOfFrames", call_in_a_cycle_of_frames, FRAME_GOES_ROUND},
    {"UnknownCallFrameInstruction", call_after_unknown_instruction, FRAME_READ_BY_NEITHER},
};
const int kHandWrittenFrameCount = sizeof kHandWrittenFrames / sizeof kHandWrittenFrames[0];
