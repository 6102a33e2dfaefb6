// The floating-point environment of one call of the master's into a model library (an FMI function), on x86-64.
//
// The models are written for the default environment: round to nearest, every exception masked, no flush to zero,
// extended x87 precision. A master may call with another rounding mode or other controls; the call then computes in
// the default environment, and the master finds its own again when the call returns, with the exception flags it
// had before and those its own code raised in callbacks inside the call, and none of the library's.
//
// Reading the controls and flags costs three register stores; a call whose master has the default controls
// changes none of them and puts back only its flags.
#pragma once

#include <fenv.h>

namespace qorva::fp {

#if defined(__x86_64__)
namespace registers {
constexpr unsigned kFlags = 0x3f;                  // the exception flags, alike in MXCSR and the x87 status word
constexpr unsigned kDefaultMxcsr = 0x1f80;         // every exception masked, round to nearest, no FTZ/DAZ
constexpr unsigned short kX87ModelBits = 0x0f3f;   // exception masks, precision and rounding control
constexpr unsigned short kX87DefaultBits = 0x033f; // all masked, extended precision, round to nearest

inline unsigned Mxcsr() {
    unsigned value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}
inline void SetMxcsr(unsigned value) { __asm__ volatile("ldmxcsr %0" : : "m"(value)); }
inline unsigned short X87Control() {
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}
inline void SetX87Control(unsigned short control) { __asm__ volatile("fldcw %0" : : "m"(control)); }
inline unsigned X87Flags() {
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=am"(status));
    return status & kFlags;
}
// Sets the x87 exception flags to exactly `flags` (the stack-fault and summary bits with them).
inline void SetX87Flags(unsigned flags) {
    if (flags == 0) {
        __asm__ volatile("fnclex");
        return;
    }
    fenv_t environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment));
    environment.__status_word = static_cast<unsigned short>((environment.__status_word & ~0xffu) | flags);
    __asm__ volatile("fldenv %0" : : "m"(environment));
}
} // namespace registers

// The controls and flags of one moment.
struct Environment {
    unsigned mxcsr;
    unsigned short x87Control;
    unsigned x87Flags;

    static Environment Now() { return {registers::Mxcsr(), registers::X87Control(), registers::X87Flags()}; }
};

// Whether the controls are the models' own.
inline bool HasModelControls(const Environment& e) {
    return (e.mxcsr & ~registers::kFlags) == registers::kDefaultMxcsr &&
           (e.x87Control & registers::kX87ModelBits) == registers::kX87DefaultBits;
}

// The models' controls beside the flags of `e`.
inline void SetModelControls(const Environment& e) {
    registers::SetMxcsr(registers::kDefaultMxcsr | (e.mxcsr & registers::kFlags));
    registers::SetX87Control(
        static_cast<unsigned short>((e.x87Control & ~registers::kX87ModelBits) | registers::kX87DefaultBits));
}

// Whether the x87 control word may differ from the one being put back. A call whose library code changes no control
// and whose master has the models' controls finds it in place, and leaves it unread.
enum class X87Control { MayDiffer, InPlace };

// Puts back the controls of `e` with exactly `mxcsrFlags` and `x87Flags` raised. The x87 flags go first, so that a
// control word that unmasks an exception finds none of them pending.
inline void PutBack(const Environment& e, unsigned mxcsrFlags, unsigned x87Flags,
                    X87Control x87Control = X87Control::MayDiffer) {
    const unsigned mxcsr = (e.mxcsr & ~registers::kFlags) | mxcsrFlags;
    if (registers::X87Flags() != x87Flags) registers::SetX87Flags(x87Flags);
    if (x87Control == X87Control::MayDiffer && registers::X87Control() != e.x87Control)
        registers::SetX87Control(e.x87Control);
    if (registers::Mxcsr() != mxcsr) registers::SetMxcsr(mxcsr);
}

// Whether a library's code may leave a control changed when a call ends. Where it never does, a call whose master
// has the models' controls puts back only the flags at its end.
enum class LibraryControls { MayChange, Kept };

// One call of the master's, for its duration (construct it first thing in the call).
template <LibraryControls kLibrary = LibraryControls::MayChange>
class BasicMasterCall {
public:
    BasicMasterCall() : master_(Environment::Now()), changed_(!HasModelControls(master_)) {
        if (changed_) SetModelControls(master_);
    }
    ~BasicMasterCall() {
        const unsigned mxcsrFlags = (master_.mxcsr | raisedMxcsr_) & registers::kFlags;
        const unsigned x87Flags = master_.x87Flags | raisedX87_;
        PutBack(master_, mxcsrFlags, x87Flags,
                kLibrary == LibraryControls::Kept && !changed_ ? X87Control::InPlace : X87Control::MayDiffer);
    }
    BasicMasterCall(const BasicMasterCall&) = delete;
    BasicMasterCall& operator=(const BasicMasterCall&) = delete;

    // Code of the master's runs inside the call (a callback): it gets the master's environment, with the flags
    // the master had and those its callbacks raised so far; `library` keeps the library's to take back after.
    void LendToMaster(Environment& library) const {
        library = Environment::Now();
        PutBack(master_, (master_.mxcsr | raisedMxcsr_) & registers::kFlags, master_.x87Flags | raisedX87_);
    }
    // The callback returned (or is left by an unwind): the flags it raised stay the master's, the library's
    // environment comes back.
    void TakeBackFromMaster(const Environment& library) {
        const Environment after = Environment::Now();
        raisedMxcsr_ |= after.mxcsr & registers::kFlags;
        raisedX87_ |= after.x87Flags;
        PutBack(library, library.mxcsr & registers::kFlags, library.x87Flags);
    }
    // Whether the master called with controls of its own, which the call replaced.
    bool ChangedControls() const { return changed_; }

private:
    Environment master_;
    bool changed_;
    unsigned raisedMxcsr_ = 0;
    unsigned raisedX87_ = 0;
};

#else
// Elsewhere the environment is left as the master calls with.
struct Environment {};
enum class LibraryControls { MayChange, Kept };
template <LibraryControls = LibraryControls::MayChange>
class BasicMasterCall {
public:
    void LendToMaster(Environment&) const {}
    void TakeBackFromMaster(const Environment&) {}
    bool ChangedControls() const { return false; }
};
#endif

using MasterCall = BasicMasterCall<>;

} // namespace qorva::fp
