// Every shared object in every packed model FMU, as the dynamic loader sees it: what it needs (the C library,
// of no newer version than the README states, and the libraries the FMU carries beside it) and what it exports
// (a model library its FMI 2.0 functions, and the compact ones their animation feed; the trap handler's library
// its versioned interface). Nothing linked into them (LAPACK, BLAS, the C++ runtime) may show, so that two FMUs,
// or an FMU and a master, never bind to each other's copies.
#include <algorithm>
#include <elf.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf_dynamic.h"
#include "fmu_copies.h"
#include "scratch_folder.h"

namespace {

using elf_dynamic::SharedObject;
using elf_dynamic::Symbol;
using fmu_copies::PackedFmu;

// The README's promise: glibc 2.34 or newer.
constexpr int kNewestCLibraryMajor = 2;
constexpr int kNewestCLibraryMinor = 34;
constexpr const char* kCLibraryVersionPrefix = "GLIBC_";
const std::set<std::string> kCLibrary = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
// GCC's shared unwinder, which every glibc system has (the C library loads it to unwind a cancelled thread): the
// libraries unwind through the process's one unwinder. They may ask it only for the interface it has had since
// GCC 4.2.
constexpr const char* kUnwinder = "libgcc_s.so.1";
const std::set<std::string> kUnwinderVersions = {"GCC_3.0", "GCC_3.3", "GCC_4.2.0"};

// The functions of the FMI 2.0 standard that a co-simulation FMU implements.
const std::set<std::string> kFmi2CoSimulationFunctions = {
    "fmi2GetTypesPlatform", "fmi2GetVersion", "fmi2SetDebugLogging", "fmi2Instantiate", "fmi2FreeInstance",
    "fmi2SetupExperiment", "fmi2EnterInitializationMode", "fmi2ExitInitializationMode", "fmi2Terminate",
    "fmi2Reset", "fmi2GetReal", "fmi2GetInteger", "fmi2GetBoolean", "fmi2GetString", "fmi2SetReal",
    "fmi2SetInteger", "fmi2SetBoolean", "fmi2SetString", "fmi2GetFMUstate", "fmi2SetFMUstate", "fmi2FreeFMUstate",
    "fmi2SerializedFMUstateSize", "fmi2SerializeFMUstate", "fmi2DeSerializeFMUstate",
    "fmi2GetDirectionalDerivative", "fmi2SetRealInputDerivatives", "fmi2GetRealOutputDerivatives", "fmi2DoStep",
    "fmi2CancelStep", "fmi2GetStatus", "fmi2GetRealStatus", "fmi2GetIntegerStatus", "fmi2GetBooleanStatus",
    "fmi2GetStringStatus"};
// The compact libraries' animation feed.
const std::set<std::string> kAnimationFunctions = {"getBrindlexVideoData", "getBrindlexVideoDataLength"};
const std::set<std::string> kCompactModels = {"Ruvesk", "Quorrel", "Strevon"};

// The trap handler's library: libqorva_fptrap.so.<major>, its functions at version QORVA_FPTRAP_<major> and at
// the minor versions that added to it (QORVA_FPTRAP_1.1: the register of the copies' fork locks). A model library
// asks the loader for the first version only, and looks the additions up at run time: an earlier build's copy of
// the library, without them, may serve the process.
constexpr const char* kTrapLibraryPrefix = "libqorva_fptrap.so.";
constexpr const char* kTrapFunctionPrefix = "qorva_fptrap_";
constexpr const char* kTrapVersionPrefix = "QORVA_FPTRAP_";
const std::vector<std::string> kTrapMinorVersions = {"1"};

// Every master's SIGFPE passes through the trap handler's library: it needs the C library alone, and nothing of it
// that allocates, writes to a stream or aborts the process (the C++ runtime's exception code, linked in, would
// bring all three, and GCC's unwinder).
constexpr const char* kCLibraryItself = "libc.so.6";
const std::set<std::string> kNotForTheTrapHandler = {
    "malloc", "calloc", "realloc", "free", "aligned_alloc", "posix_memalign", "memalign", "abort", "stdin", "stdout",
    "stderr", "fputs", "fputc", "fwrite", "fprintf", "printf", "sprintf", "snprintf", "vfprintf", "puts", "putc"};
const std::vector<std::string> kNotForTheTrapHandlerPrefixes = {"_Z", "_Unwind_"};

// Weak references of the startup files that every shared object carries (profiling and transactional memory
// hooks), bound to nothing in a process that has neither.
const std::set<std::string> kStartupHooks = {"__gmon_start__", "_ITM_deregisterTMCloneTable",
                                             "_ITM_registerTMCloneTable"};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// GLIBC_2.34 -> {2, 34}; GLIBC_2.2.5 -> {2, 2}; false for any other name.
bool CLibraryVersion(const std::string& version, int& major, int& minor) {
    if (!StartsWith(version, kCLibraryVersionPrefix)) return false;
    std::istringstream numbers(version.substr(std::string(kCLibraryVersionPrefix).size()));
    char dot = 0;
    return static_cast<bool>(numbers >> major >> dot >> minor) && dot == '.';
}

struct PackedLibrary {
    std::string file; // its name in binaries/linux64
    SharedObject object;
};

struct PackedLibraries {
    std::string failure;                // why the FMU's libraries could not be read; empty when they were
    std::vector<PackedLibrary> model;   // the one model library
    std::vector<PackedLibrary> carried; // what it carries beside it
};

PackedLibraries ReadPackedLibraries(const PackedFmu& fmu) {
    PackedLibraries libraries;
    const ScratchFolder scratch{"fmu-binaries"};
    try {
        if (scratch.path.empty()) throw std::runtime_error("no scratch folder");
        extractZipArchive(fmu.archive, scratch.path);
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(scratch.path) / "binaries/linux64")) {
            if (!entry.is_regular_file()) throw std::runtime_error(entry.path().string() + " is no regular file");
            PackedLibrary library{entry.path().filename().string(), elf_dynamic::ReadSharedObject(entry.path())};
            (library.file == fmu.name + ".so" ? libraries.model : libraries.carried).push_back(std::move(library));
        }
    } catch (const std::exception& error) {
        libraries.failure = error.what();
    }
    return libraries;
}

