// The frame walker of the trap handler (trap_frame_walk.h): DWARF call frame information read as GCC's unwinder
// reads it, with none of its locks, allocations or calls.
#include "trap_frame_walk.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <link.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <optional>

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

constexpr int kStackPointer = 7;
constexpr int kReturnAddress = 16;
constexpr std::uint32_t kEveryRegister = (1u << kWalkedRegisters) - 1;
// What qorva_trap_walk_registers stores: rbx (3), rbp (6), rsp (7), r12 to r15 (12 to 15), the return address.
constexpr std::uint32_t kCapturedRegisters = (1u << 3) | (1u << 6) | (1u << kStackPointer) | (0xfu << 12) |
                                             (1u << kReturnAddress);
// Bounds of the walk, past anything compilers emit: beyond them (a cycle, a corrupt table, hand-written code) a
// frame is not read.
constexpr unsigned kMaxFrames = 4096;
constexpr int kRememberedStates = 4;   // DW_CFA_remember_state nesting (compilers nest one deep)
constexpr int kExpressionStack = 16;   // CFI expressions use two or three entries
constexpr int kExpressionSteps = 256;  // operations of one expression, backward branches included
constexpr std::size_t kProgramHeadersPage = 4096; // the program headers read from an object's first page

// Where each register the walk follows is in a ucontext_t's general registers.
constexpr int kContextRegister[kWalkedRegisters] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI,
                                                    REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                                    REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
constexpr std::uintptr_t kContextRegisters = offsetof(ucontext_t, uc_mcontext) + offsetof(mcontext_t, gregs);

// x86-64 Linux's sigreturn: mov $15, %rax; syscall. A handler returns into it; the kernel's rt_sigframe puts the
// ucontext_t right after the return address, where the trampoline's stack pointer is.
constexpr std::uint8_t kSigreturnFirstByte = 0x48;
constexpr std::uint64_t kSigreturnNextBytes = 0x050f0000000fc0c7; // c7 c0 0f 00 00 00 0f 05

// Reads of other frames' stack slots, of the kernel's signal frames and of loaded objects' tables, where the
// call frame information leads, as GCC's (uninstrumented) unwinder reads them: the sanitizers' view of another
// frame's stack is not the walk's business.
#define QORVA_WALK_READ __attribute__((no_sanitize("address")))

typedef std::uint8_t Unaligned8 __attribute__((aligned(1), may_alias));
typedef std::uint16_t Unaligned16 __attribute__((aligned(1), may_alias));
typedef std::uint32_t Unaligned32 __attribute__((aligned(1), may_alias));
typedef std::uint64_t Unaligned64 __attribute__((aligned(1), may_alias));

QORVA_WALK_READ std::uint8_t Load8(std::uintptr_t at) { return *reinterpret_cast<const Unaligned8*>(at); }
QORVA_WALK_READ std::uint16_t Load16(std::uintptr_t at) { return *reinterpret_cast<const Unaligned16*>(at); }
QORVA_WALK_READ std::uint32_t Load32(std::uintptr_t at) { return *reinterpret_cast<const Unaligned32*>(at); }
QORVA_WALK_READ std::uint64_t Load64(std::uintptr_t at) { return *reinterpret_cast<const Unaligned64*>(at); }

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

// ---- The object of an instruction

// glibc's struct dl_find_object on x86-64 (2.35 and later; its layout is part of the C library's ABI). Declared
// here: the library must not need a C library newer than 2.34, so the function is looked up at run time.
struct FoundObject {
    unsigned long long flags;
    void* mapStart;
    void* mapEnd;
    struct link_map* linkMap;
    void* ehFrameHeader;
    unsigned long long reserved[7];
};
#if defined(DLFO_EH_SEGMENT_TYPE)
static_assert(sizeof(FoundObject) == sizeof(struct dl_find_object));
static_assert(offsetof(FoundObject, ehFrameHeader) == offsetof(struct dl_find_object, dlfo_eh_frame));
#endif

using FindObjectFunction = int (*)(void* address, FoundObject* result);

// _dl_find_object: async-signal-safe and lock-free. Looked up once, as the library is loaded, never in a handler
// (PrepareLookups).
std::atomic<FindObjectFunction> findObject{nullptr};

// The object that holds an instruction: its .eh_frame_hdr (0 where it has none), and the executable segment that
// holds the instruction (empty where it could not be read), in which the trampoline's bytes may be read.
struct ObjectOfPc {
    std::uintptr_t ehFrameHeader;
    std::uintptr_t codeStart;
    std::uintptr_t codeEnd;
};

// Fills `object` from the object's program headers; whether one of its loaded segments holds `pc`.
bool FromProgramHeaders(const ElfW(Phdr) * headers, std::size_t count, std::uintptr_t bias, std::uintptr_t pc,
                        ObjectOfPc& object) {
    bool holds = false;
    for (std::size_t k = 0; k < count; ++k) {
        const ElfW(Phdr)& header = headers[k];
        const std::uintptr_t start = bias + header.p_vaddr;
        if (header.p_type == PT_GNU_EH_FRAME) object.ehFrameHeader = start;
        if (header.p_type != PT_LOAD || pc < start || pc - start >= header.p_memsz) continue;
        holds = true;
        if (header.p_flags & PF_X) {
            object.codeStart = start;
            object.codeEnd = start + header.p_memsz;
        }
    }
    return holds;
}

