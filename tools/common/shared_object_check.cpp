#include "shared_object_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "input_file.h"
#include "descriptor_names.h"

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
constexpr char kThisMachineName[] = "x86-64";
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
constexpr char kThisMachineName[] = "AArch64";
#else
#error "the shared object check knows the ELF machine of x86-64 and AArch64 only"
#endif

bool readAt(int descriptor, void* into, std::size_t size, std::uint64_t offset, std::string& reason) {
    auto* bytes = static_cast<char*>(into);
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = pread(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            reason = got < 0 ? std::strerror(errno) : "it is cut short";
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// first + count * size <= fileSize without overflow.
bool fitsIn(std::uint64_t first, std::uint64_t count, std::uint64_t size, std::uint64_t fileSize) {
    if (first > fileSize) return false;
    return size == 0 || count <= (fileSize - first) / size;
}

std::string printable(const unsigned char* bytes, std::size_t count) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 0x0f];
        }
    }
    return text;
}

// Why `what`, `bytes` long from byte `first`, does not fit in the file: cut short, or an end no file has.
std::string pastTheEnd(std::uint64_t fileSize, const std::string& what, std::uint64_t first, std::uint64_t bytes) {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(first, bytes, &end))
        return "it is damaged: " + what + " starts at byte " + std::to_string(first) + ", past its end (" +
               std::to_string(fileSize) + " bytes)";
    return "it is cut short: " + std::to_string(fileSize) + " bytes, but " + what + " ends at byte " + std::to_string(end);
}

SharedObjectCheck checkElfHeader(const Elf64_Ehdr& header, std::uint64_t fileSize, std::string& reason) {
    const unsigned char* ident = header.e_ident;
    if (ident[EI_CLASS] != ELFCLASS64 || ident[EI_DATA] != ELFDATA2LSB || ident[EI_VERSION] != EV_CURRENT ||
        header.e_machine != kThisMachine) {
        reason = std::string("it is an ELF file for another machine (ELF machine ") + std::to_string(header.e_machine) +
                 (ident[EI_CLASS] == ELFCLASS64 ? ", 64-bit" : ", 32-bit") + "; this machine loads 64-bit " +
                 kThisMachineName + " files, ELF machine " + std::to_string(kThisMachine) + ")";
        return SharedObjectCheck::otherFile;
    }
    if (header.e_type != ET_DYN) {
        reason = "it is no shared object (ELF type " + std::to_string(header.e_type) + ")";
        return SharedObjectCheck::otherFile;
    }
    if (header.e_ehsize != sizeof(Elf64_Ehdr) || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        (header.e_shnum != 0 && header.e_shentsize != sizeof(Elf64_Shdr))) {
        reason = "its ELF header is damaged (header sizes that no ELF file has)";
        return SharedObjectCheck::damaged;
    }
    if (!fitsIn(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), fileSize)) {
        reason = pastTheEnd(fileSize, "its program header table", header.e_phoff, header.e_phnum * sizeof(Elf64_Phdr));
        return SharedObjectCheck::damaged;
    }
    if (header.e_shnum != 0 && !fitsIn(header.e_shoff, header.e_shnum, sizeof(Elf64_Shdr), fileSize)) {
        reason = pastTheEnd(fileSize, "its section header table", header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
        return SharedObjectCheck::damaged;
    }
    return SharedObjectCheck::sharedObject;
}

// Every segment's bytes in the file lie inside it: these are what the loader maps.
bool checkSegments(int descriptor, const Elf64_Ehdr& header, std::uint64_t fileSize, std::string& reason) {
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readAt(descriptor, segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff, reason)) return false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Elf64_Phdr& segment = segments[i];
        if (segment.p_filesz == 0) continue;
        if (!fitsIn(segment.p_offset, 1, segment.p_filesz, fileSize)) {
            reason = pastTheEnd(fileSize, "its segment " + std::to_string(i), segment.p_offset, segment.p_filesz);
            return false;
        }
        if (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz) {
            reason = "its segment " + std::to_string(i) + " is damaged (more bytes in the file than in memory)";
            return false;
        }
    }
    return true;
}

bool checkSections(int descriptor, const Elf64_Ehdr& header, std::uint64_t fileSize, std::string& reason) {
    if (header.e_shnum == 0) return true;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readAt(descriptor, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff, reason)) return false;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Elf64_Shdr& section = sections[i];
        if (section.sh_type == SHT_NOBITS || section.sh_size == 0) continue;
        if (!fitsIn(section.sh_offset, 1, section.sh_size, fileSize)) {
            reason = pastTheEnd(fileSize, "its section " + std::to_string(i), section.sh_offset, section.sh_size);
            return false;
        }
    }
    return true;
}

