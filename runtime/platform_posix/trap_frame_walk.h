// The frames of a thread from an instruction a signal interrupted outwards, followed inside a signal handler:
// from the registers the kernel gave the handler, by the DWARF call frame information of the loaded objects'
// .eh_frame, found through their .eh_frame_hdr tables.
//
// GCC's unwinder cannot serve there: with unwind information registered by a JIT compiler it looks every frame
// up under a process-wide lock, which the very code the handler interrupted on its own thread may hold, and it
// takes a frame it cannot follow for the end of the stack. This walker takes no lock (but the loader's
// recursive one, where the C library has no lock-free lookup of an object: see trap_frame_walk.cpp), allocates
// nothing, leaves errno as it found it, needs well under a kilobyte of stack (masters' alternate signal stacks
// are small) and tells a frame it cannot follow from the end of the stack. Where the information is anything
// it does not know, it does not guess: the walk is not followed. Code known only to the unwinder's register of
// frames (__register_frame_info, JIT code) lies in no loaded object and is not followed either.
#pragma once

#if !defined(__x86_64__) || !defined(__linux__)
#error "The trap frame walker reads x86-64 Linux registers and signal frames"
#endif

#include <ucontext.h>

#include <cstdint>

namespace qorva::fptrap {

enum class WalkOutcome {
    ReachesTarget,      // a frame whose stack holds the target, before any frame entered by a signal
    SignalFrameBetween, // a signal trampoline first: the interrupted code was itself interrupted by a signal
    NotFollowed         // neither: a frame that cannot be followed, or the outermost frame
};

// From the instruction a signal interrupted (the context the kernel gave the handler) outwards, to the first
// frame whose stack holds `target` (its stack pointer <= target < its CFA), or the first signal trampoline.
// The first frame is the interrupted one, not a trampoline.
WalkOutcome WalkToFrameHolding(const ucontext_t& interrupted, std::uintptr_t target);

// The walk one frame at a time.

// The registers the walk follows, by their DWARF numbers: rax rdx rcx rbx rsi rdi rbp rsp r8..r15, and 16, the
// return address (the instruction pointer of a frame).
inline constexpr int kWalkedRegisters = 17;

// How a frame's object is found: the C library's lock-free lookup where it has one (glibc 2.35 and later), the
// list of loaded objects otherwise (the walk's own choice); the list by choice (the tests compare the two).
enum class ObjectLookup { Fastest, LoadedObjectList };

// The frame the walk looks at next: its registers, as far as they are known.
struct FrameCursor {
    std::uint64_t registers[kWalkedRegisters];
    std::uint32_t known; // a bit per register
    bool enteredBySignal; // its instruction pointer is the interrupted instruction, not a return address
    unsigned frames;      // looked at so far
    ObjectLookup lookup;
};

struct WalkedFrame {
    std::uintptr_t pc;    // the interrupted instruction where enteredBySignal, else a return address
    std::uintptr_t sp;    // its stack pointer
    std::uintptr_t cfa;   // its canonical frame address (the caller's stack pointer); 0 where it was not found
    bool enteredBySignal; // the first frame and the frame a signal trampoline leads to
    bool trampoline;      // a signal trampoline: the frame it leads to was interrupted by a signal
};

enum class StepOutcome {
    Caller,     // `frame` is described and the cursor is at its caller
    Outermost,  // `frame` is described and has no caller (its return address is undefined)
    NotFollowed // `frame` is described as far as it could be (pc and sp; cfa where found) and no further
};

void BeginWalk(FrameCursor& cursor, const ucontext_t& interrupted, ObjectLookup lookup = ObjectLookup::Fastest);

// Describes the cursor's frame and moves the cursor to its caller.
StepOutcome StepOut(FrameCursor& cursor, WalkedFrame& frame);

} // namespace qorva::fptrap