// The program headers of an object found by _dl_find_object, from the ELF header at the start of its mapping,
// where the first page holds them (as linkers lay objects out); else the code segment stays unknown.
QORVA_WALK_READ void CodeSegmentOf(const FoundObject& found, std::uintptr_t pc, ObjectOfPc& object) {
    const auto& header = *static_cast<const ElfW(Ehdr)*>(found.mapStart);
    if (header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
        header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3 ||
        header.e_phentsize != sizeof(ElfW(Phdr)) ||
        header.e_phoff + std::size_t{header.e_phnum} * sizeof(ElfW(Phdr)) > kProgramHeadersPage)
        return;
    const auto* headers =
        reinterpret_cast<const ElfW(Phdr)*>(reinterpret_cast<std::uintptr_t>(found.mapStart) + header.e_phoff);
    const std::uintptr_t keptHeader = object.ehFrameHeader;
    FromProgramHeaders(headers, header.e_phnum, found.linkMap->l_addr, pc, object);
    object.ehFrameHeader = keptHeader;
}

struct ListSearch {
    std::uintptr_t pc;
    ObjectOfPc* object;
};

int LookAtLoadedObject(struct dl_phdr_info* info, std::size_t, void* argument) {
    const ListSearch& search = *static_cast<ListSearch*>(argument);
    *search.object = {};
    return FromProgramHeaders(info->dlpi_phdr, info->dlpi_phnum, info->dlpi_addr, search.pc, *search.object) ? 1 : 0;
}

__attribute__((noinline)) bool FindObjectOf(std::uintptr_t pc, ObjectLookup lookup, ObjectOfPc& object) {
    object = {};
    const FindObjectFunction find = findObject.load(std::memory_order_relaxed);
    if (find && lookup == ObjectLookup::Fastest) {
        FoundObject found{};
        if (find(reinterpret_cast<void*>(pc), &found) != 0) return false;
        object.ehFrameHeader = reinterpret_cast<std::uintptr_t>(found.ehFrameHeader);
        CodeSegmentOf(found, pc, object);
        return true;
    }
    // The loader's lock, which dl_iterate_phdr takes, is recursive: where the interrupted code on this thread holds
    // it (loading a library, say), the same thread takes it again and never waits for itself.
    ListSearch search{pc, &object};
    return dl_iterate_phdr(LookAtLoadedObject, &search) == 1;
}

// Looks up _dl_find_object as the library is loaded, never in a handler. (The library that holds the walk binds
// every function it calls as it is loaded too, -z now: bound lazily, a first call in a handler would run the
// loader's resolver, which saves every vector register on the stack, some 2.5 KB with AVX-512, more than a small
// alternate signal stack has to spare.)
__attribute__((constructor)) void PrepareLookups() {
    const ErrnoKept errnoKept;
    findObject.store(reinterpret_cast<FindObjectFunction>(dlvsym(RTLD_DEFAULT, "_dl_find_object", "GLIBC_2.35")),
                     std::memory_order_relaxed);
}

// ---- Reading the tables

// A read position inside a record; a read past its end fails the record.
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
    std::uint64_t Uleb() {
        std::uint64_t value = 0;
        for (unsigned shift = 0; Has(1); shift += 7) {
            const std::uint8_t byte = Load8(Consume(1));
            if (shift > 63 || (shift == 63 && (byte & 0x7e))) break; // wider than 64 bits
            value |= std::uint64_t{byte & 0x7fu} << shift;
            if (!(byte & 0x80)) return value;
        }
        ok = false;
        return 0;
    }
    std::int64_t Sleb() {
        std::uint64_t value = 0;
        for (unsigned shift = 0; Has(1); shift += 7) {
            const std::uint8_t byte = Load8(Consume(1));
            if (shift > 63) break;
            value |= std::uint64_t{byte & 0x7fu} << shift;
            if (!(byte & 0x80)) {
                if (shift + 7 < 64 && (byte & 0x40)) value |= ~std::uint64_t{0} << (shift + 7);
                return static_cast<std::int64_t>(value);
            }
        }
        ok = false;
        return 0;
    }
    void Skip(std::uint64_t bytes) {
        if (Has(bytes)) at += bytes;
    }
    // The place of the next `bytes`, which Has checked, and past them.
    std::uintptr_t Consume(std::uintptr_t bytes) {
        const std::uintptr_t here = at;
        at += bytes;
        return here;
    }
};

constexpr std::uintptr_t kUnbounded = ~std::uintptr_t{0};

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
    kDataRelative = 0x30,
    kAligned = 0x50,
};
constexpr std::uint8_t kHeaderTableEncoding = kDataRelative | kSdata4;

// The value of an encoded pointer's format alone (an address range, or a pointer before its base is added).
std::uint64_t ReadEncodedValue(Reader& reader, std::uint8_t encoding) {
    switch (encoding & kFormatMask) {
    case kAbsolute:
    case kUdata8:
    case kSdata8:
        return reader.U64();
    case kUleb128:
        return reader.Uleb();
    case kSleb128:
        return static_cast<std::uint64_t>(reader.Sleb());
    case kUdata2:
        return reader.U16();
    case kSdata2:
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(reader.U16())));
    case kUdata4:
        return reader.U32();
    case kSdata4:
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(reader.U32())));
    default:
        reader.ok = false;
        return 0;
    }
}

