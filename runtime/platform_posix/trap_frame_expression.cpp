// DWARF expressions of call frame information (trap_frame_expression.h).
#include "trap_frame_expression.h"

#include <climits>
#include <type_traits>

#include "trap_frame_reading.h"

namespace qorva::fptrap::walk {

bool RegisterValue(const FrameState& frame, std::uint64_t reg, std::uint64_t& value) {
    if (reg >= kWalkedRegisters || !(frame.known & (1u << reg))) return false;
    value = frame.inMemory & (1u << reg) ? Load64(frame.registers[reg]) : frame.registers[reg];
    return true;
}

namespace {

// DW_OP_* operations.
enum : std::uint8_t {
    kOpAddr = 0x03,
    kOpDeref = 0x06,
    kOpConst1u = 0x08,
    kOpConst1s = 0x09,
    kOpConst2u = 0x0a,
    kOpConst2s = 0x0b,
    kOpConst4u = 0x0c,
    kOpConst4s = 0x0d,
    kOpConst8u = 0x0e,
    kOpConst8s = 0x0f,
    kOpConstu = 0x10,
    kOpConsts = 0x11,
    kOpDup = 0x12,
    kOpDrop = 0x13,
    kOpOver = 0x14,
    kOpPick = 0x15,
    kOpSwap = 0x16,
    kOpRot = 0x17,
    kOpAbs = 0x19,
    kOpAnd = 0x1a,
    kOpDiv = 0x1b,
    kOpMinus = 0x1c,
    kOpMod = 0x1d,
    kOpMul = 0x1e,
    kOpNeg = 0x1f,
    kOpNot = 0x20,
    kOpOr = 0x21,
    kOpPlus = 0x22,
    kOpPlusUconst = 0x23,
    kOpShl = 0x24,
    kOpShr = 0x25,
    kOpShra = 0x26,
    kOpXor = 0x27,
    kOpBra = 0x28,
    kOpEq = 0x29,
    kOpGe = 0x2a,
    kOpGt = 0x2b,
    kOpLe = 0x2c,
    kOpLt = 0x2d,
    kOpNe = 0x2e,
    kOpSkip = 0x2f,
    kOpLit0 = 0x30,
    kOpLit31 = 0x4f,
    kOpReg0 = 0x50,
    kOpReg31 = 0x6f,
    kOpBreg0 = 0x70,
    kOpBreg31 = 0x8f,
    kOpRegx = 0x90,
    kOpBregx = 0x92,
    kOpDerefSize = 0x94,
    kOpNop = 0x96,
    kOpGnuEncodedAddr = 0xf1,
};

// GCC's unwinder's stack: 64 entries, the first pushed value among them.
constexpr int kFullStack = 64;
// Expressions that compilers and the C library's trampoline write need two or three entries and branch forwards
// only: they are evaluated on a small stack first, and only one that needs more, or branches backwards (and so
// may go round for ever), again on the full stack with its cycles watched. The walk's own stack stays small.
constexpr int kSmallStack = 4;

template <int kCapacity>
struct Stack {
    std::uint64_t values[kCapacity];
    int depth;
    bool overflowed;

