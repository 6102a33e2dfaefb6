// The rules of a frame at an instruction, for the trap handler's frame walk (trap_frame_walk.h): the loaded object
// that holds the instruction, the frame description (CIE and FDE) its .eh_frame_hdr or .eh_frame gives, and the
// row of the rule table that the description's call frame instructions make, each read as GCC's unwinder reads it
// on x86-64. What GCC's unwinder cannot read either (it aborts or crashes there) is not read. Rules are kept for
// columns 0 to 16 only: a rule for column 17 (xmm0), which GCC's unwinder evaluates as well, is dropped unread.
#pragma once

#include <cstdint>

#include "trap_frame_walk.h"

namespace qorva::fptrap::walk {

// ---- The object of an instruction

// The object that holds an instruction: its .eh_frame_hdr (0 where it has none), its extent (where its tables
// lie), and the executable segment that holds the instruction (empty where it could not be read), in which the
// trampoline's bytes may be read.
struct ObjectOfPc {
    std::uintptr_t ehFrameHeader;
    std::uintptr_t start;
    std::uintptr_t end;
    std::uintptr_t codeStart;
    std::uintptr_t codeEnd;
};

// False where no loaded object holds `pc`.
bool FindObjectOf(std::uintptr_t pc, ObjectLookup lookup, ObjectOfPc& object);

// ---- The frame description of an instruction

struct FrameDescription {
    std::uintptr_t start; // the first instruction the FDE covers: where the rows begin, the function-relative base
    std::uintptr_t cieInstructions, cieEnd;
    std::uintptr_t fdeInstructions, fdeEnd;
    std::uint64_t codeAlignment;
    std::int64_t dataAlignment;
    std::uint8_t pointerEncoding; // of DW_CFA_set_loc's operand
    std::uint8_t returnColumn;    // the register whose rule gives the return address
    bool signalFrame;             // 'S': a signal trampoline
};

enum class DescriptionLookup {
    Found,
    NoEntry, // the object has no description of the instruction
    NotRead  // a table or record that GCC's unwinder does not read either
};

DescriptionLookup FindDescription(const ObjectOfPc& object, std::uintptr_t pc, FrameDescription& description);

// ---- The row of the rule table at an instruction

enum class Rule : std::uint8_t {
    Unsaved,      // the caller's register is the frame's (DW_CFA_same_value and DW_CFA_restore too)
    Undefined,    // the same but for the return address, whose frame then is the outermost
    Offset,       // saved at CFA + value
    ValOffset,    // is CFA + value
    Register,     // is in register `value`
    Expression,   // saved at the address the expression at `value` computes, the CFA pushed first
    ValExpression // is what that expression computes
};

enum class CfaRule : std::uint8_t { Unset, RegisterOffset, Expression };

struct RuleRow {
    std::uint64_t values[kWalkedRegisters]; // an offset, a register, or the address of an expression
    std::uint64_t cfaRegister;              // checked as the CFA is computed, as GCC's unwinder checks it
    std::uint64_t cfaOffset;                // kept while the CFA is an expression (a later register takes it)
    std::uintptr_t cfaExpression;
    Rule rules[kWalkedRegisters];
    CfaRule cfaRule;
};

// The CIE's instructions, then the FDE's, up to `pc`; false where an instruction is not read.
bool RowAt(const FrameDescription& description, std::uintptr_t pc, RuleRow& row);

} // namespace qorva::fptrap::walk