// An encoded pointer: relative to its own place (pcrel) or to the .eh_frame_hdr (datarel), read through where
// indirect. Other bases (textrel, funcrel, aligned) are not used on x86-64 Linux: not read.
std::uintptr_t ReadEncodedPointer(Reader& reader, std::uint8_t encoding, std::uintptr_t dataBase) {
    const std::uintptr_t place = reader.at;
    std::uintptr_t value = ReadEncodedValue(reader, encoding);
    switch (encoding & kApplicationMask) {
    case 0:
        break;
    case kPcRelative:
        value += place;
        break;
    case kDataRelative:
        value += dataBase;
        break;
    default:
        reader.ok = false;
        return 0;
    }
    if (reader.ok && (encoding & kIndirect)) value = Load64(value);
    return value;
}

// What the frame description of an instruction holds: its CIE's and FDE's instructions and parameters.
struct FrameDescription {
    std::uintptr_t fde;         // the record; expressions are kept as offsets from it
    std::uintptr_t ehFrameHeader;
    std::uintptr_t cieInstructions, cieEnd;
    std::uintptr_t fdeInstructions, fdeEnd;
    std::uintptr_t start;       // the first instruction the FDE covers
    std::uint64_t codeAlignment;
    std::int64_t dataAlignment;
    std::uint8_t pointerEncoding;
    bool augmentationData;      // 'z': CIE and FDE have augmentation data
    bool signalFrame;           // 'S': a signal trampoline
};

// A CIE or FDE record's body and end; 64-bit lengths are not used in .eh_frame (GCC's unwinder has none).
bool RecordBounds(std::uintptr_t record, std::uintptr_t& body, std::uintptr_t& end) {
    const std::uint32_t length = Load32(record);
    if (length == 0 || length == 0xffffffffu) return false;
    body = record + 4;
    end = body + length;
    return true;
}

bool ReadCie(std::uintptr_t cie, FrameDescription& description) {
    std::uintptr_t body = 0, end = 0;
    if (!RecordBounds(cie, body, end)) return false;
    Reader reader{body, end, true};
    if (reader.U32() != 0) return false; // not a CIE
    const std::uint8_t version = reader.U8();
    if (version != 1 && version != 3) return false;
    const std::uintptr_t augmentation = reader.at;
    while (reader.ok && reader.U8() != 0) {
    }
    description.codeAlignment = reader.Uleb();
    description.dataAlignment = reader.Sleb();
    const std::uint64_t returnColumn = version == 1 ? reader.U8() : reader.Uleb();
    if (!reader.ok || returnColumn != kReturnAddress) return false;
    description.pointerEncoding = kAbsolute;
    description.signalFrame = false;
    description.augmentationData = Load8(augmentation) == 'z';
    if (description.augmentationData) {
        const std::uint64_t length = reader.Uleb();
        if (!reader.Has(length)) return false;
        Reader data{reader.at, reader.at + length, true};
        for (std::uintptr_t letter = augmentation + 1; Load8(letter) != 0; ++letter) {
            switch (Load8(letter)) {
            case 'R':
                description.pointerEncoding = data.U8();
                break;
            case 'P': {
                const std::uint8_t encoding = data.U8();
                if ((encoding & kApplicationMask) == kAligned) return false;
                ReadEncodedValue(data, encoding); // the personality: not the walk's
                break;
            }
            case 'L':
                data.U8();
                break;
            case 'S':
                description.signalFrame = true;
                break;
            default:
                return false;
            }
        }
        if (!data.ok) return false;
        reader.at += length;
    } else if (Load8(augmentation) != 0) {
        return false;
    }
    description.cieInstructions = reader.at;
    description.cieEnd = end;
    return reader.ok;
}

// What a lookup of an instruction's frame description found.
enum class DescriptionLookup {
    Found,
    NoEntry, // the object has no description of the instruction: no table, or none of its entries covers it
    NotRead  // a table or record the walk does not read
};

DescriptionLookup ReadFde(std::uintptr_t fde, std::uintptr_t pc, FrameDescription& description) {
    std::uintptr_t body = 0, end = 0;
    if (!RecordBounds(fde, body, end)) return DescriptionLookup::NotRead;
    const std::uint32_t cieOffset = Load32(body);
    if (cieOffset == 0 || !ReadCie(body - cieOffset, description)) return DescriptionLookup::NotRead;
    Reader reader{body + 4, end, true};
    description.fde = fde;
    description.start = ReadEncodedPointer(reader, description.pointerEncoding, description.ehFrameHeader);
    const std::uint64_t range = ReadEncodedValue(reader, description.pointerEncoding);
    if (!reader.ok) return DescriptionLookup::NotRead;
    // The table's entry before the instruction ends before it: code between two functions' descriptions.
    if (pc < description.start || pc - description.start >= range) return DescriptionLookup::NoEntry;
    if (description.augmentationData) reader.Skip(reader.Uleb()); // the FDE's (its LSDA): not the walk's
    description.fdeInstructions = reader.at;
    description.fdeEnd = end;
    return reader.ok ? DescriptionLookup::Found : DescriptionLookup::NotRead;
}

