/* Code written at run time (code_written_at_run_time.h). */
#include "code_written_at_run_time.h"

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

/* GCC's unwinder's register of frames (libgcc_s). */
void __register_frame(void* begin);
void __deregister_frame(void* begin);

enum { kPage = 4096, kUnwindInformation = 64 };

/* sub $8, %rsp; movabs $target, %rax; call *%rax; add $8, %rsp; ret */
static const unsigned char kCode[] = {0x48, 0x83, 0xec, 0x08, 0x48, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0xff, 0xd0, 0x48, 0x83, 0xc4, 0x08, 0xc3};
enum { kTargetAt = 6 };

/* A CIE (version 1, "zR": absolute 8-byte addresses; code and data alignment 1 and -8, return address in column 16;
 * DW_CFA_def_cfa rsp 8, DW_CFA_offset rip at CFA - 8), an FDE whose first instruction and range follow, and the
 * terminator. The FDE: after the sub (4 bytes) the CFA is 16 above rsp, after the add (at 20) 8 again. */
static const unsigned char kCie[] = {20, 0, 0, 0, 0, 0, 0, 0, 1, 'z', 'R', 0, 1, 0x78, 16, 1, 0x00,
                                     0x0c, 7, 8, 0x90, 1, 0, 0};
static const unsigned char kFdeInstructions[] = {0, 0x44, 0x0e, 16, 0x50, 0x0e, 8, 0};
enum { kFdeLength = 4 + 8 + 8 + sizeof kFdeInstructions };

void* write_caller_at_run_time(void* target) {
    unsigned char* page = mmap(NULL, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return NULL;
    memcpy(page, kCode, sizeof kCode);
    const uint64_t targetAddress = (uint64_t)(uintptr_t)target;
    memcpy(page + kTargetAt, &targetAddress, sizeof targetAddress);

    unsigned char* information = page + kUnwindInformation;
    memcpy(information, kCie, sizeof kCie);
    unsigned char* fde = information + sizeof kCie;
    const uint32_t length = kFdeLength;
    const uint32_t cieOffset = (uint32_t)(fde + 4 - information);
    const uint64_t first = (uint64_t)(uintptr_t)page, range = sizeof kCode;
    memcpy(fde, &length, 4);
    memcpy(fde + 4, &cieOffset, 4);
    memcpy(fde + 8, &first, 8);
    memcpy(fde + 16, &range, 8);
    memcpy(fde + 24, kFdeInstructions, sizeof kFdeInstructions);
    memset(fde + 4 + kFdeLength, 0, 4);

    if (mprotect(page, kPage, PROT_READ | PROT_EXEC) != 0) {
        munmap(page, kPage);
        return NULL;
    }
    __register_frame(information);
    return page;
}

void forget_caller_written_at_run_time(void* function) {
    __deregister_frame((unsigned char*)function + kUnwindInformation);
    munmap(function, kPage);
}
