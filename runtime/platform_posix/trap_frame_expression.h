// DWARF expressions as call frame information uses them, evaluated for the trap handler's frame walk as GCC's
// unwinder evaluates them on x86-64: the operations it knows, a stack of 64 entries, no limit on the steps. An
// expression that comes back to a state it had (its place and its stack) goes round for ever, and is not read.
#pragma once

#include <cstdint>

#include "trap_frame_walk.h"

namespace qorva::fptrap::walk {

// A frame's register by its DWARF number, read from where it is saved; false where the walk does not have it.
bool RegisterValue(const FrameState& frame, std::uint64_t reg, std::uint64_t& value);

// The value of the expression at `place` (its length, then its operations), evaluated on the frame's registers
// with `initial` on the stack first (0 for a CFA, the CFA for a register's rule); `function` is the frame's
// function, the base of function-relative addresses. False where GCC's unwinder cannot evaluate it either.
bool Evaluate(std::uintptr_t place, const FrameState& frame, std::uint64_t function, std::uint64_t initial,
              std::uint64_t& result);

} // namespace qorva::fptrap::walk