// Each FMU is unpacked and read once for all its tests.
const PackedLibraries& LibrariesOf(const PackedFmu& fmu) {
    static std::map<std::string, PackedLibraries> read;
    auto found = read.find(fmu.name);
    if (found == read.end()) found = read.emplace(fmu.name, ReadPackedLibraries(fmu)).first;
    return found->second;
}

class FmuBinaries : public testing::TestWithParam<PackedFmu> {
protected:
    void SetUp() override {
        const PackedLibraries& libraries = LibrariesOf(GetParam());
        ASSERT_EQ(libraries.failure, "");
        ASSERT_EQ(libraries.model.size(), 1u) << "no " << GetParam().name << ".so in binaries/linux64";
        model = libraries.model;
        carried = libraries.carried;
    }

    std::vector<PackedLibrary> All() const {
        std::vector<PackedLibrary> all = model;
        all.insert(all.end(), carried.begin(), carried.end());
        return all;
    }

    std::vector<PackedLibrary> model;   // the one model library
    std::vector<PackedLibrary> carried; // what it carries beside it
};

#if QORVA_SELF_CONTAINED
#define SKIP_WHERE_NOT_SELF_CONTAINED()
#else
#define SKIP_WHERE_NOT_SELF_CONTAINED() \
    GTEST_SKIP() << "this build links LAPACK, BLAS and the C++ runtime as shared libraries, for its sanitizers"
#endif

TEST_P(FmuBinaries, NeedsNothingButTheCLibraryTheUnwinderAndWhatTheFmuCarries) {
    SKIP_WHERE_NOT_SELF_CONTAINED();
    std::set<std::string> available = kCLibrary;
    available.insert(kUnwinder);
    for (const PackedLibrary& library : carried) {
        EXPECT_EQ(library.object.soname, library.file) << "the loader finds a carried library by its soname";
        available.insert(library.object.soname);
    }
    for (const PackedLibrary& library : All()) {
        for (const std::string& needed : library.object.needed)
            EXPECT_TRUE(available.count(needed)) << library.file << " needs " << needed;
        // An unversioned reference could bind to any object of the process that defines the name.
        for (const Symbol& symbol : library.object.symbols) {
            if (symbol.defined || kStartupHooks.count(symbol.name)) continue;
            EXPECT_FALSE(symbol.version.empty()) << library.file << " refers to " << symbol.name << " unversioned";
        }
    }
}

