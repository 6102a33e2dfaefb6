/*
 * Loads a whole ELF file into memory and turns its section headers into a SharedObject. Each read
 * goes through Image, which checks bounds and throws with the file's name when a record or string
 * falls outside. ReadSections validates the header and collects the section table, and the other
 * readers find their section in it by type. ReadVersions must run before ReadSymbols, because
 * symbols carry only a numeric version index that its map turns into a name.
 */
#include "elf_dynamic.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace elf_dynamic {
namespace {

constexpr Elf64_Half kVersionIndexMask = 0x7fff; // the top bit of a version index marks a hidden version

struct Image {
    std::filesystem::path file;
    std::vector<char> bytes;

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(file.string() + ": " + what);
    }

    template <typename T>
    T At(size_t offset) const {
        // Subtracting from the size, rather than adding to the offset, keeps a huge offset from
        // wrapping round and passing. In a 100-byte file, an 8-byte record at 96 fails, as only 4
        // bytes remain.
        if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) Fail("a record lies outside the file");
        T value;
        // Copied because an offset taken from the file need not be aligned for T.
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }

    std::string StringAt(size_t offset) const {
        if (offset >= bytes.size()) Fail("a name lies outside the file");
        const char* begin = bytes.data() + offset;
        // The search is bounded by the bytes left, so an unterminated string cannot lead it past
        // the buffer.
        const void* end = std::memchr(begin, '\0', bytes.size() - offset);
        if (!end) Fail("a name runs past the end of the file");
        return std::string(begin, static_cast<const char*>(end));
    }
};

struct Sections {
    std::vector<Elf64_Shdr> all;

    // Gives the first match, or null when there is none. The pointer goes into `all`, so it holds
    // only while that vector lives unchanged.
    const Elf64_Shdr* OfType(Elf64_Word type) const {
        for (const Elf64_Shdr& s : all)
            if (s.sh_type == type) return &s;
        return nullptr;
    }
};

Sections ReadSections(const Image& image) {
    const auto header = image.At<Elf64_Ehdr>(0);
    // Records are later copied without byte swapping or resizing, so class and byte order are
    // settled before any other header field is used.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB)
        image.Fail("not a 64-bit little-endian ELF file");
    if (header.e_type != ET_DYN) image.Fail("not a shared object");
    Sections sections;
    for (size_t i = 0; i < header.e_shnum; ++i)
        sections.all.push_back(image.At<Elf64_Shdr>(header.e_shoff + i * header.e_shentsize));
    return sections;
}

// Version index -> name, from the definitions and the needs; the needs also listed with their files.
std::map<Elf64_Half, std::string> ReadVersions(const Image& image, const Sections& sections, SharedObject& object) {
    std::map<Elf64_Half, std::string> names;
    if (const Elf64_Shdr* definitions = sections.OfType(SHT_GNU_verdef)) {
        // sh_link is the index of the string table section that this section's name offsets count
        // from.
        const Elf64_Off strings = sections.all.at(definitions->sh_link).sh_offset;
        size_t at = definitions->sh_offset;
        for (Elf64_Word i = 0; i < definitions->sh_info; ++i) {
            const auto definition = image.At<Elf64_Verdef>(at);
            // The first auxiliary record holds the version's own name; later ones name its parents
            // and are not read.
            const auto first = image.At<Elf64_Verdaux>(at + definition.vd_aux);
            const std::string name = image.StringAt(strings + first.vda_name);
            names[definition.vd_ndx] = name;
            // The base version still goes into `names`, but is left out of the list.
            if (!(definition.vd_flags & VER_FLG_BASE)) object.versionsDefined.push_back(name);
            // vd_next is a byte distance from this record, not a file offset. The loop ends by the
            // count in sh_info.
            at += definition.vd_next;
        }
    }
    if (const Elf64_Shdr* needs = sections.OfType(SHT_GNU_verneed)) {
        const Elf64_Off strings = sections.all.at(needs->sh_link).sh_offset;
        size_t at = needs->sh_offset;
        for (Elf64_Word i = 0; i < needs->sh_info; ++i) {
            const auto need = image.At<Elf64_Verneed>(at);
            const std::string file = image.StringAt(strings + need.vn_file);
            // Auxiliary records are chained by byte distances too, the first one measured from its
            // need record.
            size_t auxAt = at + need.vn_aux;
            for (Elf64_Half j = 0; j < need.vn_cnt; ++j) {
                const auto aux = image.At<Elf64_Vernaux>(auxAt);
                const std::string version = image.StringAt(strings + aux.vna_name);
                // vna_other shares one numbering with vd_ndx, so a single map serves both defined
                // and needed versions.
                names[aux.vna_other] = version;
                object.versionsNeeded.push_back({file, version});
                auxAt += aux.vna_next;
            }
            at += need.vn_next;
        }
    }
    return names;
}

