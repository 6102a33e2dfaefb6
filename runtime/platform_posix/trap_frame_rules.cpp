// The rules of a frame at an instruction (trap_frame_rules.h).
#include "trap_frame_rules.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <link.h>

#include <array>
#include <atomic>
#include <cstddef>

#include "trap_frame_reading.h"

namespace qorva::fptrap::walk {

namespace {

// ---- The object of an instruction

constexpr std::size_t kProgramHeadersPage = 4096; // the program headers read from an object's first page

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

// Fills `object` from the object's program headers (its extent, its .eh_frame_hdr, the code segment of `pc`);
// whether one of its loaded segments holds `pc`.
bool FromProgramHeaders(const ElfW(Phdr) * headers, std::size_t count, std::uintptr_t bias, std::uintptr_t pc,
                        ObjectOfPc& object) {
    bool holds = false;
    object.start = kUnbounded;
    object.end = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const ElfW(Phdr)& header = headers[k];
        const std::uintptr_t start = bias + header.p_vaddr;
        if (header.p_type == PT_GNU_EH_FRAME) object.ehFrameHeader = start;
        if (header.p_type != PT_LOAD) continue;
        if (start < object.start) object.start = start;
        if (start + header.p_memsz > object.end) object.end = start + header.p_memsz;
        if (pc < start || pc - start >= header.p_memsz) continue;
        holds = true;
        if (header.p_flags & PF_X) {
            object.codeStart = start;
            object.codeEnd = start + header.p_memsz;
        }
    }
    return holds;
}

// The code segment of an object found by _dl_find_object, from the ELF header at the start of its mapping, where
// the first page holds the program headers (as linkers lay objects out); else the code segment stays unknown.
QORVA_WALK_READ void CodeSegmentOf(const FoundObject& found, std::uintptr_t pc, ObjectOfPc& object) {
    const auto& header = *static_cast<const ElfW(Ehdr)*>(found.mapStart);
    if (header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
        header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3 ||
        header.e_phentsize != sizeof(ElfW(Phdr)) ||
        header.e_phoff + std::size_t{header.e_phnum} * sizeof(ElfW(Phdr)) > kProgramHeadersPage)
        return;
    const auto* headers =
        reinterpret_cast<const ElfW(Phdr)*>(reinterpret_cast<std::uintptr_t>(found.mapStart) + header.e_phoff);
    const ObjectOfPc kept = object;
    FromProgramHeaders(headers, header.e_phnum, found.linkMap->l_addr, pc, object);
    object.ehFrameHeader = kept.ehFrameHeader;
    object.start = kept.start;
    object.end = kept.end;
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

// Looks up _dl_find_object as the library is loaded, never in a handler. (The library that holds the walk binds
// every function it calls as it is loaded too, -z now: bound lazily, a first call in a handler would run the
// loader's resolver, which saves every vector register on the stack, some 2.5 KB with AVX-512, more than a small
// alternate signal stack has to spare.)
__attribute__((constructor)) void PrepareLookups() {
    const int savedErrno = errno;
    findObject.store(reinterpret_cast<FindObjectFunction>(dlvsym(RTLD_DEFAULT, "_dl_find_object", "GLIBC_2.35")),
                     std::memory_order_relaxed);
    errno = savedErrno;
}

} // namespace

__attribute__((noinline)) bool FindObjectOf(std::uintptr_t pc, ObjectLookup lookup, ObjectOfPc& object) {
    object = {};
    const FindObjectFunction find = findObject.load(std::memory_order_relaxed);
    if (find && lookup == ObjectLookup::Fastest) {
        FoundObject found{};
        if (find(reinterpret_cast<void*>(pc), &found) != 0) return false;
        object.ehFrameHeader = reinterpret_cast<std::uintptr_t>(found.ehFrameHeader);
        object.start = reinterpret_cast<std::uintptr_t>(found.mapStart);
        object.end = reinterpret_cast<std::uintptr_t>(found.mapEnd);
        CodeSegmentOf(found, pc, object);
        return true;
    }
    // The loader's lock, which dl_iterate_phdr takes, is recursive: where the interrupted code on this thread holds
    // it (loading a library, say), the same thread takes it again and never waits for itself.
    ListSearch search{pc, &object};
    return dl_iterate_phdr(LookAtLoadedObject, &search) == 1;
}

namespace {

// ---- Records: CIEs and FDEs

constexpr std::uint8_t kHeaderVersion = 1;
constexpr std::uint8_t kHeaderTableEncoding = kDataRelative | kSdata4;
constexpr std::uintptr_t kTableEntry = 8; // two signed 32-bit offsets from the header: the first instruction, the FDE
constexpr std::uintptr_t kTableAlignment = 4;
constexpr std::uint32_t kExtendedLength = 0xffffffffu;
constexpr std::uint8_t kAddressSize = 8;
constexpr std::uint8_t kFirstVersionWithAddressSize = 4;
// The one version whose return address column is a byte: every other has it as an unsigned LEB128, as GCC's
// unwinder reads them (version 0 too).
constexpr std::uint8_t kVersionWithByteColumn = 1;

// A CIE or FDE record's body and end; the 64-bit form is not read (GCC's unwinder has none).
bool RecordBounds(std::uintptr_t record, std::uintptr_t& body, std::uintptr_t& end) {
    const std::uint32_t length = Load32(record);
    if (length == 0 || length == kExtendedLength) return false;
    body = record + 4;
    end = body + length;
    return true;
}

// The CIE an FDE's body points to; false where the record is no FDE.
bool CieOf(std::uintptr_t fdeBody, std::uintptr_t& cie) {
    const std::uint32_t offset = Load32(fdeBody);
    cie = fdeBody - offset;
    return offset != 0;
}

// A CIE up to its code alignment: its version, augmentation string and what follows the string.
struct CieHeader {
    std::uint8_t version;
    std::uintptr_t augmentation;
    Reader fields; // bounded by the record
};

bool ReadCieHeader(std::uintptr_t cie, CieHeader& header) {
    std::uintptr_t body = 0, end = 0;
    if (!RecordBounds(cie, body, end)) return false;
    header.fields = Reader{body, end, true};
    if (header.fields.U32() != 0) return false; // not a CIE
    header.version = header.fields.U8();
    header.augmentation = header.fields.at;
    while (header.fields.ok && header.fields.U8() != 0) {
    }
    return header.fields.ok;
}

// Version 4's address and segment sizes, which must be a pointer's and none.
bool AddressSizesRead(Reader& fields, std::uint8_t version) {
    if (version < kFirstVersionWithAddressSize) return true;
    const std::uint8_t addressSize = fields.U8();
    const std::uint8_t segmentSize = fields.U8();
    return fields.ok && addressSize == kAddressSize && segmentSize == 0;
}

void SkipAlignmentsAndColumn(Reader& fields, std::uint8_t version) {
    fields.Uleb();
    fields.Sleb();
    if (version == kVersionWithByteColumn)
        fields.U8();
    else
        fields.Uleb();
}

// The encoding of a CIE's FDEs' addresses as GCC's unwinder finds it to search the FDEs: with an augmentation
// that begins with 'z' alone, and knowing the letters 'R', 'P', 'L' and 'B' only ('B' taken to have a byte of
// data); any other encoding is the absolute one. False where it finds none (a version 4 CIE of other sizes).
bool SearchEncoding(std::uintptr_t cie, std::uint8_t& encoding) {
    CieHeader header{};
    if (!ReadCieHeader(cie, header) || !AddressSizesRead(header.fields, header.version)) return false;
    encoding = kAbsolute;
    std::uintptr_t letter = header.augmentation;
    if (Load8(letter) != 'z') return true;
    Reader& data = header.fields;
    SkipAlignmentsAndColumn(data, header.version);
    data.Uleb(); // the augmentation data's length
    for (++letter;; ++letter) {
        switch (Load8(letter)) {
        case 'R':
            encoding = data.U8();
            return data.ok;
        case 'P': {
            const std::uint8_t personality = data.U8() & ~kIndirect; // not read through: its place alone matters
            std::uint64_t ignored = 0;
            if (!ReadEncoded(data, personality, 0, ignored)) return false;
            break;
        }
        case 'L':
        case 'B':
            data.U8();
            break;
        default:
            return data.ok;
        }
    }
}

// A CIE's parameters and instructions as GCC's unwinder reads them to run them: the g++ 2 "eh" prefix and its
// pointer, version 4's sizes, and the letters 'L', 'R', 'P', 'S' and 'B'; a letter it does not know ends the
// letters where a 'z' gave the instructions' place, and makes the CIE unreadable where none did.
struct CieParameters {
    std::uintptr_t instructions;
    std::uint8_t lsdaEncoding;
    bool augmentationData; // 'z': the FDE has augmentation data too
};

bool ReadCie(std::uintptr_t cie, FrameDescription& description, CieParameters& parameters, std::uintptr_t& cieEnd) {
    CieHeader header{};
    if (!ReadCieHeader(cie, header)) return false;
    Reader& fields = header.fields;
    cieEnd = fields.end;
    std::uintptr_t letter = header.augmentation;
    if (Load8(letter) == 'e' && Load8(letter + 1) == 'h') {
        fields.Skip(sizeof(std::uint64_t));
        letter += 2;
    }
    if (!AddressSizesRead(fields, header.version)) return false;
    description.codeAlignment = fields.Uleb();
    description.dataAlignment = fields.Sleb();
    const std::uint64_t column = header.version == kVersionWithByteColumn ? fields.U8() : fields.Uleb();
    if (!fields.ok || column >= kWalkedRegisters) return false;
    description.returnColumn = static_cast<std::uint8_t>(column);
    description.pointerEncoding = kAbsolute;
    description.signalFrame = false;
    parameters = {0, kEncodingOmit, false};
    std::uintptr_t instructions = 0;
    if (Load8(letter) == 'z') {
        const std::uint64_t length = fields.Uleb();
        instructions = fields.at + length;
        parameters.augmentationData = true;
        ++letter;
    }
    const PointerBases bases{true, description.start};
    for (;; ++letter) {
        switch (Load8(letter)) {
        case 0:
            parameters.instructions = instructions ? instructions : fields.at;
            return fields.ok;
        case 'L': parameters.lsdaEncoding = fields.U8(); break;
        case 'R': description.pointerEncoding = fields.U8(); break;
        case 'P': {
            const std::uint8_t encoding = fields.U8();
            std::uint64_t ignored = 0; // the personality: not the walk's
            if (!ReadEncodedPointer(fields, encoding, bases, ignored)) return false;
            break;
        }
        case 'S': description.signalFrame = true; break;
        case 'B': break;
        default:
            parameters.instructions = instructions;
            return fields.ok && instructions != 0;
        }
    }
}

// The description of the FDE at `fde`, whose rows begin at `start` (the table's or the FDE's own first instruction).
DescriptionLookup ReadFde(std::uintptr_t fde, std::uintptr_t start, FrameDescription& description) {
    std::uintptr_t body = 0, end = 0, cie = 0;
    if (!RecordBounds(fde, body, end) || !CieOf(body, cie)) return DescriptionLookup::NotRead;
    description.start = start;
    CieParameters parameters{};
    if (!ReadCie(cie, description, parameters, description.cieEnd)) return DescriptionLookup::NotRead;
    description.cieInstructions = parameters.instructions;
    // Past the first instruction and the range, sized by the encoding of DW_CFA_set_loc's operand.
    std::uint64_t pointerBytes = 0;
    if (!FixedSize(description.pointerEncoding, pointerBytes)) return DescriptionLookup::NotRead;
    Reader reader{body + 4 + 2 * pointerBytes, end, true};
    std::uintptr_t instructions = 0;
    if (parameters.augmentationData) {
        const std::uint64_t length = reader.Uleb();
        instructions = reader.at + length;
    }
    if (parameters.lsdaEncoding != kEncodingOmit) {
        std::uint64_t ignored = 0; // the LSDA: not the walk's
        if (!ReadEncodedPointer(reader, parameters.lsdaEncoding, PointerBases{true, start}, ignored))
            return DescriptionLookup::NotRead;
    }
    description.fdeInstructions = instructions ? instructions : reader.at;
    description.fdeEnd = end;
    return reader.ok ? DescriptionLookup::Found : DescriptionLookup::NotRead;
}

// An FDE's body and end, and the encoding of its first instruction as its CIE gives it to the search, with the bytes
// of its field; false where the search does not read them.
struct SearchedFde {
    std::uintptr_t body, end;
    std::uint8_t encoding;
    std::uint64_t bytes;
};

bool ReadSearchedFde(std::uintptr_t fde, SearchedFde& searched) {
    std::uintptr_t cie = 0;
    return RecordBounds(fde, searched.body, searched.end) && CieOf(searched.body, cie) &&
           SearchEncoding(cie, searched.encoding) && FixedSize(searched.encoding, searched.bytes);
}

// The FDE's first instruction and range as the search reads them from the FDE itself; false where it does not.
bool FdeRange(std::uintptr_t fde, std::uintptr_t& first, std::uint64_t& range, bool& discarded) {
    SearchedFde searched{};
    if (!ReadSearchedFde(fde, searched)) return false;
    Reader reader{searched.body + 4, searched.end, true};
    std::uint64_t value = 0;
    if (!ReadEncodedPointer(reader, searched.encoding, kSearchBases, value) ||
        !ReadEncodedValue(reader, searched.encoding & kFormatMask, range))
        return false;
    first = value;
    // A function the linker removed keeps its FDE with its first instruction 0, in the bits the format holds.
    const std::uint64_t bits = searched.bytes * 8;
    const std::uint64_t mask = bits < kWordBits ? (std::uint64_t{1} << bits) - 1 : ~std::uint64_t{0};
    discarded = (value & mask) == 0;
    return true;
}

// ---- Finding the FDE of an instruction

// The FDE of `pc` from the .eh_frame_hdr's table of (first instruction, FDE) pairs sorted by instruction, offsets
// from the header. The FDE's own range (read in its search encoding, at the table's first instruction) ends it.
DescriptionLookup FromTable(std::uintptr_t header, std::uintptr_t table, std::uint64_t count, std::uintptr_t pc,
                            FrameDescription& description) {
    const auto at = [&](std::uint64_t k, std::uintptr_t field) {
        const auto offset = static_cast<std::int32_t>(Load32(table + k * kTableEntry + field));
        return header + static_cast<std::uintptr_t>(static_cast<std::int64_t>(offset));
    };
    if (pc < at(0, 0)) return DescriptionLookup::NoEntry;
    std::uint64_t low = 0, high = count; // at(low) <= pc, and pc < at(high) where high < count
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (at(middle, 0) <= pc)
            low = middle;
        else
            high = middle;
    }
    const std::uintptr_t first = at(low, 0), fde = at(low, 4);
    SearchedFde searched{};
    std::uint64_t range = 0;
    if (!ReadSearchedFde(fde, searched)) return DescriptionLookup::NotRead;
    Reader reader{searched.body + 4 + searched.bytes, searched.end, true};
    if (!ReadEncodedValue(reader, searched.encoding & kFormatMask, range)) return DescriptionLookup::NotRead;
    if (pc >= first + range) return DescriptionLookup::NoEntry;
    return ReadFde(fde, first, description);
}

// The FDE of `pc` searched record by record from the start of .eh_frame to its terminator (a record of length 0),
// within the object, where its .eh_frame_hdr has no table to search.
DescriptionLookup FromRecords(const ObjectOfPc& object, std::uintptr_t frames, std::uintptr_t pc,
                              FrameDescription& description) {
    for (std::uintptr_t record = frames;;) {
        if (record < object.start || record > object.end - 4) return DescriptionLookup::NotRead;
        std::uintptr_t body = 0, end = 0, cie = 0;
        if (Load32(record) == 0) return DescriptionLookup::NoEntry;
        if (!RecordBounds(record, body, end) || end > object.end) return DescriptionLookup::NotRead;
        if (CieOf(body, cie)) {
            std::uintptr_t first = 0;
            std::uint64_t range = 0;
            bool discarded = false;
            if (!FdeRange(record, first, range, discarded)) return DescriptionLookup::NotRead;
            if (!discarded && pc - first < range) return ReadFde(record, first, description);
        }
        record = end;
    }
}

} // namespace