// The FDE of `pc` from the .eh_frame_hdr's table of (first instruction, FDE) pairs sorted by instruction.
__attribute__((noinline)) DescriptionLookup FindDescription(std::uintptr_t header, std::uintptr_t pc,
                                                            FrameDescription& description) {
    if (header == 0) return DescriptionLookup::NoEntry;
    Reader reader{header, kUnbounded, true};
    const std::uint8_t version = reader.U8();
    const std::uint8_t frameEncoding = reader.U8();
    const std::uint8_t countEncoding = reader.U8();
    const std::uint8_t tableEncoding = reader.U8();
    // A table in another form (GCC's unwinder then searches .eh_frame itself) is not read.
    if (version != 1 || frameEncoding == kEncodingOmit || countEncoding == kEncodingOmit ||
        tableEncoding != kHeaderTableEncoding)
        return DescriptionLookup::NotRead;
    ReadEncodedPointer(reader, frameEncoding, header);
    const std::uint64_t count = ReadEncodedPointer(reader, countEncoding, header);
    if (!reader.ok) return DescriptionLookup::NotRead;
    if (count == 0) return DescriptionLookup::NoEntry;
    const std::uintptr_t table = reader.at;
    constexpr std::uintptr_t kEntry = 8;
    const auto start = [&](std::uint64_t k) {
        const auto offset = static_cast<std::int32_t>(Load32(table + k * kEntry));
        return header + static_cast<std::uintptr_t>(static_cast<std::int64_t>(offset));
    };
    if (pc < start(0)) return DescriptionLookup::NoEntry;
    std::uint64_t low = 0, high = count; // start(low) <= pc, and pc < start(high) where high < count
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (start(middle) <= pc)
            low = middle;
        else
            high = middle;
    }
    const auto fdeOffset = static_cast<std::int32_t>(Load32(table + low * kEntry + 4));
    description.ehFrameHeader = header;
    return ReadFde(header + static_cast<std::uintptr_t>(static_cast<std::int64_t>(fdeOffset)), pc, description);
}

// ---- The rules of a frame

enum class Rule : std::uint8_t {
    Unspecified,  // as same value: the caller's register is the frame's
    Undefined,
    SameValue,
    Offset,       // saved at CFA + value
    ValOffset,    // is CFA + value
    Register,     // is in register `value`
    Expression,   // saved at the address the expression at fde + value computes
    ValExpression // is what the expression computes
};

enum class CfaRule : std::uint8_t { Unset, RegisterOffset, Expression };

// The row of the rule table for one instruction, compact: a walk keeps a few on a small stack. A register's
// offset from the CFA, and its expression's place from its FDE, take 32 bits (a frame of 2 GiB); a larger one is
// not read.
struct RuleRow {
    Rule rules[kWalkedRegisters];
    CfaRule cfaRule;
    std::uint8_t cfaRegister;
    std::int32_t values[kWalkedRegisters]; // offset, register, or the expression's place (from the FDE)
    std::int32_t cfaValue;                 // offset, or the expression's place (from the FDE)
};