void ReadDynamicSection(const Image& image, const Sections& sections, SharedObject& object) {
    const Elf64_Shdr* dynamic = sections.OfType(SHT_DYNAMIC);
    if (!dynamic) image.Fail("no dynamic section");
    const Elf64_Off strings = sections.all.at(dynamic->sh_link).sh_offset;
    // Ends at the section's end even if no DT_NULL comes, and leaves out a partial last entry.
    for (size_t at = dynamic->sh_offset; at + sizeof(Elf64_Dyn) <= dynamic->sh_offset + dynamic->sh_size;
         at += sizeof(Elf64_Dyn)) {
        const auto entry = image.At<Elf64_Dyn>(at);
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_NEEDED) object.needed.push_back(image.StringAt(strings + entry.d_un.d_val));
        if (entry.d_tag == DT_SONAME) object.soname = image.StringAt(strings + entry.d_un.d_val);
    }
}

void ReadSymbols(const Image& image, const Sections& sections, const std::map<Elf64_Half, std::string>& versions,
                 SharedObject& object) {
    const Elf64_Shdr* table = sections.OfType(SHT_DYNSYM);
    if (!table) image.Fail("no dynamic symbol table");
    const Elf64_Off strings = sections.all.at(table->sh_link).sh_offset;
    const Elf64_Shdr* versionIndices = sections.OfType(SHT_GNU_versym);
    const size_t count = table->sh_size / sizeof(Elf64_Sym);
    // Entry 0 is the reserved null symbol. A 240-byte table of 24-byte entries has a count of 10
    // and yields symbols 1 to 9.
    for (size_t i = 1; i < count; ++i) {
        const auto entry = image.At<Elf64_Sym>(table->sh_offset + i * sizeof(Elf64_Sym));
        Symbol symbol;
        symbol.name = image.StringAt(strings + entry.st_name);
        symbol.defined = entry.st_shndx != SHN_UNDEF;
        symbol.binding = ELF64_ST_BIND(entry.st_info);
        symbol.type = ELF64_ST_TYPE(entry.st_info);
        symbol.visibility = ELF64_ST_VISIBILITY(entry.st_other);
        // The version table runs parallel to the symbol table, so entry i belongs to symbol i. A
        // raw index of 0x8003 is masked to 3. Without this table, versions stay empty.
        if (versionIndices) {
            // Indices 0 and 1 (local, global) name no version.
            const Elf64_Half index =
                image.At<Elf64_Half>(versionIndices->sh_offset + i * sizeof(Elf64_Half)) & kVersionIndexMask;
            // The map may hold the base definition at index 1, so without the comparison plain
            // global symbols would take its name as their version.
            if (const auto found = versions.find(index); index > VER_NDX_GLOBAL && found != versions.end())
                symbol.version = found->second;
        }
        object.symbols.push_back(symbol);
    }
}

} // namespace

SharedObject ReadSharedObject(const std::filesystem::path& file) {
    // Built before the file is opened so that Fail can already name it.
    Image image{file, {}};
    std::ifstream in(file, std::ios::binary);
    if (!in) image.Fail("cannot be read");
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const Sections sections = ReadSections(image);
    SharedObject object;
    ReadDynamicSection(image, sections, object);
    const std::map<Elf64_Half, std::string> versions = ReadVersions(image, sections, object);
    ReadSymbols(image, sections, versions, object);
    return object;
}

} // namespace elf_dynamic