__attribute__((noinline)) DescriptionLookup FindDescription(const ObjectOfPc& object, std::uintptr_t pc,
                                                            FrameDescription& description) {
    const std::uintptr_t header = object.ehFrameHeader;
    if (header == 0) return DescriptionLookup::NoEntry;
    Reader reader{header, kUnbounded, true};
    const std::uint8_t version = reader.U8();
    const std::uint8_t framesEncoding = reader.U8();
    const std::uint8_t countEncoding = reader.U8();
    const std::uint8_t tableEncoding = reader.U8();
    if (version != kHeaderVersion) return DescriptionLookup::NoEntry;
    std::uint64_t frames = 0;
    if (!ReadEncodedPointer(reader, framesEncoding, kSearchBases, frames)) return DescriptionLookup::NotRead;
    if (countEncoding != kEncodingOmit && tableEncoding == kHeaderTableEncoding) {
        std::uint64_t count = 0;
        if (!ReadEncodedPointer(reader, countEncoding, kSearchBases, count)) return DescriptionLookup::NotRead;
        if (count == 0) return DescriptionLookup::NoEntry;
        if (reader.at % kTableAlignment == 0) return FromTable(header, reader.at, count, pc, description);
    }
    // No table of the usual form: GCC's unwinder searches the records one by one, and so does the walk.
    return FromRecords(object, frames, pc, description);
}