bool Fits32(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// A rule of a register the walk follows. Rules of other registers (vector registers, say) never reach a
// register it follows and are left aside, as GCC's unwinder leaves them; an expression that reads one fails.
bool SetRule(RuleRow& row, std::uint64_t reg, Rule rule, std::int64_t value) {
    if (reg >= kWalkedRegisters) return true;
    if (!Fits32(value)) return false;
    row.rules[reg] = rule;
    row.values[reg] = static_cast<std::int32_t>(value);
    return true;
}

// A factored offset (unsigned operand) times the data alignment.
bool Factored(std::uint64_t factor, std::int64_t alignment, std::int64_t& offset) {
    if (factor > INT32_MAX) return false;
    offset = static_cast<std::int64_t>(factor) * alignment;
    return Fits32(offset);
}
bool Factored(std::int64_t factor, std::int64_t alignment, std::int64_t& offset) {
    if (!Fits32(factor)) return false;
    offset = factor * alignment;
    return Fits32(offset);
}

// An expression's place, kept in the row as its offset from the FDE; the reader moves past it.
bool TakeExpression(Reader& reader, const FrameDescription& description, std::int64_t& place) {
    place = static_cast<std::int64_t>(reader.at - description.fde);
    reader.Skip(reader.Uleb());
    return reader.ok && Fits32(place);
}

// DW_CFA_* operations.
enum : std::uint8_t {
    kAdvanceLoc = 0x1,       // high two bits
    kOffset = 0x2,           // high two bits
    kRestore = 0x3,          // high two bits
    kNop = 0x00,
    kSetLoc = 0x01,
    kAdvanceLoc1 = 0x02,
    kAdvanceLoc2 = 0x03,
    kAdvanceLoc4 = 0x04,
    kOffsetExtended = 0x05,
    kRestoreExtended = 0x06,
    kUndefined = 0x07,
    kSameValue = 0x08,
    kRegister = 0x09,
    kRememberState = 0x0a,
    kRestoreState = 0x0b,
    kDefCfa = 0x0c,
    kDefCfaRegister = 0x0d,
    kDefCfaOffset = 0x0e,
    kDefCfaExpression = 0x0f,
    kExpression = 0x10,
    kOffsetExtendedSf = 0x11,
    kDefCfaSf = 0x12,
    kDefCfaOffsetSf = 0x13,
    kValOffset = 0x14,
    kValOffsetSf = 0x15,
    kValExpression = 0x16,
    kGnuArgsSize = 0x2e,
    kGnuNegativeOffsetExtended = 0x2f,
};

// The state of one run of call frame instructions.
struct ProgramRun {
    const FrameDescription& description;
    std::uintptr_t pc;       // rows up to this instruction apply
    std::uintptr_t location; // the instruction the current row begins at
    const RuleRow* initial;  // the row after the CIE's instructions, for DW_CFA_restore (none in the CIE)
};

bool Restore(RuleRow& row, const ProgramRun& run, std::uint64_t reg) {
    if (!run.initial) return false;
    if (reg < kWalkedRegisters) {
        row.rules[reg] = run.initial->rules[reg];
        row.values[reg] = run.initial->values[reg];
    }
    return true;
}

bool SetCfa(RuleRow& row, std::uint64_t reg, std::int64_t offset) {
    if (reg >= kWalkedRegisters || !Fits32(offset)) return false;
    row.cfaRule = CfaRule::RegisterOffset;
    row.cfaRegister = static_cast<std::uint8_t>(reg);
    row.cfaValue = static_cast<std::int32_t>(offset);
    return true;
}

bool SetCfaOffset(RuleRow& row, std::int64_t offset) {
    return row.cfaRule == CfaRule::RegisterOffset && SetCfa(row, row.cfaRegister, offset);
}

// The instructions that give a register a rule by a register number and a factored offset.
struct OffsetInstruction {
    std::uint8_t op;
    bool signedFactor;
    Rule rule;
    bool negated;
};
constexpr OffsetInstruction kOffsetInstructions[] = {
    {kOffsetExtended, false, Rule::Offset, false},
    {kOffsetExtendedSf, true, Rule::Offset, false},
    {kGnuNegativeOffsetExtended, false, Rule::Offset, true},
    {kValOffset, false, Rule::ValOffset, false},
    {kValOffsetSf, true, Rule::ValOffset, false},
};

// One instruction that is not an advance of the location or a state operation.
bool RunRuleInstruction(std::uint8_t op, Reader& reader, const ProgramRun& run, RuleRow& row) {
    const FrameDescription& description = run.description;
    const std::int64_t alignment = description.dataAlignment;
    std::int64_t value = 0;
    for (const OffsetInstruction& instruction : kOffsetInstructions) {
        if (instruction.op != op) continue;
        const std::uint64_t reg = reader.Uleb();
        const bool factored = instruction.signedFactor ? Factored(reader.Sleb(), alignment, value)
                                                       : Factored(reader.Uleb(), alignment, value);
        return factored && SetRule(row, reg, instruction.rule, instruction.negated ? -value : value);
    }
    switch (op >> 6) {
    case kOffset:
        return Factored(reader.Uleb(), alignment, value) && SetRule(row, op & 0x3f, Rule::Offset, value);
    case kRestore:
        return Restore(row, run, op & 0x3f);
    default:
        break;
    }
    switch (op) {
    case kNop:
        return true;
    case kRestoreExtended:
        return Restore(row, run, reader.Uleb());
    case kUndefined:
        return SetRule(row, reader.Uleb(), Rule::Undefined, 0);
    case kSameValue:
        return SetRule(row, reader.Uleb(), Rule::SameValue, 0);
    case kRegister: {
        const std::uint64_t reg = reader.Uleb();
        const std::uint64_t from = reader.Uleb();
        return from <= INT16_MAX && SetRule(row, reg, Rule::Register, static_cast<std::int64_t>(from));
    }
    case kDefCfa: {
        const std::uint64_t reg = reader.Uleb();
        const std::uint64_t offset = reader.Uleb();
        return offset <= INT32_MAX && SetCfa(row, reg, static_cast<std::int64_t>(offset));
    }
    case kDefCfaSf: {
        const std::uint64_t reg = reader.Uleb();
        return Factored(reader.Sleb(), alignment, value) && SetCfa(row, reg, value);
    }
    case kDefCfaRegister: {
        const std::uint64_t reg = reader.Uleb();
        return row.cfaRule == CfaRule::RegisterOffset && SetCfa(row, reg, row.cfaValue);
    }
    case kDefCfaOffset: {
        const std::uint64_t offset = reader.Uleb();
        return offset <= INT32_MAX && SetCfaOffset(row, static_cast<std::int64_t>(offset));
    }
    case kDefCfaOffsetSf:
        return Factored(reader.Sleb(), alignment, value) && SetCfaOffset(row, value);
    case kDefCfaExpression:
        if (!TakeExpression(reader, description, value)) return false;
        row.cfaRule = CfaRule::Expression;
        row.cfaValue = static_cast<std::int32_t>(value);
        return true;
    case kExpression:
    case kValExpression: {
        const std::uint64_t reg = reader.Uleb();
        return TakeExpression(reader, description, value) &&
               SetRule(row, reg, op == kExpression ? Rule::Expression : Rule::ValExpression, value);
    }
    case kGnuArgsSize:
        reader.Uleb(); // the arguments pushed at a call: for landing pads, not for the frame's registers
        return true;
    default:
        return false; // anything else is not known: the frame is not read
    }
}

// Runs call frame instructions from `from` to `end` while the row's location is at or before the pc.
__attribute__((noinline)) bool RunProgram(std::uintptr_t from, std::uintptr_t end, ProgramRun& run, RuleRow& row) {
    RuleRow remembered[kRememberedStates];
    int depth = 0;
    Reader reader{from, end, true};
    const FrameDescription& description = run.description;
    while (reader.ok && reader.at < end && run.location <= run.pc) {
        const std::uint8_t op = reader.U8();
        if (op >> 6 == kAdvanceLoc) {
            run.location += (op & 0x3f) * description.codeAlignment;
            continue;
        }
        switch (op) {
        case kSetLoc:
            run.location = ReadEncodedPointer(reader, description.pointerEncoding, description.ehFrameHeader);
            continue;
        case kAdvanceLoc1:
            run.location += reader.U8() * description.codeAlignment;
            continue;
        case kAdvanceLoc2:
            run.location += reader.U16() * description.codeAlignment;
            continue;
        case kAdvanceLoc4:
            run.location += reader.U32() * description.codeAlignment;
            continue;
        case kRememberState: // the whole row, the CFA's rule too, as GCC's unwinder keeps it
            if (depth == kRememberedStates) return false;
            remembered[depth++] = row;
            continue;
        case kRestoreState:
            if (depth == 0) return false;
            row = remembered[--depth];
            continue;
        default:
            if (!RunRuleInstruction(op, reader, run, row)) return false;
        }
    }
    return reader.ok;
}

// The rules that apply at `pc`: the CIE's instructions, then the FDE's up to the pc.
__attribute__((noinline)) bool RowAt(const FrameDescription& description, std::uintptr_t pc, RuleRow& row) {
    row = {};
    ProgramRun run{description, pc, description.start, nullptr};
    if (!RunProgram(description.cieInstructions, description.cieEnd, run, row)) return false;
    const RuleRow initial = row;
    run.initial = &initial;
    return RunProgram(description.fdeInstructions, description.fdeEnd, run, row) && row.cfaRule != CfaRule::Unset;
}

// ---- DWARF expressions, as CFI uses them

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
};

