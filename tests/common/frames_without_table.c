/* Frames of hand-written code in an object of their own (hand_written_frames.h), whose call frame information the
 * linker cannot sort into a search table: it writes the .eh_frame_hdr without one (and says so), and an unwinder
 * searches the records one by one. */

/* An augmentation letter that no unwinder knows ('X'), after those it knows: the letters end there, and the
 * augmentation data's length gives the place of the instructions. */
__asm__(".section .eh_frame,\"a\",@unwind\n"
        ".Lcie_unknown_letter:\n"
        ".long .Lcie_unknown_letter_end - .Lcie_unknown_letter_start\n"
        ".Lcie_unknown_letter_start:\n"
        ".long 0\n"
        ".byte 1\n"
        ".asciz \"zRX\"\n"
        ".uleb128 1\n"
        ".sleb128 -8\n"
        ".byte 16\n"
        ".uleb128 2\n"           /* the augmentation data: R's encoding, and a byte of X's */
        ".byte 0x1b, 0xff\n"
        ".byte 0x0c, 7, 8, 0x90, 1\n" /* DW_CFA_def_cfa rsp 8, DW_CFA_offset rip at CFA - 8 */
        ".balign 8, 0\n"
        ".Lcie_unknown_letter_end:\n"
        ".long .Lfde_unknown_letter_end - .Lfde_unknown_letter_start\n"
        ".Lfde_unknown_letter_start:\n"
        ".long .Lfde_unknown_letter_start - .Lcie_unknown_letter\n"
        ".long .Lunknown_letter - .\n" /* a local name: the exported one may be another object's */
        ".long .Lunknown_letter_end - .Lunknown_letter\n"
        ".uleb128 0\n"
        ".byte 0x41, 0x0e, 16, 0x83, 2\n" /* after push %rbx: the CFA 16 above rsp, rbx at CFA - 16 */
        ".balign 8, 0\n"
        ".Lfde_unknown_letter_end:\n"
        ".text\n"
        ".globl call_under_unknown_augmentation\n"
        ".type call_under_unknown_augmentation, @function\n"
        "call_under_unknown_augmentation:\n"
        ".Lunknown_letter:\n"
        "push %rbx\n"
        "call *%rdi\n"
        "pop %rbx\n"
        "ret\n"
        ".Lunknown_letter_end:\n"
        ".size call_under_unknown_augmentation, .-call_under_unknown_augmentation\n"

        /* A call frame instruction that no unwinder knows (0x3c, among the vendors' numbers) before the call. */
        ".globl call_after_unknown_instruction\n"
        ".type call_after_unknown_instruction, @function\n"
        "call_after_unknown_instruction:\n"
        ".cfi_startproc\n"
        "push %rbx\n"
        ".cfi_adjust_cfa_offset 8\n"
        ".cfi_offset %rbx, -16\n"
        ".cfi_escape 0x3c\n"
        "call *%rdi\n"
        "pop %rbx\n"
        ".cfi_adjust_cfa_offset -8\n"
        "ret\n"
        ".cfi_endproc\n"
        ".size call_after_unknown_instruction, .-call_after_unknown_instruction\n");
