// How the trap handler's frame walk reads memory: stack slots, signal frames and loaded objects' tables, and the
// numbers and pointers the tables encode, as GCC's unwinder reads them on x86-64 (its base for text- and
// data-relative pointers is 0 there; only the .eh_frame_hdr's table is relative to the header).
#pragma once

#include <cstdint>

namespace qorva::fptrap::walk {

// Reads of other frames' stack slots, of the kernel's signal frames and of loaded objects' tables, where the call
// frame information leads, as GCC's (uninstrumented) unwinder reads them: the sanitizers' view of another frame's
// stack is not the walk's business.
#define QORVA_WALK_READ __attribute__((no_sanitize("address")))

typedef std::uint8_t Unaligned8 __attribute__((aligned(1), may_alias));
typedef std::uint16_t Unaligned16 __attribute__((aligned(1), may_alias));
typedef std::uint32_t Unaligned32 __attribute__((aligned(1), may_alias));
typedef std::uint64_t Unaligned64 __attribute__((aligned(1), may_alias));

QORVA_WALK_READ inline std::uint8_t Load8(std::uintptr_t at) { return *reinterpret_cast<const Unaligned8*>(at); }
QORVA_WALK_READ inline std::uint16_t Load16(std::uintptr_t at) { return *reinterpret_cast<const Unaligned16*>(at); }
QORVA_WALK_READ inline std::uint32_t Load32(std::uintptr_t at) { return *reinterpret_cast<const Unaligned32*>(at); }
QORVA_WALK_READ inline std::uint64_t Load64(std::uintptr_t at) { return *reinterpret_cast<const Unaligned64*>(at); }

constexpr std::uintptr_t kUnbounded = ~std::uintptr_t{0};
constexpr unsigned kWordBits = 64;

// A read position. Reads past `end` fail (a record's fields); instructions and expressions are read with no end, as
// GCC's unwinder reads their operands.
struct Reader {
    std::uintptr_t at;
    std::uintptr_t end;
    bool ok;

    bool Has(std::uintptr_t bytes) {
        ok = ok && at <= end && end - at >= bytes;
        return ok;
    }
    std::uint8_t U8() { return Has(1) ? Load8(Consume(1)) : 0; }
    std::uint16_t U16() { return Has(2) ? Load16(Consume(2)) : 0; }
    std::uint32_t U32() { return Has(4) ? Load32(Consume(4)) : 0; }
    std::uint64_t U64() { return Has(8) ? Load64(Consume(8)) : 0; }
    // LEB128 as GCC's unwinder decodes it: a group beyond 64 bits is shifted by its count modulo 64 (x86-64's
    // shift), and a negative number is extended only where it ends within 64 bits.
    std::uint64_t Uleb() { return Leb(false); }
    std::int64_t Sleb() { return static_cast<std::int64_t>(Leb(true)); }
    void Skip(std::uint64_t bytes) {
        if (Has(bytes)) at += bytes;
    }
    // The place of the next `bytes`, which Has checked, and past them.
    std::uintptr_t Consume(std::uintptr_t bytes) {
        const std::uintptr_t here = at;
        at += bytes;
        return here;
    }

private:
    std::uint64_t Leb(bool isSigned) {
        std::uint64_t value = 0;
        unsigned shift = 0;
        while (Has(1)) {
            const std::uint8_t byte = Load8(Consume(1));
            value |= std::uint64_t{byte & 0x7fu} << (shift % kWordBits);
            shift += 7;
            if (byte & 0x80) continue;
            if (isSigned && shift < kWordBits && (byte & 0x40)) value |= ~std::uint64_t{0} << shift;
            return value;
        }
        return 0;
    }
};

// Pointer encodings (DW_EH_PE_*).
constexpr std::uint8_t kEncodingOmit = 0xff;
constexpr std::uint8_t kFormatMask = 0x0f;
constexpr std::uint8_t kApplicationMask = 0x70;
constexpr std::uint8_t kIndirect = 0x80;
enum : std::uint8_t {
    kAbsolute = 0x00,
    kUleb128 = 0x01,
    kUdata2 = 0x02,
    kUdata4 = 0x03,
    kUdata8 = 0x04,
    kSleb128 = 0x09,
    kSdata2 = 0x0a,
    kSdata4 = 0x0b,
    kSdata8 = 0x0c,
    kPcRelative = 0x10,
    kTextRelative = 0x20,
    kDataRelative = 0x30,
    kFunctionRelative = 0x40,
    kAligned = 0x50,
};

// The bases GCC's unwinder gives encoded pointers: a frame's function for function-relative pointers where it
// reads a frame's instructions and expressions; none where it searches the tables (it aborts there).
struct PointerBases {
    bool functionKnown;
    std::uint64_t function;
};
constexpr PointerBases kSearchBases{false, 0};

// The value of an encoding's format alone (an address range, or a pointer before its base); false for a format
// that GCC's unwinder does not know.
bool ReadEncodedValue(Reader& reader, std::uint8_t encoding, std::uint64_t& value);

// An encoded pointer with the given base: DW_EH_PE_aligned alone is the next aligned word; otherwise a value that
// is not 0 gets its own place added where pc-relative, else `base`, and is read through where indirect.
bool ReadEncoded(Reader& reader, std::uint8_t encoding, std::uint64_t base, std::uint64_t& value);

// The same with the base of the pointer's application (text- and data-relative: 0); false where there is none.
bool ReadEncodedPointer(Reader& reader, std::uint8_t encoding, const PointerBases& bases, std::uint64_t& value);

// The bytes of an encoding's field in an FDE's header, as GCC's unwinder sizes it (none where omitted); false for a
// format of no fixed size.
bool FixedSize(std::uint8_t encoding, std::uint64_t& bytes);

} // namespace qorva::fptrap::walk