struct ExpressionStack {
    std::uint64_t values[kExpressionStack];
    int depth;

    bool Push(std::uint64_t value) {
        if (depth == kExpressionStack) return false;
        values[depth++] = value;
        return true;
    }
    bool Pop(std::uint64_t& value) {
        if (depth == 0) return false;
        value = values[--depth];
        return true;
    }
    // The entry `down` below the top.
    bool Peek(int down, std::uint64_t& value) const {
        if (down < 0 || down >= depth) return false;
        value = values[depth - 1 - down];
        return true;
    }
};

bool RegisterValue(const FrameCursor& frame, std::uint64_t reg, std::uint64_t& value) {
    if (reg >= kWalkedRegisters || !(frame.known & (1u << reg))) return false;
    value = frame.registers[reg];
    return true;
}

// A binary operation: `below` is the second entry, `top` the first, as DWARF orders them. Signed division of the
// smallest value by -1 and division by zero are not read (they would trap).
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
    case kOpShl: result = top >= 64 ? 0 : below << top; return true;
    case kOpShr: result = top >= 64 ? 0 : below >> top; return true;
    case kOpShra:
        result = static_cast<std::uint64_t>(signedBelow >> (top >= 64 ? 63 : top));
        return true;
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

// One operation of an expression; `reader` is bounded by the expression, whose first byte is `start`.
bool RunOperation(std::uint8_t op, Reader& reader, std::uintptr_t start, const FrameCursor& frame,
                  ExpressionStack& stack) {
    std::uint64_t a = 0, b = 0, c = 0;
    if (op >= kOpLit0 && op <= kOpLit31) return stack.Push(op - kOpLit0);
    if (op >= kOpReg0 && op <= kOpReg31) return RegisterValue(frame, op - kOpReg0, a) && stack.Push(a);
    if (op >= kOpBreg0 && op <= kOpBreg31) {
        const std::int64_t offset = reader.Sleb();
        return reader.ok && RegisterValue(frame, op - kOpBreg0, a) &&
               stack.Push(a + static_cast<std::uint64_t>(offset));
    }
    if (IsBinary(op)) return stack.Pop(b) && stack.Pop(a) && Binary(op, a, b, c) && stack.Push(c);
    switch (op) {
    case kOpAddr: return stack.Push(reader.U64());
    case kOpConst1u: return stack.Push(reader.U8());
    case kOpConst1s: return stack.Push(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int8_t>(reader.U8())}));
    case kOpConst2u: return stack.Push(reader.U16());
    case kOpConst2s:
        return stack.Push(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int16_t>(reader.U16())}));
    case kOpConst4u: return stack.Push(reader.U32());
    case kOpConst4s:
        return stack.Push(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(reader.U32())}));
    case kOpConst8u:
    case kOpConst8s: return stack.Push(reader.U64());
    case kOpConstu: return stack.Push(reader.Uleb());
    case kOpConsts: return stack.Push(static_cast<std::uint64_t>(reader.Sleb()));
    case kOpRegx: return RegisterValue(frame, reader.Uleb(), a) && stack.Push(a);
    case kOpBregx: {
        const std::uint64_t reg = reader.Uleb();
        const std::int64_t offset = reader.Sleb();
        return reader.ok && RegisterValue(frame, reg, a) && stack.Push(a + static_cast<std::uint64_t>(offset));
    }
    case kOpDup: return stack.Peek(0, a) && stack.Push(a);
    case kOpOver: return stack.Peek(1, a) && stack.Push(a);
    case kOpPick: return stack.Peek(reader.U8(), a) && stack.Push(a);
    case kOpDrop: return stack.Pop(a);
    case kOpSwap: return stack.Pop(b) && stack.Pop(a) && stack.Push(b) && stack.Push(a);
    case kOpRot: // the top becomes the third, the second the top, the third the second
        return stack.Pop(c) && stack.Pop(b) && stack.Pop(a) && stack.Push(c) && stack.Push(a) && stack.Push(b);
    case kOpDeref: return stack.Pop(a) && stack.Push(Load64(a));
    case kOpDerefSize: {
        const std::uint8_t size = reader.U8();
        if (!stack.Pop(a)) return false;
        switch (size) {
        case 1: return stack.Push(Load8(a));
        case 2: return stack.Push(Load16(a));
        case 4: return stack.Push(Load32(a));
        case 8: return stack.Push(Load64(a));
        default: return false;
        }
    }
    case kOpAbs: {
        if (!stack.Pop(a)) return false;
        const auto value = static_cast<std::int64_t>(a);
        return stack.Push(value < 0 ? 0 - a : a);
    }
    case kOpNeg: return stack.Pop(a) && stack.Push(0 - a);
    case kOpNot: return stack.Pop(a) && stack.Push(~a);
    case kOpPlusUconst: {
        const std::uint64_t addend = reader.Uleb();
        return stack.Pop(a) && stack.Push(a + addend);
    }
    case kOpSkip:
    case kOpBra: {
        const auto offset = static_cast<std::int16_t>(reader.U16());
        if (!reader.ok) return false;
        if (op == kOpBra) {
            if (!stack.Pop(a)) return false;
            if (a == 0) return true; // not taken
        }
        const std::uintptr_t target = reader.at + static_cast<std::uintptr_t>(static_cast<std::int64_t>(offset));
        if (target < start || target > reader.end) return false;
        reader.at = target;
        return true;
    }
    case kOpNop: return true;
    default: return false;
    }
}

