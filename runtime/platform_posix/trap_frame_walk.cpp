// The frame walker of the trap handler (trap_frame_walk.h): a frame's caller by the rules of its row
// (trap_frame_rules.h), as GCC's unwinder finds it, with none of its locks, allocations or calls.
#include "trap_frame_walk.h"

#include <errno.h>

#include <cstddef>
#include <optional>

#include "trap_frame_expression.h"
#include "trap_frame_reading.h"
#include "trap_frame_rules.h"

// The registers a function keeps for its caller (rbx, rbp, r12 to r15), the stack pointer and the return address,
// stored into `registers` (the walker's numbering, 8 bytes each) as the calling function has them right after the
// call: the caller's own frame, described as at a return address. By hand: no compiler hands a function its own
// callee-saved registers.
extern "C" void qorva_trap_walk_registers(std::uint64_t* registers);
asm(".text\n"
    ".p2align 4\n"
    ".globl qorva_trap_walk_registers\n"
    ".hidden qorva_trap_walk_registers\n"
    ".type qorva_trap_walk_registers, @function\n"
    "qorva_trap_walk_registers:\n"
    ".cfi_startproc\n"
    "movq %rbx, 3*8(%rdi)\n"
    "movq %rbp, 6*8(%rdi)\n"
    "leaq 8(%rsp), %rax\n" // the caller's stack pointer once this returns
    "movq %rax, 7*8(%rdi)\n"
    "movq %r12, 12*8(%rdi)\n"
    "movq %r13, 13*8(%rdi)\n"
    "movq %r14, 14*8(%rdi)\n"
    "movq %r15, 15*8(%rdi)\n"
    "movq (%rsp), %rax\n"
    "movq %rax, 16*8(%rdi)\n"
    "ret\n"
    ".cfi_endproc\n"
    ".size qorva_trap_walk_registers, .-qorva_trap_walk_registers\n");

