// Encoded numbers and pointers of the call frame tables (trap_frame_reading.h).
#include "trap_frame_reading.h"

namespace qorva::fptrap::walk {

namespace {

std::uint64_t SignExtended(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// The base GCC's unwinder gives a pointer of this application (a pc-relative one's place is added as it is read);
// false where it knows none.
bool BaseOf(std::uint8_t encoding, const PointerBases& bases, std::uint64_t& base) {
    base = 0;
    if (encoding == kEncodingOmit) return true;
    switch (encoding & kApplicationMask) {
    case kAbsolute:
    case kPcRelative:
    case kAligned:
    case kTextRelative: // x86-64 Linux: 0
    case kDataRelative: return true;
    case kFunctionRelative:
        base = bases.function;
        return bases.functionKnown;
    default: return false;
    }
}

} // namespace

bool ReadEncodedValue(Reader& reader, std::uint8_t encoding, std::uint64_t& value) {
    switch (encoding & kFormatMask) {
    case kAbsolute:
    case kUdata8:
    case kSdata8: value = reader.U64(); break;
    case kUleb128: value = reader.Uleb(); break;
    case kSleb128: value = SignExtended(reader.Sleb()); break;
    case kUdata2: value = reader.U16(); break;
    case kSdata2: value = SignExtended(static_cast<std::int16_t>(reader.U16())); break;
    case kUdata4: value = reader.U32(); break;
    case kSdata4: value = SignExtended(static_cast<std::int32_t>(reader.U32())); break;
    default: return false;
    }
    return reader.ok;
}

bool ReadEncoded(Reader& reader, std::uint8_t encoding, std::uint64_t base, std::uint64_t& value) {
    constexpr std::uintptr_t kWord = sizeof(std::uint64_t);
    if (encoding == kAligned) {
        const std::uintptr_t aligned = (reader.at + kWord - 1) & ~(kWord - 1);
        reader.Skip(aligned - reader.at);
        value = reader.U64();
        return reader.ok;
    }
    const std::uintptr_t place = reader.at;
    if (!ReadEncodedValue(reader, encoding, value)) return false;
    if (value == 0) return true; // a null pointer stays null, whatever its base
    value += (encoding & kApplicationMask) == kPcRelative ? place : base;
    if (encoding & kIndirect) value = Load64(value);
    return true;
}

bool ReadEncodedPointer(Reader& reader, std::uint8_t encoding, const PointerBases& bases, std::uint64_t& value) {
    std::uint64_t base = 0;
    return BaseOf(encoding, bases, base) && ReadEncoded(reader, encoding, base, value);
}

bool FixedSize(std::uint8_t encoding, std::uint64_t& bytes) {
    if (encoding == kEncodingOmit) {
        bytes = 0;
        return true;
    }
    switch (encoding & 0x07) { // the signed formats share the unsigned ones' sizes
    case kAbsolute:
    case kUdata8: bytes = 8; return true;
    case kUdata2: bytes = 2; return true;
    case kUdata4: bytes = 4; return true;
    default: return false;
    }
}

} // namespace qorva::fptrap::walk