// ---- Call frame instructions

namespace {

// DW_CFA_* operations.
enum : std::uint8_t {
    kAdvanceLoc = 0x1, // high two bits
    kOffset = 0x2,     // high two bits
    kRestore = 0x3,    // high two bits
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
    kGnuWindowSave = 0x2d, // SPARC's register windows: nothing on x86-64
    kGnuArgsSize = 0x2e,   // the arguments pushed at a call: for landing pads, not for the frame's registers
    kGnuNegativeOffsetExtended = 0x2f,
};

constexpr std::uint8_t kPrimaryShift = 6;
constexpr std::uint8_t kPrimaryOperand = 0x3f;

// What an instruction does, decoded.
enum class Effect : std::uint8_t {
    Nothing,
    Advance,          // the location moves on by `value`
    SetLocation,      // the location becomes `value`
    RememberState,
    RestoreState,
    SetRule,          // register `reg` gets `rule` with `value`
    DefineCfa,        // register `reg` plus `value`
    SetCfaRegister,   // register `reg` plus the offset kept
    SetCfaOffset,     // `value`, the rule's kind kept
    SetCfaExpression, // the expression at `value`
};

struct Instruction {
    Effect effect;
    Rule rule;
    std::uint64_t reg;
    std::uint64_t value;
};

// The operands of an instruction and how its value is scaled.
enum class Operands : std::uint8_t {
    Unknown, // no instruction GCC's unwinder knows
    None,
    Register,
    RegisterRegister,
    RegisterUnsigned,
    RegisterSigned,
    RegisterBlock,
    Unsigned,
    Signed,
    Block,
    Delta1,
    Delta2,
    Delta4,
    Location,
};
enum class Scale : std::uint8_t { None, Data, NegatedData, Code };

struct InstructionForm {
    std::uint8_t op;
    Operands operands;
    Effect effect;
    Rule rule;
    Scale scale;
};

constexpr InstructionForm kForms[] = {
    {kNop, Operands::None, Effect::Nothing, Rule::Unsaved, Scale::None},
    {kSetLoc, Operands::Location, Effect::SetLocation, Rule::Unsaved, Scale::None},
    {kAdvanceLoc1, Operands::Delta1, Effect::Advance, Rule::Unsaved, Scale::Code},
    {kAdvanceLoc2, Operands::Delta2, Effect::Advance, Rule::Unsaved, Scale::Code},
    {kAdvanceLoc4, Operands::Delta4, Effect::Advance, Rule::Unsaved, Scale::Code},
    {kOffsetExtended, Operands::RegisterUnsigned, Effect::SetRule, Rule::Offset, Scale::Data},
    {kRestoreExtended, Operands::Register, Effect::SetRule, Rule::Unsaved, Scale::None},
    {kUndefined, Operands::Register, Effect::SetRule, Rule::Undefined, Scale::None},
    {kSameValue, Operands::Register, Effect::SetRule, Rule::Unsaved, Scale::None},
    {kRegister, Operands::RegisterRegister, Effect::SetRule, Rule::Register, Scale::None},
    {kRememberState, Operands::None, Effect::RememberState, Rule::Unsaved, Scale::None},
    {kRestoreState, Operands::None, Effect::RestoreState, Rule::Unsaved, Scale::None},
    {kDefCfa, Operands::RegisterUnsigned, Effect::DefineCfa, Rule::Unsaved, Scale::None},
    {kDefCfaRegister, Operands::Register, Effect::SetCfaRegister, Rule::Unsaved, Scale::None},
    {kDefCfaOffset, Operands::Unsigned, Effect::SetCfaOffset, Rule::Unsaved, Scale::None},
    {kDefCfaExpression, Operands::Block, Effect::SetCfaExpression, Rule::Unsaved, Scale::None},
    {kExpression, Operands::RegisterBlock, Effect::SetRule, Rule::Expression, Scale::None},
    {kOffsetExtendedSf, Operands::RegisterSigned, Effect::SetRule, Rule::Offset, Scale::Data},
    {kDefCfaSf, Operands::RegisterSigned, Effect::DefineCfa, Rule::Unsaved, Scale::Data},
    {kDefCfaOffsetSf, Operands::Signed, Effect::SetCfaOffset, Rule::Unsaved, Scale::Data},
    {kValOffset, Operands::RegisterUnsigned, Effect::SetRule, Rule::ValOffset, Scale::Data},
    {kValOffsetSf, Operands::RegisterSigned, Effect::SetRule, Rule::ValOffset, Scale::Data},
    {kValExpression, Operands::RegisterBlock, Effect::SetRule, Rule::ValExpression, Scale::None},
    {kGnuWindowSave, Operands::None, Effect::Nothing, Rule::Unsaved, Scale::None},
    {kGnuArgsSize, Operands::Unsigned, Effect::Nothing, Rule::Unsaved, Scale::None},
    {kGnuNegativeOffsetExtended, Operands::RegisterUnsigned, Effect::SetRule, Rule::Offset, Scale::NegatedData},
};

// The forms by their operation, for instructions whose operand is not in their first byte (below 0x40).
constexpr std::size_t kExtendedOperations = std::size_t{1} << kPrimaryShift;
constexpr std::array<InstructionForm, kExtendedOperations> kFormsByOperation = [] {
    std::array<InstructionForm, kExtendedOperations> forms{};
    for (const InstructionForm& form : kForms) forms[form.op] = form;
    return forms;
}();

// The form of an instruction whose operand is not in its first byte; null where GCC's unwinder does not know it.
const InstructionForm* FormOf(std::uint8_t op) {
    const InstructionForm& form = kFormsByOperation[op];
    return form.operands == Operands::Unknown ? nullptr : &form;
}

// A value scaled as GCC's unwinder scales it: in 64-bit arithmetic, wrapping.
std::uint64_t Scaled(std::uint64_t value, Scale scale, const FrameDescription& description) {
    const auto data = static_cast<std::uint64_t>(description.dataAlignment);
    switch (scale) {
    case Scale::None: return value;
    case Scale::Data: return value * data;
    case Scale::NegatedData: return 0 - value * data;
    case Scale::Code: return value * description.codeAlignment;
    }
    return value;
}

// The operands of `form`: the register into `reg`, the value (unscaled) into `value`.
bool ReadOperands(Reader& reader, Operands operands, const FrameDescription& description, Instruction& instruction) {
    switch (operands) {
    case Operands::Unknown: return false;
    case Operands::None: break;
    case Operands::Register: instruction.reg = reader.Uleb(); break;
    case Operands::RegisterRegister:
        instruction.reg = reader.Uleb();
        instruction.value = reader.Uleb();
        break;
    case Operands::RegisterUnsigned:
        instruction.reg = reader.Uleb();
        instruction.value = reader.Uleb();
        break;
    case Operands::RegisterSigned:
        instruction.reg = reader.Uleb();
        instruction.value = static_cast<std::uint64_t>(reader.Sleb());
        break;
    case Operands::RegisterBlock:
        instruction.reg = reader.Uleb();
        [[fallthrough]];
    case Operands::Block: // the expression's place: its length, then its operations
        instruction.value = reader.at;
        reader.at += reader.Uleb();
        break;
    case Operands::Unsigned: instruction.value = reader.Uleb(); break;
    case Operands::Signed: instruction.value = static_cast<std::uint64_t>(reader.Sleb()); break;
    case Operands::Delta1: instruction.value = reader.U8(); break;
    case Operands::Delta2: instruction.value = reader.U16(); break;
    case Operands::Delta4: instruction.value = reader.U32(); break;
    case Operands::Location:
        return ReadEncodedPointer(reader, description.pointerEncoding, PointerBases{true, description.start},
                                  instruction.value);
    }
    return reader.ok;
}

// The next instruction; false where GCC's unwinder does not know it.
bool Decode(Reader& reader, const FrameDescription& description, Instruction& instruction) {
    const std::uint8_t op = reader.U8();
    instruction = {Effect::Nothing, Rule::Unsaved, static_cast<std::uint64_t>(op & kPrimaryOperand), 0};
    switch (op >> kPrimaryShift) {
    case kAdvanceLoc:
        instruction.effect = Effect::Advance;
        instruction.value = Scaled(op & kPrimaryOperand, Scale::Code, description);
        return reader.ok;
    case kOffset:
        instruction.effect = Effect::SetRule;
        instruction.rule = Rule::Offset;
        instruction.value = Scaled(reader.Uleb(), Scale::Data, description);
        return reader.ok;
    case kRestore: // as GCC's unwinder restores a register, in the CIE too: its own value, whatever the CIE said
        instruction.effect = Effect::SetRule;
        return reader.ok;
    default:
        break;
    }
    const InstructionForm* form = FormOf(op);
    if (!form || !ReadOperands(reader, form->operands, description, instruction)) return false;
    instruction.effect = form->effect;
    instruction.rule = form->rule;
    instruction.value = Scaled(instruction.value, form->scale, description);
    return true;
}

void Apply(const Instruction& instruction, RuleRow& row) {
    switch (instruction.effect) {
    case Effect::SetRule:
        // Registers the walk does not follow (vector registers, say) never reach one it follows.
        if (instruction.reg >= kWalkedRegisters) return;
        row.rules[instruction.reg] = instruction.rule;
        row.values[instruction.reg] = instruction.value;
        return;
    case Effect::DefineCfa:
        row.cfaRule = CfaRule::RegisterOffset;
        row.cfaRegister = instruction.reg;
        row.cfaOffset = instruction.value;
        return;
    case Effect::SetCfaRegister:
        row.cfaRule = CfaRule::RegisterOffset;
        row.cfaRegister = instruction.reg;
        return;
    case Effect::SetCfaOffset: row.cfaOffset = instruction.value; return;
    case Effect::SetCfaExpression:
        row.cfaRule = CfaRule::Expression;
        row.cfaExpression = instruction.value;
        return;
    default: return;
    }
}

// Moves `location` as an advance or DW_CFA_set_loc says; false for any other instruction.
bool MovesLocation(const Instruction& instruction, std::uint64_t& location) {
    switch (instruction.effect) {
    case Effect::Advance: location += instruction.value; return true;
    case Effect::SetLocation: location = instruction.value; return true;
    default: return false;
    }
}

// One program's instructions while the location is at or before `pc`: GCC's unwinder stops before the first
// instruction whose row begins after it.
struct ProgramRun {
    const FrameDescription& description;
    std::uintptr_t end;
    std::uintptr_t pc;
};

// Where a DW_CFA_remember_state's DW_CFA_restore_state runs before the run stops, the row after it is the row at
// the remember, whatever lies between: the run goes on after the restore, at the location reached there. Where it
// does not, the state remembered is never restored and the run goes on after the remember. Either way no row is
// kept, however deep states are remembered. False where an instruction before the run stops is not read.
bool SkipRememberedState(const ProgramRun& run, Reader& reader, std::uint64_t& location) {
    Reader ahead = reader;
    std::uint64_t reached = location;
    std::uint64_t depth = 1;
    while (ahead.at < run.end && reached <= run.pc) {
        Instruction instruction{};
        if (!Decode(ahead, run.description, instruction)) return false;
        if (MovesLocation(instruction, reached)) continue;
        if (instruction.effect == Effect::RememberState) ++depth;
        if (instruction.effect != Effect::RestoreState || --depth > 0) continue;
        reader = ahead;
        location = reached;
        return true;
    }
    return true;
}

// GCC's unwinder keeps the states a program remembers within that program: the CIE's and the FDE's run apart.
bool RunProgram(const ProgramRun& run, std::uintptr_t from, std::uint64_t& location, RuleRow& row) {
    Reader reader{from, kUnbounded, true};
    while (reader.at < run.end && location <= run.pc) {
        Instruction instruction{};
        if (!Decode(reader, run.description, instruction)) return false;
        if (MovesLocation(instruction, location)) continue;
        switch (instruction.effect) {
        case Effect::RememberState:
            if (!SkipRememberedState(run, reader, location)) return false;
            break;
        case Effect::RestoreState: return false; // nothing remembered to restore: GCC's unwinder would crash
        default: Apply(instruction, row);
        }
    }
    return true;
}

} // namespace

__attribute__((noinline)) bool RowAt(const FrameDescription& description, std::uintptr_t pc, RuleRow& row) {
    row = {};
    std::uint64_t location = description.start;
    return RunProgram(ProgramRun{description, description.cieEnd, pc}, description.cieInstructions, location, row) &&
           RunProgram(ProgramRun{description, description.fdeEnd, pc}, description.fdeInstructions, location, row);
}

} // namespace qorva::fptrap::walk