SharedObjectCheck checkSharedObject(int descriptor, std::uint64_t fileSize, std::string& reason) {
    Elf64_Ehdr header {};
    // The magic first: a short file that is no ELF file is said to be none, not to be cut short.
    const std::uint64_t magicBytes = std::min<std::uint64_t>(fileSize, SELFMAG);
    if (!readAt(descriptor, header.e_ident, magicBytes, 0, reason)) return SharedObjectCheck::damaged;
    if (magicBytes < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        reason = "it is no ELF file (it starts with '" + printable(header.e_ident, magicBytes) + "')";
        return SharedObjectCheck::otherFile;
    }
    if (fileSize < sizeof header) {
        reason = "it is cut short: " + std::to_string(fileSize) + " bytes, less than an ELF header";
        return SharedObjectCheck::damaged;
    }
    if (!readAt(descriptor, &header, sizeof header, 0, reason)) return SharedObjectCheck::damaged;
    const SharedObjectCheck outcome = checkElfHeader(header, fileSize, reason);
    if (outcome != SharedObjectCheck::sharedObject) return outcome;
    return checkSegments(descriptor, header, fileSize, reason) && checkSections(descriptor, header, fileSize, reason)
               ? SharedObjectCheck::sharedObject
               : SharedObjectCheck::damaged;
}

constexpr char kReplaced[] = "it was replaced after its check: the file at its name is not the file that was checked";
constexpr char kNoProc[] = "/proc is not mounted, and the check that the object loaded is the file that was checked "
                           "needs it (/proc/self/fd)";

// The loader's words where it could not allocate: its own where it could not allocate even its message, else
// the system's reason.
constexpr char kLoaderOutOfMemory[] = "out of memory";

bool saysOutOfMemory(const char* loaderError) {
    return loaderError && (std::strcmp(loaderError, kLoaderOutOfMemory) == 0 || std::strstr(loaderError, std::strerror(ENOMEM)));
}

// A handle of what the loader has already loaded as `name`, without loading anything: by the name it was
// loaded under, else by the device and inode of the file the name leads to (the loader compares both). The
// reference it takes is given back at once: the caller compares handles only. A look-up the loader could not
// make for lack of memory is std::bad_alloc: it says nothing of the file.
void* loadedAs(const std::string& name) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    // A miss leaves an error that must not be taken for a later call's.
    if (!handle && saysOutOfMemory(dlerror())) throw std::bad_alloc();
    return handle;
}

std::string descriptorName(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// The comparison after a load names the checked descriptor to the loader under /proc: without /proc mounted
// (a container or chroot that lacks it) every object would look replaced, so the load is refused before it
// maps anything, naming what is missing.
bool comparableOnceLoaded(const CheckedSharedObject& object, std::string& reason) {
    struct stat named {};
    if (stat(descriptorName(object.descriptor).c_str(), &named) == 0 || errno != ENOENT) return true;
    reason = kNoProc;
    return false;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

bool stillAtItsPath(const CheckedSharedObject& object, std::string& reason) {
    struct stat checked {}, named {};
    if (fstat(object.descriptor, &checked) != 0 || stat(object.path.c_str(), &named) != 0 || !isSameFile(checked, named)) {
        reason = kReplaced;
        return false;
    }
    return true;
}

SharedObjectCheck checkSharedObjectFile(const std::string& path, CheckedSharedObject& object, std::string& reason) {
    object = CheckedSharedObject{};
    struct stat status {};
    ReadDescriptor file(openFileToRead(path, status, reason));
    if (file.number < 0) return SharedObjectCheck::otherFile;
    const SharedObjectCheck outcome = checkSharedObject(file.number, static_cast<std::uint64_t>(status.st_size), reason);
    if (outcome != SharedObjectCheck::sharedObject) return outcome;
    object.path = path;
    object.descriptor = file.number;
    file.number = -1;
    return outcome;
}

bool openCheckedSharedObject(const std::string& path, CheckedSharedObject& object, std::string& reason) {
    return checkSharedObjectFile(path, object, reason) == SharedObjectCheck::sharedObject;
}

bool loadCheckedSharedObject(CheckedSharedObject& object, const std::string& shownName, std::string& reason) {
    if (!stillAtItsPath(object, reason) || !comparableOnceLoaded(object, reason)) return false;
    object.handle = dlopen(object.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!object.handle) {
        const char* why = dlerror();
        reason = replaceAll(why ? why : "dlopen failed", object.path, shownName);
        return false;
    }
    if (loadedAs(descriptorName(object.descriptor)) == object.handle) return true;
    dlclose(object.handle);
    object.handle = nullptr;
    reason = kReplaced;
    return false;
}

bool loadedAsChecked(const CheckedSharedObject& object, std::string& reason) {
    void* const loaded = loadedAs(object.path);
    if (!loaded) return true;
    if (!comparableOnceLoaded(object, reason)) return false;
    if (loaded == loadedAs(descriptorName(object.descriptor))) return true;
    reason = kReplaced;
    return false;
}

void unloadCheckedSharedObject(CheckedSharedObject& object) {
    if (object.handle) dlclose(object.handle);
    if (object.descriptor >= 0) close(object.descriptor);
    object = CheckedSharedObject{};
}