namespace qorva::fptrap {

namespace {

using walk::DescriptionLookup;
using walk::FrameDescription;
using walk::Load64;
using walk::Load8;
using walk::ObjectOfPc;
using walk::RegisterValue;
using walk::Rule;
using walk::RuleRow;

constexpr int kStackPointer = 7;
constexpr int kInstructionPointer = 16;
constexpr std::uint32_t kEveryRegister = (1u << kWalkedRegisters) - 1;
constexpr std::uint32_t kStackPointerBit = 1u << kStackPointer;
// What qorva_trap_walk_registers stores: rbx (3), rbp (6), rsp (7), r12 to r15 (12 to 15), the return address.
constexpr std::uint32_t kCapturedRegisters = (1u << 3) | (1u << 6) | kStackPointerBit | (0xfu << 12) |
                                             (1u << kInstructionPointer);

// Where each register the walk follows is in a ucontext_t's general registers.
constexpr int kContextRegister[kWalkedRegisters] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI,
                                                    REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                                    REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
constexpr std::uintptr_t kContextRegisters = offsetof(ucontext_t, uc_mcontext) + offsetof(mcontext_t, gregs);

// x86-64 Linux's sigreturn: mov $15, %rax; syscall. A handler returns into it; the kernel's rt_sigframe puts the
// ucontext_t right after the return address, where the trampoline's stack pointer is.
constexpr std::uint8_t kSigreturnFirstByte = 0x48;
constexpr std::uint64_t kSigreturnNextBytes = 0x050f0000000fc0c7; // c7 c0 0f 00 00 00 0f 05
constexpr std::uintptr_t kSigreturnBytes = 9;

// The caller's errno, whatever the lookups of objects do to it.
class ErrnoKept {
public:
    ErrnoKept() : saved_(errno) {}
    ~ErrnoKept() { errno = saved_; }
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;

private:
    int saved_;
};

// ---- A frame's state

void SetValue(FrameState& state, int reg, std::uint64_t value) {
    state.registers[reg] = value;
    state.known |= 1u << reg;
    state.inMemory &= ~(1u << reg);
}

void SetPlace(FrameState& state, int reg, std::uint64_t place) {
    state.registers[reg] = place;
    state.known |= 1u << reg;
    state.inMemory |= 1u << reg;
}

void Forget(FrameState& state, int reg) {
    state.registers[reg] = 0;
    state.known &= ~(1u << reg);
    state.inMemory &= ~(1u << reg);
}

// Register `from` of `frame` as register `reg` of `caller`: its value or its place, or not known.
void CopyRegister(const FrameState& frame, std::uint64_t from, FrameState& caller, int reg) {
    if (from >= kWalkedRegisters || !(frame.known & (1u << from))) {
        Forget(caller, reg);
        return;
    }
    caller.registers[reg] = frame.registers[from];
    caller.known |= 1u << reg;
    caller.inMemory = (caller.inMemory & ~(1u << reg)) | (((frame.inMemory >> from) & 1u) << reg);
}

bool SameState(const FrameState& a, const FrameState& b) {
    if (a.pc != b.pc || a.known != b.known || a.inMemory != b.inMemory || a.enteredBySignal != b.enteredBySignal)
        return false;
    for (int reg = 0; reg < kWalkedRegisters; ++reg)
        if (a.registers[reg] != b.registers[reg]) return false;
    return true;
}

// The registers a ucontext_t holds, as the frame it describes had them.
void LoadContext(std::uintptr_t context, FrameState& state) {
    state = {};
    for (int reg = 0; reg < kWalkedRegisters; ++reg)
        state.registers[reg] = Load64(context + kContextRegisters + kContextRegister[reg] * sizeof(greg_t));
    state.pc = state.registers[kInstructionPointer];
    state.known = kEveryRegister;
    state.enteredBySignal = true;
}

void BeginAt(FrameCursor& cursor, ObjectLookup lookup) {
    cursor.seen = cursor.frame;
    cursor.stepsSinceSeen = 0;
    cursor.stepsBetweenSeen = 1;
    cursor.lookup = lookup;
}

// Whether the walk has come back to a state it had: then it goes round for ever (Brent's cycle detection, with the
// distance between the state kept and the current one doubled each time it is reached).
bool Repeats(FrameCursor& cursor) {
    if (SameState(cursor.frame, cursor.seen)) return true;
    if (++cursor.stepsSinceSeen == cursor.stepsBetweenSeen) {
        cursor.seen = cursor.frame;
        cursor.stepsSinceSeen = 0;
        cursor.stepsBetweenSeen *= 2;
    }
    return false;
}

bool IsSigreturn(const ObjectOfPc& object, std::uintptr_t pc) {
    return pc >= object.codeStart && object.codeEnd >= kSigreturnBytes && pc <= object.codeEnd - kSigreturnBytes &&
           Load8(pc) == kSigreturnFirstByte && Load64(pc + 1) == kSigreturnNextBytes;
}

// ---- One step

bool FrameCfa(const FrameDescription& description, const RuleRow& row, const FrameState& frame, std::uint64_t& cfa) {
    switch (row.cfaRule) {
    case walk::CfaRule::RegisterOffset:
        if (!RegisterValue(frame, row.cfaRegister, cfa)) return false;
        cfa += row.cfaOffset;
        return true;
    case walk::CfaRule::Expression: return walk::Evaluate(row.cfaExpression, frame, description.start, 0, cfa);
    case walk::CfaRule::Unset: return false;
    }
    return false;
}

// The caller's register `reg` by its rule, as GCC's unwinder sets it: a place or a value (read where needed), or the
// frame's own (unsaved, undefined; the stack pointer then becomes the CFA). A rule whose expression the walk does
// not read leaves the register not known: GCC's unwinder, which evaluates every rule's as it steps, cannot read
// such a frame at all (no throw crosses it), but the walk goes on where it does not need the register, so that a
// signal frame beyond is still found.
void SetCallerRegister(const FrameDescription& description, const RuleRow& row, int reg, const FrameState& frame,
                       std::uint64_t cfa, FrameState& caller) {
    const std::uint64_t value = row.values[reg];
    std::uint64_t computed = 0;
    switch (row.rules[reg]) {
    case Rule::Unsaved:
    case Rule::Undefined: return;
    case Rule::Offset: SetPlace(caller, reg, cfa + value); return;
    case Rule::ValOffset: SetValue(caller, reg, cfa + value); return;
    case Rule::Register: CopyRegister(frame, value, caller, reg); return;
    case Rule::Expression:
    case Rule::ValExpression:
        if (!walk::Evaluate(value, frame, description.start, cfa, computed))
            Forget(caller, reg);
        else if (row.rules[reg] == Rule::Expression)
            SetPlace(caller, reg, computed);
        else
            SetValue(caller, reg, computed);
        return;
    }
}

// A return address rule that keeps the frame's own: at the same instruction, entered alike, the caller has the same
// row, and so the same rule, for ever.
bool KeepsItsReturnAddress(const RuleRow& row, int column) {
    const Rule rule = row.rules[column];
    const auto itself = static_cast<std::uint64_t>(column);
    return rule == Rule::Unsaved || (rule == Rule::Register && row.values[column] == itself);
}

// The frame's CFA and its caller's registers by the row's rules.
__attribute__((noinline)) StepOutcome ApplyRow(const FrameDescription& description, const RuleRow& row,
                                               FrameState& state, WalkedFrame& frame) {
    std::uint64_t cfa = 0;
    if (!FrameCfa(description, row, state, cfa)) return StepOutcome::NotRead;
    frame.cfa = cfa;
    FrameState caller = state;
    Forget(caller, kStackPointer);
    for (int reg = 0; reg < kWalkedRegisters; ++reg) SetCallerRegister(description, row, reg, state, cfa, caller);
    const int column = description.returnColumn;
    if (row.rules[column] == Rule::Undefined) return StepOutcome::Outermost;
    if (!RegisterValue(caller, column, caller.pc)) return StepOutcome::NotRead;
    // The caller's stack pointer is the CFA, unless a rule says where it is (a signal frame's).
    if (!(caller.known & kStackPointerBit)) SetValue(caller, kStackPointer, cfa);
    caller.enteredBySignal = description.signalFrame;
    const bool stuck = KeepsItsReturnAddress(row, column) && caller.pc == state.pc &&
                       caller.enteredBySignal == state.enteredBySignal;
    state = caller;
    return stuck ? StepOutcome::Endless : StepOutcome::Caller;
}

// The step from a frame whose code has a description (or is a trampoline without one).
StepOutcome StepThrough(const ObjectOfPc& object, std::uintptr_t lookup, FrameState& state, WalkedFrame& frame) {
    FrameDescription description;
    switch (walk::FindDescription(object, lookup, description)) {
    case DescriptionLookup::Found: break;
    case DescriptionLookup::NotRead: return StepOutcome::NotRead;
    case DescriptionLookup::NoEntry:
        // A trampoline without call frame information: the handler returned into the sigreturn code.
        if (!IsSigreturn(object, frame.pc)) return StepOutcome::NoUnwindInformation;
        frame.trampoline = true;
        LoadContext(frame.sp, state);
        frame.cfa = state.registers[kStackPointer];
        return StepOutcome::Caller;
    }
    frame.trampoline = description.signalFrame;
    RuleRow row;
    if (!walk::RowAt(description, lookup, row)) return StepOutcome::NotRead;
    return ApplyRow(description, row, state, frame);
}

} // namespace

void BeginWalk(FrameCursor& cursor, const ucontext_t& interrupted, ObjectLookup lookup) {
    LoadContext(reinterpret_cast<std::uintptr_t>(&interrupted), cursor.frame);
    BeginAt(cursor, lookup);
}

StepOutcome StepOut(FrameCursor& cursor, WalkedFrame& frame) {
    const ErrnoKept errnoKept;
    FrameState& state = cursor.frame;
    frame = {state.pc, 0, 0, state.enteredBySignal, false};
    std::uint64_t sp = 0;
    if (!RegisterValue(state, kStackPointer, sp)) return StepOutcome::NotRead;
    frame.sp = sp;
    if (frame.pc == 0) return StepOutcome::Outermost; // as GCC's unwinder takes a zero return address
    // A return address follows its call: the call's own rules are those of the instruction before it. An
    // interrupted instruction has not run yet: its own rules apply.
    const std::uintptr_t lookup = state.enteredBySignal ? frame.pc : frame.pc - 1;
    ObjectOfPc object;
    if (!walk::FindObjectOf(lookup, cursor.lookup, object)) return StepOutcome::InNoObject;
    const StepOutcome outcome = StepThrough(object, lookup, state, frame);
    if (outcome == StepOutcome::Caller && Repeats(cursor)) return StepOutcome::Endless;
    return outcome;
}

namespace {

// Steps out from the cursor until `endsHere` gives the outcome at a frame, or the walk stops short of the caller:
// at the end of the frames (EndsBefore), or at a frame it does not read (NotRead). Code in no loaded object ends
// the walk as `inNoObject` says.
template <typename Outcome, typename EndsHere>
Outcome WalkOutwards(FrameCursor& cursor, Outcome inNoObject, EndsHere endsHere) {
    while (true) {
        WalkedFrame frame;
        const StepOutcome step = StepOut(cursor, frame);
        if (const std::optional<Outcome> outcome = endsHere(frame)) return *outcome;
        switch (step) {
        case StepOutcome::Caller: continue;
        case StepOutcome::Outermost:
        case StepOutcome::NoUnwindInformation:
        case StepOutcome::Endless: return Outcome::EndsBefore;
        case StepOutcome::InNoObject: return inNoObject;
        case StepOutcome::NotRead: return Outcome::NotRead;
        }
    }
}

} // namespace

// Code in no loaded object between the trap and the guard ends the walk as code without information: a trap
// there is the master's (its JIT-compiled code, or a handler of its that was written at run time), which GCC's
// unwinder too would find behind the signal frame that follows.
WalkOutcome WalkToFrameHolding(const ucontext_t& interrupted, std::uintptr_t target) {
    FrameCursor cursor;
    BeginWalk(cursor, interrupted);
    return WalkOutwards<WalkOutcome>(
        cursor, WalkOutcome::EndsBefore, [target](const WalkedFrame& frame) -> std::optional<WalkOutcome> {
            if (frame.trampoline) return WalkOutcome::SignalFrameBetween;
            if (frame.cfa != 0 && frame.sp <= target && target < frame.cfa) return WalkOutcome::ReachesTarget;
            return std::nullopt;
        });
}

// Code in no loaded object between ours and the signal frame is a handler of the master's that a JIT compiler
// wrote: GCC's unwinder may follow it by the information registered with it, and a throw from ours cross it, as
// it did when ours decided with GCC's unwinder. So it is not read: a guard's trap stays the guard's.
__attribute__((noinline)) ContextSearch FindInterruptedContext(std::uintptr_t interruptedPc,
                                                               const ucontext_t*& context) {
    FrameCursor cursor;
    cursor.frame = {};
    qorva_trap_walk_registers(cursor.frame.registers);
    cursor.frame.known = kCapturedRegisters;
    cursor.frame.pc = cursor.frame.registers[kInstructionPointer];
    cursor.frame.enteredBySignal = false; // this frame's own: its instruction pointer is a return address
    BeginAt(cursor, ObjectLookup::Fastest);
    return WalkOutwards<ContextSearch>(
        cursor, ContextSearch::NotRead, [&](const WalkedFrame& frame) -> std::optional<ContextSearch> {
            if (!frame.trampoline) return std::nullopt;
            // The handler returned into the trampoline with the kernel's context right above the return address.
            if (Load64(frame.sp + kContextRegisters + REG_RIP * sizeof(greg_t)) != interruptedPc)
                return ContextSearch::OtherSignal;
            context = reinterpret_cast<const ucontext_t*>(frame.sp);
            return ContextSearch::Found;
        });
}

} // namespace qorva::fptrap