    bool Push(std::uint64_t value) {
        if (depth == kCapacity) {
            overflowed = true;
            return false;
        }
        values[depth++] = value;
        return true;
    }
    bool Pop(std::uint64_t& value) {
        if (depth == 0) return false;
        value = values[--depth];
        return true;
    }
    // The entry `down` below the top, of those `within` the top ones.
    bool Peek(unsigned down, int within, std::uint64_t& value) const {
        if (within <= 0 || depth < within || down >= static_cast<unsigned>(within)) return false;
        value = values[depth - 1 - static_cast<int>(down)];
        return true;
    }
    bool Same(const Stack& other) const {
        if (depth != other.depth) return false;
        for (int k = 0; k < depth; ++k)
            if (values[k] != other.values[k]) return false;
        return true;
    }
};

std::uint64_t SignExtended(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// A shift as x86-64 executes GCC's unwinder's: by the count modulo 64.
unsigned ShiftCount(std::uint64_t count) { return static_cast<unsigned>(count % kWordBits); }

// A binary operation: `below` is the second entry, `top` the first, as DWARF orders them. Signed division of the
// smallest value by -1 and division by zero trap in GCC's unwinder: not read.
bool Binary(std::uint8_t op, std::uint64_t below, std::uint64_t top, std::uint64_t& result) {
    const auto signedBelow = static_cast<std::int64_t>(below), signedTop = static_cast<std::int64_t>(top);
    switch (op) {
    case kOpAnd: result = below & top; return true;
    case kOpOr: result = below | top; return true;
    case kOpXor: result = below ^ top; return true;
    case kOpPlus: result = below + top; return true;
    case kOpMinus: result = below - top; return true;
    case kOpMul: result = below * top; return true;
    case kOpDiv:
        if (top == 0 || (signedBelow == INT64_MIN && signedTop == -1)) return false;
        result = static_cast<std::uint64_t>(signedBelow / signedTop);
        return true;
    case kOpMod:
        if (top == 0) return false;
        result = below % top;
        return true;
    case kOpShl: result = below << ShiftCount(top); return true;
    case kOpShr: result = below >> ShiftCount(top); return true;
    case kOpShra: result = static_cast<std::uint64_t>(signedBelow >> ShiftCount(top)); return true;
    case kOpEq: result = below == top; return true;
    case kOpNe: result = below != top; return true;
    case kOpGe: result = signedBelow >= signedTop; return true;
    case kOpGt: result = signedBelow > signedTop; return true;
    case kOpLe: result = signedBelow <= signedTop; return true;
    case kOpLt: result = signedBelow < signedTop; return true;
    default: return false;
    }
}

bool IsBinary(std::uint8_t op) {
    return (op >= kOpAnd && op <= kOpOr && op != kOpNeg && op != kOpNot) || op == kOpPlus ||
           (op >= kOpShl && op <= kOpXor) || (op >= kOpEq && op <= kOpNe);
}

// A unary operation on the top entry.
bool Unary(std::uint8_t op, Reader& reader, std::uint64_t value, std::uint64_t& result) {
    switch (op) {
    case kOpDeref: result = Load64(value); return true;
    case kOpDerefSize:
        switch (reader.U8()) {
        case 1: result = Load8(value); return true;
        case 2: result = Load16(value); return true;
        case 4: result = Load32(value); return true;
        case 8: result = Load64(value); return true;
        default: return false;
        }
    case kOpAbs: result = static_cast<std::int64_t>(value) < 0 ? 0 - value : value; return true;
    case kOpNeg: result = 0 - value; return true;
    case kOpNot: result = ~value; return true;
    case kOpPlusUconst: result = value + reader.Uleb(); return true;
    default: return false;
    }
}

bool IsUnary(std::uint8_t op) {
    return op == kOpDeref || op == kOpDerefSize || op == kOpAbs || op == kOpNeg || op == kOpNot || op == kOpPlusUconst;
}

// What one operation did.
enum class Operation { Done, NotRead, BranchedBack };

struct Context {
    const FrameState& frame;
    std::uint64_t function;
};

// An operation that pushes a value read from its operands or the frame's registers; false where `op` is none.
bool Pushed(std::uint8_t op, Reader& reader, const Context& context, std::uint64_t& value, bool& read) {
    read = true;
    if (op >= kOpLit0 && op <= kOpLit31) {
        value = op - kOpLit0;
        return true;
    }
    if (op >= kOpReg0 && op <= kOpReg31) {
        read = RegisterValue(context.frame, op - kOpReg0, value);
        return true;
    }
    if (op >= kOpBreg0 && op <= kOpBreg31) {
        const auto offset = static_cast<std::uint64_t>(reader.Sleb());
        read = RegisterValue(context.frame, op - kOpBreg0, value);
        value += offset;
        return true;
    }
    switch (op) {
    case kOpAddr: value = reader.U64(); return true;
    case kOpConst1u: value = reader.U8(); return true;
    case kOpConst1s: value = SignExtended(static_cast<std::int8_t>(reader.U8())); return true;
    case kOpConst2u: value = reader.U16(); return true;
    case kOpConst2s: value = SignExtended(static_cast<std::int16_t>(reader.U16())); return true;
    case kOpConst4u: value = reader.U32(); return true;
    case kOpConst4s: value = SignExtended(static_cast<std::int32_t>(reader.U32())); return true;
    case kOpConst8u:
    case kOpConst8s: value = reader.U64(); return true;
    case kOpConstu: value = reader.Uleb(); return true;
    case kOpConsts: value = static_cast<std::uint64_t>(reader.Sleb()); return true;
    case kOpRegx: read = RegisterValue(context.frame, reader.Uleb(), value); return true;
    case kOpBregx: {
        const std::uint64_t reg = reader.Uleb();
        const auto offset = static_cast<std::uint64_t>(reader.Sleb());
        read = RegisterValue(context.frame, reg, value);
        value += offset;
        return true;
    }
    case kOpGnuEncodedAddr: {
        const std::uint8_t encoding = reader.U8();
        read = ReadEncodedPointer(reader, encoding, PointerBases{true, context.function}, value);
        return true;
    }
    default: return false;
    }
}

// One operation, with GCC's unwinder's checks of the stack's depth (its DW_OP_pick reaches all but the bottom
// entry). `reader` reads on past the expression's end, and branches anywhere, as GCC's unwinder does.
template <int kCapacity>
Operation Operate(std::uint8_t op, Reader& reader, const Context& context, Stack<kCapacity>& stack) {
    constexpr auto kDone = Operation::Done, kNotRead = Operation::NotRead;
    std::uint64_t a = 0, b = 0, c = 0;
    bool read = true;
    if (Pushed(op, reader, context, a, read)) return read && stack.Push(a) ? kDone : kNotRead;
    if (IsBinary(op)) return stack.Pop(b) && stack.Pop(a) && Binary(op, a, b, c) && stack.Push(c) ? kDone : kNotRead;
    if (IsUnary(op)) return stack.Pop(a) && Unary(op, reader, a, b) && stack.Push(b) ? kDone : kNotRead;
    switch (op) {
    case kOpDup: return stack.Peek(0, 1, a) && stack.Push(a) ? kDone : kNotRead;
    case kOpOver: return stack.Peek(1, 2, a) && stack.Push(a) ? kDone : kNotRead;
    case kOpPick: {
        const std::uint8_t down = reader.U8();
        return stack.Peek(down, stack.depth - 1, a) && stack.Push(a) ? kDone : kNotRead;
    }
    case kOpDrop: return stack.Pop(a) ? kDone : kNotRead;
    case kOpSwap: return stack.Pop(b) && stack.Pop(a) && stack.Push(b) && stack.Push(a) ? kDone : kNotRead;
    case kOpRot: // the top becomes the third, the second the top, the third the second
        return stack.Pop(c) && stack.Pop(b) && stack.Pop(a) && stack.Push(c) && stack.Push(a) && stack.Push(b)
                   ? kDone
                   : kNotRead;
    case kOpSkip:
    case kOpBra: {
        if (op == kOpBra && !stack.Pop(a)) return kNotRead;
        const auto offset = static_cast<std::int16_t>(reader.U16());
        if (op == kOpBra && a == 0) return kDone; // not taken
        reader.at += static_cast<std::uintptr_t>(static_cast<std::int64_t>(offset));
        return offset < 0 ? Operation::BranchedBack : kDone;
    }
    case kOpNop: return kDone;
    default: return kNotRead;
    }
}

enum class Evaluation { Value, NotRead, NeedsFullStack };

// An expression's state, kept to tell an expression that goes round for ever (Brent's cycle detection).
template <int kCapacity>
struct Seen {
    std::uintptr_t at;
    Stack<kCapacity> stack;
    std::uint64_t steps;
    std::uint64_t stepsBetween;

    // Whether the state is one seen before; keeps it where the distance doubles.
    bool Repeats(std::uintptr_t now, const Stack<kCapacity>& current) {
        if (now == at && current.Same(stack)) return true;
        if (++steps == stepsBetween) {
            at = now;
            stack = current;
            steps = 0;
            stepsBetween *= 2;
        }
        return false;
    }
};

struct Unwatched {};

template <int kCapacity, bool kWatchCycles>
Evaluation EvaluateOn(std::uintptr_t place, const Context& context, std::uint64_t initial, std::uint64_t& result) {
    constexpr bool kFull = kCapacity == kFullStack;
    Reader reader{place, kUnbounded, true};
    const std::uint64_t length = reader.Uleb();
    const std::uintptr_t end = reader.at + length;
    Stack<kCapacity> stack{};
    stack.Push(initial);
    [[maybe_unused]] std::conditional_t<kWatchCycles, Seen<kCapacity>, Unwatched> seen{};
    if constexpr (kWatchCycles) seen = {reader.at, stack, 0, 1};
    while (reader.at < end) {
        const std::uint8_t op = reader.U8();
        const Operation operation = Operate(op, reader, context, stack);
        if (stack.overflowed) return kFull ? Evaluation::NotRead : Evaluation::NeedsFullStack;
        if (operation == Operation::NotRead) return Evaluation::NotRead;
        if constexpr (kWatchCycles) {
            if (seen.Repeats(reader.at, stack)) return Evaluation::NotRead; // goes round for ever
        } else if (operation == Operation::BranchedBack) {
            return Evaluation::NeedsFullStack;
        }
    }
    return stack.Pop(result) ? Evaluation::Value : Evaluation::NotRead;
}

__attribute__((noinline)) bool EvaluateOnFullStack(std::uintptr_t place, const Context& context, std::uint64_t initial,
                                                   std::uint64_t& result) {
    return EvaluateOn<kFullStack, true>(place, context, initial, result) == Evaluation::Value;
}

} // namespace

__attribute__((noinline)) bool Evaluate(std::uintptr_t place, const FrameState& frame, std::uint64_t function,
                                        std::uint64_t initial, std::uint64_t& result) {
    const Context context{frame, function};
    switch (EvaluateOn<kSmallStack, false>(place, context, initial, result)) {
    case Evaluation::Value: return true;
    case Evaluation::NotRead: return false;
    case Evaluation::NeedsFullStack: break;
    }
    // Expressions read memory but never write it: evaluated again, they give the same value.
    return EvaluateOnFullStack(place, context, initial, result);
}

} // namespace qorva::fptrap::walk
