/* The two C library functions newer than glibc 2.34 that GCC 12's static C++ runtime and unwinder call, given
 * here for the library they are linked into, so that it asks the C library for nothing past 2.34. Hidden, and
 * local to the library: nothing outside it binds to them.
 *
 * - _dl_find_object (2.35): the unwinder's lookup of the object holding a code address, for the object's
 *   exception tables. Answered from dl_iterate_phdr (2.2.5), as the unwinder found them before 2.35; only
 *   exceptions pay for it, and the runtimes raise them for errors and traps alone.
 * - arc4random (2.36): std::random_device's source, which the runtime's string code references and the
 *   libraries never use. Answered from getrandom (2.25).
 *
 * And two things the static C++ runtime leaves to whatever else the process holds are kept inside the library:
 * - its weak references to the pure-virtual handler and to transactional memory (libitm's functions and the
 *   transactional clones of operator new and delete), which would bind to a master's C++ runtime or libitm;
 * - its emergency buffer for exceptions (about 70 kB, taken from malloc when the library is loaded), given back
 *   when the library is unloaded: a sweep that loads a fresh copy per run would otherwise lose one per run. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

struct ObjectSearch {
    uintptr_t address;
    struct dl_find_object* result;
};

/* The object whose loaded segments hold the address: its mapping and its PT_GNU_EH_FRAME segment (the sorted
 * table of its exception frames), which is all the unwinder reads of the answer. */
static int HoldsAddress(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    struct ObjectSearch* search = data;
    uintptr_t start = UINTPTR_MAX, end = 0;
    void* exceptionFrames = NULL;
    int holds = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        const uintptr_t first = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_LOAD) {
            const uintptr_t last = first + segment->p_memsz;
            if (search->address >= first && search->address < last) holds = 1;
            if (first < start) start = first;
            if (last > end) end = last;
        } else if (segment->p_type == PT_GNU_EH_FRAME) {
            exceptionFrames = (void*)first;
        }
    }
    if (!holds) return 0;
    search->result->dlfo_flags = 0;
    search->result->dlfo_map_start = (void*)start;
    search->result->dlfo_map_end = (void*)end;
    search->result->dlfo_link_map = NULL;
    search->result->dlfo_eh_frame = exceptionFrames;
    return 1;
}

int _dl_find_object(void* address, struct dl_find_object* result) {
    struct ObjectSearch search = {(uintptr_t)address, result};
    return dl_iterate_phdr(HoldsAddress, &search) ? 0 : -1;
}

uint32_t arc4random(void) {
    uint32_t value;
    ssize_t got;
    do got = getrandom(&value, sizeof value, 0);
    while (got < 0 && errno == EINTR);
    if (got != (ssize_t)sizeof value) abort(); /* as the C library's own does when it finds no randomness */
    return value;
}

/* A pure virtual function called: a fault of the library's own code, which ends the process as the C++ runtime's
 * own handler does. */
void __cxa_pure_virtual(void) {
    abort();
}

/* Declares symbol weak and hidden: where nothing in the library defines it, it stays null, and no reference to it
 * leaves the library. Hidden by the assembler's directive: the compiler drops the attribute from a declaration
 * that names its symbol. */
#define KEEP_UNBOUND(name, symbol)                                                                                \
    extern char name __asm__(symbol) __attribute__((weak));                                                     \
    __asm__(".hidden " symbol);

/* Nothing in the library runs inside a transaction, so its transactional code never calls these. */
KEEP_UNBOUND(TransactionalRead1, "_ITM_RU1")
KEEP_UNBOUND(TransactionalRead8, "_ITM_RU8")
KEEP_UNBOUND(TransactionalCopyIn, "_ITM_memcpyRnWt")
KEEP_UNBOUND(TransactionalCopyOut, "_ITM_memcpyRtWn")
KEEP_UNBOUND(TransactionalCommitAction, "_ITM_addUserCommitAction")
KEEP_UNBOUND(TransactionalNewArray, "_ZGTtnam")
KEEP_UNBOUND(TransactionalDelete, "_ZGTtdlPv")
/* Referenced, so that the assembler keeps them (it leaves out undefined symbols nothing refers to). */
__attribute__((used)) static const void* const kKeptUnbound[] = {
    &TransactionalRead1,        &TransactionalRead8,    &TransactionalCopyIn, &TransactionalCopyOut,
    &TransactionalCommitAction, &TransactionalNewArray, &TransactionalDelete};

/* The C++ runtime's release of its emergency buffer (__gnu_cxx::__freeres); null where the library raises no
 * exceptions and so has no buffer, and never the release of another C++ runtime in the process (weak and hidden
 * as above). */
extern void ReleaseExceptionBuffer(void) __asm__("_ZN9__gnu_cxx9__freeresEv") __attribute__((weak));
__asm__(".hidden _ZN9__gnu_cxx9__freeresEv");

__attribute__((destructor)) static void ReleaseRuntimeMemory(void) {
    if (ReleaseExceptionBuffer) ReleaseExceptionBuffer();
}
