/* What a library that links GCC's C++ runtime statically needs beside it to load on every C library from the
 * version the README states on. Hidden, and local to the library: nothing outside it binds to them.
 *
 * - arc4random (2.36): std::random_device's source, which the runtime's string code references and the
 *   libraries never use. Answered from getrandom (2.25).
 *
 * The unwinder is not linked in: the libraries use the process's one, libgcc_s.so.1, which every glibc system
 * has (the C library loads it itself to unwind a cancelled thread). An unwind that starts outside a library (a
 * thread cancelled or ended inside a call, a master's exception thrown from a callback) then passes through the
 * library's frames as through any other code, and the unwinder finds each object's exception tables through the
 * C library's own lookup.
 *
 * And two things the static C++ runtime leaves to whatever else the process holds are kept inside the library:
 * - its weak references to the pure-virtual handler and to transactional memory (libitm's functions and the
 *   transactional clones of operator new and delete), which would bind to a master's C++ runtime or libitm;
 * - its emergency buffer for exceptions (about 70 kB, taken from malloc when the library is loaded), given back
 *   when the library is unloaded: a sweep that loads a fresh copy per run would otherwise lose one per run. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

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

/* Whether an instance of the library lives: defined by each runtime (hidden), absent in a library without
 * instances. */
extern int QorvaCopyInUse(void) __attribute__((weak, visibility("hidden")));

/* Runs when the library is closed, and when the process exits: then other threads of the master may still be
 * inside calls that throw, and the buffer stays while an instance lives. */
__attribute__((destructor)) static void ReleaseRuntimeMemory(void) {
    if (QorvaCopyInUse && QorvaCopyInUse()) return;
    if (ReleaseExceptionBuffer) ReleaseExceptionBuffer();
}
