/* A function whose call frame information uses the rarer instructions and expression operations, each rule true
 * to the frame, around four calls of a callback: a walk through it is compared with GCC's unwinder, which reads
 * the same rules on its own. (A .cfi_escape's bytes go into the frame's instructions as they are; one check a
 * line.) */
#include "odd_call_frames.h"

__asm__(".text\n"
        /* The caller's CFA lies 16 bytes above its frame pointer, which lies 16 bytes above the CFA of the
         * function it calls: rules of that function for rbp have something to get right. */
        ".globl trap_walk_odd_frames\n"
        ".hidden trap_walk_odd_frames\n"
        ".type trap_walk_odd_frames, @function\n"
        "trap_walk_odd_frames:\n"
        ".cfi_startproc\n"
        "push %rbp\n"
        ".cfi_def_cfa_offset 16\n"
        ".cfi_offset %rbp, -16\n"
        "mov %rsp, %rbp\n"
        ".cfi_def_cfa_register %rbp\n"
        "sub $16, %rsp\n"
        "call trap_walk_odd_rules\n"
        "leave\n"
        ".cfi_def_cfa %rsp, 8\n"
        "ret\n"
        ".cfi_endproc\n"
        ".size trap_walk_odd_frames, .-trap_walk_odd_frames\n"

        ".type trap_walk_odd_rules, @function\n"
        "trap_walk_odd_rules:\n"
        ".cfi_startproc\n"
        "push %rbp\n"
        ".cfi_def_cfa_offset 16\n"
        ".cfi_offset %rbp, -16\n"
        "push %rbx\n"
        ".cfi_def_cfa_offset 24\n"
        ".cfi_offset %rbx, -24\n"
        "push %r12\n"
        ".cfi_def_cfa_offset 32\n"
        ".cfi_offset %r12, -32\n"
        "mov %rdi, %rbx\n"

        /* 1: a remembered state, the CFA through rbp, registers undefined and of the same value, an args size */
        ".cfi_remember_state\n"
        "mov %rsp, %rbp\n"
        ".cfi_def_cfa_register %rbp\n"
        ".cfi_undefined %r11\n"
        ".cfi_same_value %r10\n"
        ".cfi_escape 0x2e, 0x00\n" /* DW_CFA_GNU_args_size 0 */
        "call *%rbx\n"
        ".skip 300, 0x90\n" /* the next row lies further than one byte's advance */
        ".cfi_restore_state\n"

        /* 2: the CFA (rsp + 32) and the return address (read at CFA - 8) as expressions; each check after the
         * first operation leaves the value as it was where every operation computes what DWARF says */
        /* DW_CFA_def_cfa_expression, 137 bytes: */
        ".cfi_escape 0x0f, 0x89, 0x01\n"
        /* bregx rsp 0: S */
        ".cfi_escape 0x92, 0x07, 0x00\n"
        /* reg7 breg7 0 minus plus: S */
        ".cfi_escape 0x57, 0x77, 0x00, 0x1c, 0x22\n"
        /* regx rsp, bregx rsp 8, minus, lit8 plus plus */
        ".cfi_escape 0x90, 0x07, 0x92, 0x07, 0x08, 0x1c, 0x38, 0x22, 0x22\n"
        /* const2u 256 const2s -256 plus plus */
        ".cfi_escape 0x0a, 0x00, 0x01, 0x0b, 0x00, 0xff, 0x22, 0x22\n"
        /* const4u 7 const4s -7 plus plus */
        ".cfi_escape 0x0c, 0x07, 0x00, 0x00, 0x00, 0x0d, 0xf9, 0xff, 0xff, 0xff, 0x22, 0x22\n"
        /* const8u 5 const8s -5 plus plus */
        ".cfi_escape 0x0e, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0xfb, 0xff, 0xff, 0xff, 0xff, 0xff\n"
        ".cfi_escape 0xff, 0xff, 0x22, 0x22\n"
        /* constu 300 consts -300 plus plus */
        ".cfi_escape 0x10, 0xac, 0x02, 0x11, 0xd4, 0x7d, 0x22, 0x22\n"
        /* addr 0 plus */
        ".cfi_escape 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22\n"
        /* lit5 lit1 bra +1 (taken) lit9 lit5 minus plus */
        ".cfi_escape 0x35, 0x31, 0x28, 0x01, 0x00, 0x39, 0x35, 0x1c, 0x22\n"
        /* lit0 bra +1 (not taken) lit0 plus */
        ".cfi_escape 0x30, 0x28, 0x01, 0x00, 0x30, 0x22\n"
        /* skip +1 lit9 nop */
        ".cfi_escape 0x2f, 0x01, 0x00, 0x39, 0x96\n"
        /* lit0 plus_uconst 200 const1u 200 minus plus */
        ".cfi_escape 0x30, 0x23, 0xc8, 0x01, 0x08, 0xc8, 0x1c, 0x22\n"
        /* GNU_encoded_addr udata4 5, lit5 minus plus */
        ".cfi_escape 0xf1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x35, 0x1c, 0x22\n"
        /* GNU_encoded_addr pcrel sdata4 0 (a null pointer stays null) plus */
        ".cfi_escape 0xf1, 0x1b, 0x00, 0x00, 0x00, 0x00, 0x22\n"
        /* two pc-relative addresses 6 bytes apart, minus, plus_uconst 6 plus */
        ".cfi_escape 0xf1, 0x1b, 0x10, 0x00, 0x00, 0x00, 0xf1, 0x1b, 0x10, 0x00, 0x00, 0x00, 0x1c, 0x23, 0x06, 0x22\n"
        /* plus_uconst 32: the CFA */
        ".cfi_escape 0x23, 0x20\n"
        /* DW_CFA_val_expression rip, 192 bytes: */
        ".cfi_escape 0x16, 0x10, 0xc0, 0x01\n"
        /* const1s -8 plus: A, where the return address is */
        ".cfi_escape 0x09, 0xf8, 0x22\n"
        /* lit7 lit3 mod */
        ".cfi_escape 0x37, 0x33, 0x1d, 0x31, 0x1c, 0x22\n"
        /* lit3 lit2 mul */
        ".cfi_escape 0x33, 0x32, 0x1e, 0x36, 0x1c, 0x22\n"
        /* lit5 neg lit5 plus */
        ".cfi_escape 0x35, 0x1f, 0x35, 0x22, 0x22\n"
        /* lit5 neg abs */
        ".cfi_escape 0x35, 0x1f, 0x19, 0x35, 0x1c, 0x22\n"
        /* lit5 not: -6 */
        ".cfi_escape 0x35, 0x20, 0x09, 0xfa, 0x1c, 0x22\n"
        /* lit6 lit3 xor: 5 */
        ".cfi_escape 0x36, 0x33, 0x27, 0x35, 0x1c, 0x22\n"
        /* lit6 lit3 and: 2 */
        ".cfi_escape 0x36, 0x33, 0x1a, 0x32, 0x1c, 0x22\n"
        /* lit4 lit1 or: 5 */
        ".cfi_escape 0x34, 0x31, 0x21, 0x35, 0x1c, 0x22\n"
        /* lit12 lit2 shr: 3 */
        ".cfi_escape 0x3c, 0x32, 0x25, 0x33, 0x1c, 0x22\n"
        /* const1s -8 lit1 shra: -4 */
        ".cfi_escape 0x09, 0xf8, 0x31, 0x26, 0x09, 0xfc, 0x1c, 0x22\n"
        /* lit1 lit4 shl: 16 */
        ".cfi_escape 0x31, 0x34, 0x24, 0x40, 0x1c, 0x22\n"
        /* const1s -1 lit0 lt: 1 (signed) */
        ".cfi_escape 0x09, 0xff, 0x30, 0x2d, 0x31, 0x1c, 0x22\n"
        /* lit0 const1s -1 gt: 1 */
        ".cfi_escape 0x30, 0x09, 0xff, 0x2b, 0x31, 0x1c, 0x22\n"
        /* lit2 lit2 ge: 1 */
        ".cfi_escape 0x32, 0x32, 0x2a, 0x31, 0x1c, 0x22\n"
        /* lit3 lit2 le: 0 */
        ".cfi_escape 0x33, 0x32, 0x2c, 0x22\n"
        /* lit2 lit3 eq: 0 */
        ".cfi_escape 0x32, 0x33, 0x29, 0x22\n"
        /* lit2 lit3 ne: 1 */
        ".cfi_escape 0x32, 0x33, 0x2e, 0x31, 0x1c, 0x22\n"
        /* const1s -9 lit2 div: -4 */
        ".cfi_escape 0x09, 0xf7, 0x32, 0x1b, 0x09, 0xfc, 0x1c, 0x22\n"
        /* lit9 lit5 minus: 4 */
        ".cfi_escape 0x39, 0x35, 0x1c, 0x34, 0x1c, 0x22\n"
        /* lit1 lit2 lit3 rot: 3 1 2, weighed 16 4 1 by swap: 54 */
        ".cfi_escape 0x31, 0x32, 0x33, 0x17, 0x16, 0x34, 0x1e, 0x22, 0x16, 0x40, 0x1e, 0x22, 0x08, 0x36, 0x1c, 0x22\n"
        /* lit1 lit2 lit3 pick 2: 1 2 3 1, summed: 7 */
        ".cfi_escape 0x31, 0x32, 0x33, 0x15, 0x02, 0x22, 0x22, 0x22, 0x37, 0x1c, 0x22\n"
        /* lit1 lit2 over: 1 2 1, summed: 4 */
        ".cfi_escape 0x31, 0x32, 0x14, 0x22, 0x22, 0x34, 0x1c, 0x22\n"
        /* lit3 dup plus: 6 */
        ".cfi_escape 0x33, 0x12, 0x22, 0x36, 0x1c, 0x22\n"
        /* lit1 lit2 drop: 1 */
        ".cfi_escape 0x31, 0x32, 0x13, 0x31, 0x1c, 0x22\n"
        /* dup deref_size 4, over deref, low half: equal */
        ".cfi_escape 0x12, 0x94, 0x04, 0x14, 0x06, 0x0c, 0xff, 0xff, 0xff, 0xff, 0x1a, 0x1c, 0x22\n"
        /* dup deref_size 1, over deref_size 2, low byte: equal */
        ".cfi_escape 0x12, 0x94, 0x01, 0x14, 0x94, 0x02, 0x0a, 0xff, 0x00, 0x1a, 0x1c, 0x22\n"
        /* deref_size 8: the return address */
        ".cfi_escape 0x94, 0x08\n"
        "call *%rbx\n"
        ".cfi_def_cfa %rsp, 32\n"
        ".cfi_offset %rip, -8\n"

        /* 3: the return address in a register, the stack pointer and the caller's rbp value offsets, offsets in
         * their extended forms, a factored CFA */
        "mov 24(%rsp), %r12\n"
        ".cfi_register %rip, %r12\n"
        ".cfi_val_offset %rsp, 0\n"
        ".cfi_val_offset %rbp, 16\n"
        ".cfi_escape 0x05, 0x03, 0x03\n" /* DW_CFA_offset_extended rbx, 3 * -8 */
        ".cfi_escape 0x11, 0x0c, 0x04\n" /* DW_CFA_offset_extended_sf r12, 4 * -8 */
        ".cfi_escape 0x12, 0x07, 0x7c\n" /* DW_CFA_def_cfa_sf rsp, -4 * -8 */
        ".cfi_escape 0x13, 0x7c\n"       /* DW_CFA_def_cfa_offset_sf -4 * -8 */
        "call *%rbx\n"

        /* 4: the return address where the call put it, the stack pointer, rbx and rbp back to the CIE's rules (rbx
         * its own rule again). (GCC's unwinder takes a restored register for unsaved, whatever the CIE's rule: the
         * return address, which the CIE saves, is never restored.) */
        ".cfi_offset %rip, -8\n"
        ".cfi_restore %rsp\n"
        ".cfi_escape 0x06, 0x03\n" /* DW_CFA_restore_extended rbx */
        ".cfi_offset %rbx, -24\n"
        "mov 16(%rsp), %rbp\n" /* the caller's rbp again: the CIE's rule (the same value) holds */
        ".cfi_restore %rbp\n"
        "call *%rbx\n"

        "pop %r12\n"
        ".cfi_def_cfa_offset 24\n"
        "pop %rbx\n"
        ".cfi_def_cfa_offset 16\n"
        "pop %rbp\n"
        ".cfi_def_cfa_offset 8\n"
        "ret\n"
        ".cfi_endproc\n"
        ".size trap_walk_odd_rules, .-trap_walk_odd_rules\n");
