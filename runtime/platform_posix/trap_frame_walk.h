// The frames of a thread from an instruction a signal interrupted outwards, followed inside a signal handler:
// from the registers the kernel gave the handler, by the DWARF call frame information of the loaded objects'
// .eh_frame, found through their .eh_frame_hdr tables (or record by record where an object has no table).
//
// GCC's unwinder cannot serve there: with unwind information registered by a JIT compiler it looks every frame
// up under a process-wide lock, which the very code the handler interrupted on its own thread may hold, and it
// takes a frame it cannot follow for the end of the stack. This walker takes no lock (but the loader's
// recursive one, where the C library has no lock-free lookup of an object: see trap_frame_rules.cpp), allocates
// nothing, leaves errno as it found it and needs little stack (masters' alternate signal stacks are small). It
// reads every call frame instruction and expression operation that GCC's unwinder reads on x86-64, the same way,
// with no limit of its own that a frame could reach (states remembered at any depth, a rule's offset of any size,
// any number of frames, an expression stack as deep as GCC's), and tells apart the ways a walk stops short: at
// code that has no call frame information (no throw crosses it either), at a walk that would never end (frames
// that come back to a state the walk had, or a frame that is its own caller: GCC's unwinder goes round for ever
// there), and at information that GCC's unwinder cannot read either (it aborts or crashes there), but for the rule
// of a register that finding the caller does not need: that register is not known, and the walk goes on (a rule
// for column 17, xmm0, which GCC's unwinder evaluates too, is dropped unread, as are those of the columns above,
// which it ignores). Frames
// that move the stack pointer on for ever without coming back to a state are followed for ever, as GCC's unwinder
// follows them; no compiler or library makes them. Code known only to the unwinder's register of frames
// (__register_frame_info, JIT code) lies in no loaded object: the walk cannot see its information.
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
    EndsBefore,         // the frames end first: at code without call frame information (built without it, or in
                        // no loaded object), at the outermost frame, or in frames that go round for ever; a throw
                        // would end there too
    NotRead             // first a frame whose information neither the walk nor GCC's unwinder reads
};

// From the instruction a signal interrupted (the context the kernel gave the handler) outwards, to the first
// frame whose stack holds `target` (its stack pointer <= target < its CFA), or the first signal trampoline.
// The first frame is the interrupted one, not a trampoline.
WalkOutcome WalkToFrameHolding(const ucontext_t& interrupted, std::uintptr_t target);

// The walk one frame at a time.

// The registers the walk follows, by their DWARF numbers: rax rdx rcx rbx rsi rdi rbp rsp r8..r15, and 16, the
// instruction pointer's column (where compilers keep the return address).
inline constexpr int kWalkedRegisters = 17;

// How a frame's object is found: the C library's lock-free lookup where it has one (glibc 2.35 and later), the
// list of loaded objects otherwise (the walk's own choice); the list by choice (the tests compare the two).
enum class ObjectLookup { Fastest, LoadedObjectList };

// What the rest of a walk depends on: a frame's registers, as far as they are known, its instruction, and how it
// was entered. A register saved in memory is kept as its place and read where a rule needs it, as GCC's unwinder
// reads it.
struct FrameState {
    std::uint64_t registers[kWalkedRegisters]; // a value, or the place the value is saved at; 0 where not known
    std::uint64_t pc;      // the interrupted instruction where enteredBySignal, else a return address
    std::uint32_t known;   // a bit per register
    std::uint32_t inMemory; // a bit per known register that `registers` holds the place of
    bool enteredBySignal;
};

// The frame the walk looks at next, and a state it had, which the walk must not come back to (Brent's cycle
// detection: a state seen again repeats for ever).
struct FrameCursor {
    FrameState frame;
    FrameState seen;
    std::uint64_t stepsSinceSeen;
    std::uint64_t stepsBetweenSeen;
    ObjectLookup lookup;
};

struct WalkedFrame {
    std::uintptr_t pc;    // the interrupted instruction where enteredBySignal, else a return address
    std::uintptr_t sp;    // its stack pointer
    std::uintptr_t cfa;   // its canonical frame address (the caller's stack pointer); 0 where it was not found
    bool enteredBySignal; // the first frame and the frame a signal trampoline leads to
    bool trampoline;      // a signal trampoline: the frame it leads to was interrupted by a signal
};

// How a step ends. Where it does not reach the caller, `frame` is described as far as it could be (pc and sp; cfa
// where found).
enum class StepOutcome {
    Caller,              // `frame` is described and the cursor is at its caller
    Outermost,           // `frame` has no caller (its return address is undefined, or zero)
    NoUnwindInformation, // `frame`'s code lies in a loaded object that has no call frame information for it (and
                         // it is no sigreturn code)
    InNoObject,          // `frame`'s code lies in no loaded object: code a JIT compiler wrote, say, whose
                         // information only GCC's register of frames may hold
    Endless,             // `frame`'s caller is a state the walk had, or `frame` is its own caller for ever (its
                         // return address is its own, at the same row): GCC's unwinder would go round for ever
    NotRead              // `frame` has information that GCC's unwinder cannot read either
};

void BeginWalk(FrameCursor& cursor, const ucontext_t& interrupted, ObjectLookup lookup = ObjectLookup::Fastest);

// Describes the cursor's frame and moves the cursor to its caller.
StepOutcome StepOut(FrameCursor& cursor, WalkedFrame& frame);

// A handler that was called without the context (by a handler of the master's that chained to it and passed none
// on) finds it on the stack: the kernel's signal frame lies outwards of the handlers it called, and a handler
// returns into its trampoline, above which the kernel put the context it gave the first handler.
enum class ContextSearch {
    Found,       // the first signal trampoline outwards of the caller, whose signal interrupted `interruptedPc`
    OtherSignal, // the first signal trampoline outwards interrupted another instruction
    EndsBefore,  // the frames end before any trampoline (code without call frame information in a loaded object,
                 // the outermost frame, or frames that go round for ever)
    NotRead      // a frame before any trampoline has information the walk does not read: GCC's unwinder cannot read
                 // it either, or the code lies in no loaded object (JIT code, whose registered information GCC's
                 // unwinder, and a throw, may follow)
};

// From the caller's own frame outwards to the first signal trampoline; `context` where Found. The context is the
// kernel's: its general registers and the first word of its signal mask are those of a ucontext_t, the rest is
// not to be read.
ContextSearch FindInterruptedContext(std::uintptr_t interruptedPc, const ucontext_t*& context);

} // namespace qorva::fptrap