// The value of the expression at `place` (its length, then its operations), with `pushed` on the stack first
// where `push` (register rules start from the CFA, as GCC's unwinder starts them).
__attribute__((noinline)) bool Evaluate(std::uintptr_t place, const FrameCursor& frame, bool push,
                                        std::uint64_t pushed, std::uint64_t& result) {
    Reader reader{place, kUnbounded, true};
    const std::uint64_t length = reader.Uleb();
    if (!reader.Has(length)) return false;
    const std::uintptr_t start = reader.at;
    reader.end = start + length;
    ExpressionStack stack{};
    if (push) stack.Push(pushed);
    for (int steps = 0; reader.at < reader.end; ++steps) {
        if (steps == kExpressionSteps) return false;
        const std::uint8_t op = reader.U8();
        if (!RunOperation(op, reader, start, frame, stack) || !reader.ok) return false;
    }
    return stack.Pop(result);
}

// ---- One step

// The registers a ucontext_t holds, as the frame it describes had them.
void LoadContext(std::uintptr_t context, FrameCursor& cursor) {
    for (int reg = 0; reg < kWalkedRegisters; ++reg)
        cursor.registers[reg] = Load64(context + kContextRegisters + kContextRegister[reg] * sizeof(greg_t));
    cursor.known = kEveryRegister;
    cursor.enteredBySignal = true;
}

bool IsSigreturn(const ObjectOfPc& object, std::uintptr_t pc) {
    return pc >= object.codeStart && object.codeEnd >= 9 && pc <= object.codeEnd - 9 &&
           Load8(pc) == kSigreturnFirstByte && Load64(pc + 1) == kSigreturnNextBytes;
}

// The caller's register `reg` by its rule; false where its value is not known.
bool CallerRegister(const FrameDescription& description, const RuleRow& row, int reg, const FrameCursor& frame,
                    std::uintptr_t cfa, std::uint64_t& value) {
    const std::int64_t ruleValue = row.values[reg];
    std::uint64_t address = 0;
    switch (row.rules[reg]) {
    case Rule::Unspecified:
    case Rule::SameValue:
        return RegisterValue(frame, static_cast<std::uint64_t>(reg), value);
    case Rule::Undefined:
        return false;
    case Rule::Offset:
        value = Load64(cfa + static_cast<std::uintptr_t>(ruleValue));
        return true;
    case Rule::ValOffset:
        value = cfa + static_cast<std::uintptr_t>(ruleValue);
        return true;
    case Rule::Register:
        return RegisterValue(frame, static_cast<std::uint64_t>(ruleValue), value);
    case Rule::Expression:
        if (!Evaluate(description.fde + static_cast<std::uintptr_t>(ruleValue), frame, true, cfa, address))
            return false;
        value = Load64(address);
        return true;
    case Rule::ValExpression:
        return Evaluate(description.fde + static_cast<std::uintptr_t>(ruleValue), frame, true, cfa, value);
    }
    return false;
}

// The frame's CFA and its caller's registers by the row's rules.
__attribute__((noinline)) StepOutcome ApplyRow(const FrameDescription& description, const RuleRow& row,
                                               FrameCursor& cursor, WalkedFrame& frame) {
    std::uint64_t cfa = 0;
    if (row.cfaRule == CfaRule::RegisterOffset) {
        if (!RegisterValue(cursor, row.cfaRegister, cfa)) return StepOutcome::NotRead;
        cfa += static_cast<std::uint64_t>(static_cast<std::int64_t>(row.cfaValue));
    } else if (!Evaluate(description.fde + static_cast<std::uintptr_t>(row.cfaValue), cursor, false, 0, cfa)) {
        return StepOutcome::NotRead;
    }
    frame.cfa = cfa;
    // A frame's CFA lies above its stack pointer, except a trampoline's: the interrupted stack pointer, which
    // may lie on another stack than the handler's. Rules that say otherwise are not taken.
    if (!description.signalFrame && cfa <= frame.sp) return StepOutcome::NotRead;
    const Rule returnRule = row.rules[kReturnAddress];
    if (returnRule == Rule::Undefined) return StepOutcome::Outermost;
    if (returnRule == Rule::Unspecified || returnRule == Rule::SameValue) return StepOutcome::NotRead;
    std::uint64_t caller[kWalkedRegisters] = {};
    std::uint32_t known = 0;
    for (int reg = 0; reg < kWalkedRegisters; ++reg)
        if (CallerRegister(description, row, reg, cursor, cfa, caller[reg])) known |= 1u << reg;
    // The caller's stack pointer is the CFA, unless a rule says where it is (a signal frame's).
    const Rule stackRule = row.rules[kStackPointer];
    if (stackRule == Rule::Unspecified || stackRule == Rule::SameValue || stackRule == Rule::Undefined) {
        caller[kStackPointer] = cfa;
        known |= 1u << kStackPointer;
    }
    if (!(known & (1u << kReturnAddress))) return StepOutcome::NotRead;
    for (int reg = 0; reg < kWalkedRegisters; ++reg) cursor.registers[reg] = caller[reg];
    cursor.known = known;
    cursor.enteredBySignal = description.signalFrame;
    return StepOutcome::Caller;
}

} // namespace