TEST_P(FmuBinaries, AsksTheCLibraryAndTheUnwinderForNoNewerVersionThanTheReadmeStates) {
    SKIP_WHERE_NOT_SELF_CONTAINED();
    for (const PackedLibrary& library : All())
        for (const elf_dynamic::VersionNeed& need : library.object.versionsNeeded) {
            if (need.file == kUnwinder) {
                EXPECT_TRUE(kUnwinderVersions.count(need.version)) << library.file << " asks " << kUnwinder << " for " << need.version;
                continue;
            }
            if (!kCLibrary.count(need.file)) continue;
            int major = 0, minor = 0;
            ASSERT_TRUE(CLibraryVersion(need.version, major, minor)) << library.file << ": " << need.version;
            EXPECT_TRUE(major < kNewestCLibraryMajor || (major == kNewestCLibraryMajor && minor <= kNewestCLibraryMinor))
                << library.file << " asks " << need.file << " for " << need.version;
        }
}

TEST_P(FmuBinaries, TheModelLibraryExportsItsFmiFunctionsAndNothingElse) {
    std::set<std::string> expected = kFmi2CoSimulationFunctions;
    if (kCompactModels.count(GetParam().name)) expected.insert(kAnimationFunctions.begin(), kAnimationFunctions.end());
    std::set<std::string> exported;
    for (const Symbol& symbol : model.front().object.symbols) {
        if (!symbol.defined) continue;
        exported.insert(symbol.name);
        EXPECT_EQ(symbol.binding, STB_GLOBAL) << symbol.name << " (weak or unique)";
        EXPECT_EQ(symbol.type, STT_FUNC) << symbol.name;
        EXPECT_EQ(symbol.visibility, STV_DEFAULT) << symbol.name;
    }
    EXPECT_EQ(exported, expected);
}

TEST_P(FmuBinaries, ACarriedLibraryIsTheTrapHandlersAndExportsItsVersionedInterfaceOnly) {
    for (const PackedLibrary& library : carried) {
        ASSERT_TRUE(StartsWith(library.file, kTrapLibraryPrefix)) << "an FMU carries nothing else: " << library.file;
        const std::string version = kTrapVersionPrefix + library.file.substr(std::string(kTrapLibraryPrefix).size());
        std::vector<std::string> versions = {version};
        for (const std::string& minor : kTrapMinorVersions) versions.push_back(version + "." + minor);
        EXPECT_EQ(library.object.versionsDefined, versions) << library.file;
        size_t functions = 0;
        for (const Symbol& symbol : library.object.symbols) {
            if (!symbol.defined) continue;
            EXPECT_EQ(symbol.binding, STB_GLOBAL) << symbol.name << " (weak or unique)";
            EXPECT_TRUE(std::find(versions.begin(), versions.end(), symbol.version) != versions.end())
                << symbol.name << " at " << symbol.version;
            if (symbol.name == symbol.version) continue; // a version node's own symbol
            EXPECT_TRUE(StartsWith(symbol.name, kTrapFunctionPrefix)) << library.file << " exports " << symbol.name;
            EXPECT_EQ(symbol.type, STT_FUNC) << symbol.name;
            ++functions;
        }
        EXPECT_GT(functions, 0u) << library.file;
    }
}

TEST_P(FmuBinaries, TheTrapHandlersLibraryNeedsTheCLibraryAloneAndNoAllocationStdioOrAbort) {
    SKIP_WHERE_NOT_SELF_CONTAINED();
    for (const PackedLibrary& library : carried) {
        EXPECT_EQ(library.object.needed, std::vector<std::string>{kCLibraryItself}) << library.file;
        for (const Symbol& symbol : library.object.symbols) {
            if (symbol.defined) continue;
            EXPECT_FALSE(kNotForTheTrapHandler.count(symbol.name)) << library.file << " refers to " << symbol.name;
            for (const std::string& prefix : kNotForTheTrapHandlerPrefixes)
                EXPECT_FALSE(StartsWith(symbol.name, prefix)) << library.file << " refers to " << symbol.name;
        }
    }
}

TEST_P(FmuBinaries, AsksTheTrapLibraryForItsFirstVersionOnly) {
    for (const PackedLibrary& library : All())
        for (const elf_dynamic::VersionNeed& need : library.object.versionsNeeded) {
            if (!StartsWith(need.file, kTrapLibraryPrefix)) continue;
            EXPECT_EQ(need.version, kTrapVersionPrefix + need.file.substr(std::string(kTrapLibraryPrefix).size()))
                << library.file << " asks " << need.file << " for " << need.version;
        }
}

INSTANTIATE_TEST_SUITE_P(ModelFmus, FmuBinaries, testing::ValuesIn(fmu_copies::ModelFmus()),
                         [](const testing::TestParamInfo<PackedFmu>& info) { return info.param.name; });

} // namespace