void BeginWalk(FrameCursor& cursor, const ucontext_t& interrupted, ObjectLookup lookup) {
    LoadContext(reinterpret_cast<std::uintptr_t>(&interrupted), cursor);
    cursor.frames = 0;
    cursor.lookup = lookup;
}

StepOutcome StepOut(FrameCursor& cursor, WalkedFrame& frame) {
    const ErrnoKept errnoKept;
    frame = {cursor.registers[kReturnAddress], cursor.registers[kStackPointer], 0, cursor.enteredBySignal, false};
    const std::uint32_t needed = (1u << kReturnAddress) | (1u << kStackPointer);
    if ((cursor.known & needed) != needed) return StepOutcome::NotRead;
    if (frame.pc == 0) return StepOutcome::Outermost; // as GCC's unwinder takes a zero return address
    if (++cursor.frames > kMaxFrames) return StepOutcome::NotRead;
    // A return address follows its call: the call's own rules are those of the instruction before it. An
    // interrupted instruction has not run yet: its own rules apply.
    const std::uintptr_t lookup = cursor.enteredBySignal ? frame.pc : frame.pc - 1;
    ObjectOfPc object;
    if (!FindObjectOf(lookup, cursor.lookup, object)) return StepOutcome::NoUnwindInformation;
    FrameDescription description;
    switch (FindDescription(object.ehFrameHeader, lookup, description)) {
    case DescriptionLookup::Found:
        break;
    case DescriptionLookup::NotRead:
        return StepOutcome::NotRead;
    case DescriptionLookup::NoEntry:
        // A trampoline without call frame information: the handler returned into the sigreturn code.
        if (!IsSigreturn(object, frame.pc)) return StepOutcome::NoUnwindInformation;
        frame.trampoline = true;
        LoadContext(frame.sp, cursor);
        frame.cfa = cursor.registers[kStackPointer];
        return StepOutcome::Caller;
    }
    frame.trampoline = description.signalFrame;
    RuleRow row;
    if (!RowAt(description, lookup, row)) return StepOutcome::NotRead;
    return ApplyRow(description, row, cursor, frame);
}

namespace {

// Steps out from the cursor until `endsHere` gives the outcome at a frame, or the walk stops short of the caller:
// at the end of the frames (EndsBefore), or at a frame it does not read (NotRead).
template <typename Outcome, typename EndsHere>
Outcome WalkOutwards(FrameCursor& cursor, EndsHere endsHere) {
    while (true) {
        WalkedFrame frame;
        const StepOutcome step = StepOut(cursor, frame);
        if (const std::optional<Outcome> outcome = endsHere(frame)) return *outcome;
        switch (step) {
        case StepOutcome::Caller:
            continue;
        case StepOutcome::Outermost:
        case StepOutcome::NoUnwindInformation:
            return Outcome::EndsBefore;
        case StepOutcome::NotRead:
            return Outcome::NotRead;
        }
    }
}

} // namespace

WalkOutcome WalkToFrameHolding(const ucontext_t& interrupted, std::uintptr_t target) {
    FrameCursor cursor;
    BeginWalk(cursor, interrupted);
    return WalkOutwards<WalkOutcome>(cursor, [target](const WalkedFrame& frame) -> std::optional<WalkOutcome> {
        if (frame.trampoline) return WalkOutcome::SignalFrameBetween;
        if (frame.cfa != 0 && frame.sp <= target && target < frame.cfa) return WalkOutcome::ReachesTarget;
        return std::nullopt;
    });
}

__attribute__((noinline)) ContextSearch FindInterruptedContext(std::uintptr_t interruptedPc,
                                                               const ucontext_t*& context) {
    FrameCursor cursor;
    qorva_trap_walk_registers(cursor.registers);
    cursor.known = kCapturedRegisters;
    cursor.enteredBySignal = false; // this frame's own: its instruction pointer is a return address
    cursor.frames = 0;
    cursor.lookup = ObjectLookup::Fastest;
    return WalkOutwards<ContextSearch>(cursor, [&](const WalkedFrame& frame) -> std::optional<ContextSearch> {
        if (!frame.trampoline) return std::nullopt;
        // The handler returned into the trampoline with the kernel's context right above the return address.
        if (Load64(frame.sp + kContextRegisters + REG_RIP * sizeof(greg_t)) != interruptedPc)
            return ContextSearch::OtherSignal;
        context = reinterpret_cast<const ucontext_t*>(frame.sp);
        return ContextSearch::Found;
    });
}

} // namespace qorva::fptrap
