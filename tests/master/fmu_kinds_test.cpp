// fmu_master runs FMUs built the way other exporters build them: model libraries compiled here from
// fixture/kinds/*.c, carrying a library found through RUNPATH or RPATH (beside them or in a subfolder, with
// or without a soname), finding their own folder with dladdr, or with files beside them that are no library;
// each as an archive and as an unpacked folder. Those whose carried library the loader is not told where to
// find are refused, as any master refuses them. Each model's one output y is a constant it gets from what it
// carries: 42.5 from the carried library, 0.25 more from a file in its folder.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spawn_arguments.h"
#include "scratch_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kDependencyValue[] = "42.5";
constexpr char kOwnFolderValue[] = "42.75";  // 0.25 from value.txt plus the sibling's 42.5
constexpr char kReplaced[] = "it was replaced after its check: the file at its name is not the file that was checked";

struct ToolRun {
    int exitCode = -1;  // -1: ended by a signal
    std::string out, err;
};

std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs words with standard output and error captured in folder, in the working folder given by its
// descriptor (or this one's, for -1).
ToolRun run(std::vector<std::string> words, const fs::path& folder, int workingFolder = -1) {
    std::vector<char*> argv = NullEnded(words);
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (workingFolder >= 0) posix_spawn_file_actions_addfchdir_np(&actions, workingFolder);
    pid_t pid = 0;
    ToolRun result;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "", "cannot start " + words.front()};
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

const fs::path kSources = fs::path(KINDS_SOURCE_DIR);

// Compiles a fixture source into a shared library; the compiler's messages on failure.
std::string compile(const std::string& source, const fs::path& library, std::vector<std::string> options, const fs::path& scratch) {
    std::vector<std::string> words = {KINDS_C_COMPILER, "-std=c2x", "-shared", "-fPIC", "-fvisibility=hidden",
                                      "-I" KINDS_INCLUDE_DIR, (kSources / source).string(), "-o", library.string()};
    words.insert(words.end(), options.begin(), options.end());
    const ToolRun compiled = run(words, scratch);
    return compiled.exitCode == 0 ? "" : compiled.err;
}

constexpr char kModelDescription[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="Kind" guid="{kind}" variableNamingConvention="flat">
  <CoSimulation modelIdentifier="Kind"/>
  <ModelVariables>
    <ScalarVariable name="y" valueReference="0" causality="output" variability="constant" initial="exact"><Real start="0"/></ScalarVariable>
  </ModelVariables>
  <ModelStructure><Outputs><Unknown index="1"/></Outputs></ModelStructure>
</fmiModelDescription>
)";

enum class Kind {
    runpathWithoutSoname,
    rpathWithoutSoname,
    subfolderWithSoname,
    ownFolder,
    nonLibraryFiles,
    noRunpath,            // the model library needs libdep.so beside it but names no RUNPATH or RPATH
    dependencyNoRunpath,  // libdep.so, found through the model library's RUNPATH, needs libdep2.so beside it
};

struct KindCase {
    const char* title;
    Kind kind;
    const char* y;
};

const KindCase kKinds[] = {
    {"a carried library without soname, through RUNPATH $ORIGIN", Kind::runpathWithoutSoname, kDependencyValue},
    {"a carried library without soname, through RPATH $ORIGIN", Kind::rpathWithoutSoname, kDependencyValue},
    {"a carried library with soname in $ORIGIN/lib", Kind::subfolderWithSoname, kDependencyValue},
    {"a model library reading a file and loading a sibling in the folder dladdr gives", Kind::ownFolder, kOwnFolderValue},
    {"a checksum and a README beside the libraries", Kind::nonLibraryFiles, kDependencyValue},
};

const std::string kOrigin = "$ORIGIN";

// The unpacked FMU of kind at folder; the compiler's messages on failure.
std::string buildKind(Kind kind, const fs::path& folder, const fs::path& scratch) {
    const fs::path binaries = folder / "binaries" / "linux64";
    fs::create_directories(binaries / "lib");
    writeFile(folder / "modelDescription.xml", kModelDescription);
    const fs::path model = binaries / "Kind.so";
    const std::vector<std::string> fromDependency = {"-DKIND_FROM_DEPENDENCY", "-L" + binaries.string()};
    switch (kind) {
        case Kind::runpathWithoutSoname:
        case Kind::rpathWithoutSoname: {
            const std::string tags = kind == Kind::runpathWithoutSoname ? "-Wl,--enable-new-dtags" : "-Wl,--disable-new-dtags";
            std::string failure = compile("kind_dependency.c", binaries / "libdep.so", {}, scratch);
            std::vector<std::string> options = fromDependency;
            options.insert(options.end(), {"-ldep", tags, "-Wl,-rpath," + kOrigin});
            return failure.empty() ? compile("kind_model.c", model, options, scratch) : failure;
        }
        case Kind::subfolderWithSoname: {
            std::string failure = compile("kind_dependency.c", binaries / "lib" / "libdep.so.1", {"-Wl,-soname,libdep.so.1"}, scratch);
            return failure.empty() ? compile("kind_model.c", model,
                                             {"-DKIND_FROM_DEPENDENCY", "-L" + (binaries / "lib").string(), "-l:libdep.so.1",
                                              "-Wl,--enable-new-dtags", "-Wl,-rpath," + kOrigin + "/lib"},
                                             scratch)
                                   : failure;
        }
        case Kind::ownFolder:
            writeFile(binaries / "value.txt", "0.25\n");
            if (std::string failure = compile("kind_dependency.c", binaries / "libsibling.so", {}, scratch); !failure.empty()) return failure;
            return compile("kind_model.c", model, {"-DKIND_FROM_OWN_FOLDER", "-ldl"}, scratch);
        case Kind::noRunpath: {
            std::string failure = compile("kind_dependency.c", binaries / "libdep.so", {}, scratch);
            std::vector<std::string> options = fromDependency;
            options.push_back("-ldep");
            return failure.empty() ? compile("kind_model.c", model, options, scratch) : failure;
        }
        case Kind::dependencyNoRunpath: {
            std::string failure = compile("kind_dependency.c", binaries / "libdep2.so", {}, scratch);
            if (failure.empty())
                failure = compile("kind_dependency.c", binaries / "libdep.so",
                                  {"-L" + binaries.string(), "-Wl,--no-as-needed", "-ldep2"}, scratch);
            std::vector<std::string> options = fromDependency;
            options.insert(options.end(), {"-ldep", "-Wl,--enable-new-dtags", "-Wl,-rpath," + kOrigin});
            return failure.empty() ? compile("kind_model.c", model, options, scratch) : failure;
        }
        case Kind::nonLibraryFiles: {
            writeFile(binaries / "libdep.so.1.sha256", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08  libdep.so.1\n");
            writeFile(binaries / "README", "Kind.so needs libdep.so.1 beside it.\n");
            std::string failure = compile("kind_dependency.c", binaries / "libdep.so.1", {"-Wl,-soname,libdep.so.1"}, scratch);
            std::vector<std::string> options = fromDependency;
            options.insert(options.end(), {"-l:libdep.so.1", "-Wl,-rpath," + kOrigin});
            return failure.empty() ? compile("kind_model.c", model, options, scratch) : failure;
        }
    }
    return "unknown kind";
}

// The folder packed as an FMU archive, with the packer the build packs our FMUs with.
std::string pack(const fs::path& folder, const fs::path& archive, const fs::path& scratch) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const ToolRun packed = run({KINDS_CMAKE, "-E", "tar", "cf", archive.string(), "--format=zip", "modelDescription.xml", "binaries"},
                           scratch, descriptor);
    close(descriptor);
    return packed.exitCode == 0 ? "" : packed.err;
}

constexpr char kKindFolder[] = "Kind";
constexpr char kKindArchive[] = "Kind.fmu";

// The FMU of kind unpacked in scratch as kKindFolder and packed beside it as kKindArchive; the compiler's or
// the packer's messages on failure.
std::string buildAndPack(Kind kind, const fs::path& scratch) {
    const std::string failure = buildKind(kind, scratch / kKindFolder, scratch);
    return failure.empty() ? pack(scratch / kKindFolder, scratch / kKindArchive, scratch) : failure;
}

// The master's command line under the block guard (a refusal must come at once), after the words that start it (env, setpriv) where given.
std::vector<std::string> master(std::vector<std::string> arguments, std::vector<std::string> words = {},
                                const std::string& program = FMU_MASTER) {
    words.insert(words.end(), {BLOCK_GUARD_RUN, program});
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Builds the FMU of kind in a scratch folder of its own and runs the master on it, 0.1 s in one step, as an
// archive and as an unpacked folder; check gets each run and the model library as the master names it.
void runArchiveAndFolder(Kind kind, const std::function<void(const ToolRun&, const std::string& shownModelLibrary)>& check) {
    const ScratchFolder scratch("fmu_kinds");
    ASSERT_FALSE(scratch.path.empty());
    ASSERT_EQ(buildAndPack(kind, scratch.path), "");
    const fs::path folder = fs::path(scratch.path) / kKindFolder, archive = fs::path(scratch.path) / kKindArchive;
    const std::pair<fs::path, std::string> forms[] = {{archive, archive.string() + ": binaries/linux64/Kind.so"},
                                                      {folder, (folder / "binaries" / "linux64" / "Kind.so").string()}};
    for (const auto& [fmu, shown] : forms) {
        SCOPED_TRACE(fmu.string());
        check(run(master({fmu.string(), "--stop", "0.1", "--step", "0.1"}), scratch.path), shown);
    }
}

TEST(FmuKinds, EachRunsFromArchiveAndFolderWithTheValueItCarries) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.title);
        runArchiveAndFolder(c.kind, [&](const ToolRun& result, const std::string&) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out, std::string("time,y\n0,") + c.y + "\n0.1," + c.y + "\n");
        });
    }
}

// A carried library the loader does not find, as it finds none where no RUNPATH or RPATH leads it to the
// library's folder, is refused with the loader's reason, and a line that says the FMU carries it and why the
// loader did not look there.
TEST(FmuKinds, ACarriedLibraryTheLoaderIsNotLedToIsNamed) {
    const struct {
        const char* title;
        Kind kind;
        std::string needed;
    } cases[] = {
        {"a model library without RUNPATH or RPATH", Kind::noRunpath, "libdep.so"},
        {"a carried library without RUNPATH or RPATH that needs another one", Kind::dependencyNoRunpath, "libdep2.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string why = "fmu_master: the FMU carries binaries/linux64/" + c.needed + ", but the loader does not "
                                "look there: the library that needs " + c.needed + " names no RUNPATH or RPATH that "
                                "leads to its folder (such as $ORIGIN)\n";
        runArchiveAndFolder(c.kind, [&](const ToolRun& result, const std::string& shown) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "fmu_master: " + shown + ": the model library cannot be loaded: " + c.needed +
                                      ": cannot open shared object file: No such file or directory\n" + why);
            EXPECT_EQ(result.out, "");
        });
    }
}

// Where /proc is not mounted (here an empty tmpfs over it, in a mount namespace of the master's own), the check
// that the object loaded is the file that was checked cannot be made: the model library is refused before it
// is loaded, naming /proc. Skipped where no such namespace may be made (no root, no user namespaces).
TEST(FmuKinds, WithoutProcTheLoadIsRefusedNamingIt) {
    const std::vector<std::string> withoutProc = {"sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    const ScratchFolder scratch("fmu_kinds");
    ASSERT_FALSE(scratch.path.empty());
    std::vector<std::string> words;
    for (std::vector<std::string> unshare : {std::vector<std::string>{"unshare", "--mount"},
                                             std::vector<std::string>{"unshare", "--mount", "--map-root-user"}}) {
        unshare.insert(unshare.end(), withoutProc.begin(), withoutProc.end());
        if (run(master({"--help"}, unshare), scratch.path).exitCode == 0) {
            words = unshare;
            break;
        }
    }
    if (words.empty()) GTEST_SKIP() << "no mount namespace without /proc can be made here";
    const fs::path fmu = fs::path(scratch.path) / kKindFolder;
    ASSERT_EQ(buildKind(Kind::runpathWithoutSoname, fmu, scratch.path), "");
    const ToolRun result = run(master({fmu.string()}, words), scratch.path);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "fmu_master: " + (fmu / "binaries" / "linux64" / "Kind.so").string() +
                              ": the model library cannot be loaded: /proc is not mounted, and the check that the object "
                              "loaded is the file that was checked needs it (/proc/self/fd)\n");
}

// nobody's user and group ids, for a folder that root could still read.
bool nobody(uid_t& uid, gid_t& gid) {
    const passwd* entry = getpwnam("nobody");
    if (!entry) return false;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

// What the master refuses in the loading, in one line naming the file and why: a library replaced between its
// check and its load by an equal copy (a preloaded shim renames the copy over it at the first dlopen), a
// carried library cut short, an unreadable binaries folder (the master run as nobody where the test runs as
// root), an unpacked folder whose full path is longer than the system takes.
TEST(FmuKinds, LoadingRefusalsSayWhatIsWrong) {
    const ScratchFolder scratch("fmu_kinds");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path root = scratch.path;
    const fs::path fmu = root / "Kind";
    ASSERT_EQ(buildKind(Kind::runpathWithoutSoname, fmu, root), "");
    const fs::path binaries = fmu / "binaries" / "linux64";
    const std::string shown = binaries.string();
    const auto swapped = [&](const std::string& library) {
        fs::copy_file(binaries / library, root / "copy.so", fs::copy_options::overwrite_existing);
        return PreloadedWith(SWAP_AT_DLOPEN, {"SWAP_AT_DLOPEN_REPLACEMENT=" + (root / "copy.so").string(),
                                              "SWAP_AT_DLOPEN_TARGET=" + (binaries / library).string()});
    };
    for (const char* library : {"Kind.so", "libdep.so"}) {
        SCOPED_TRACE(library);
        const ToolRun result = run(master({fmu.string()}, swapped(library)), root);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(fs::exists(root / "copy.so")) << "the library was not replaced";
        EXPECT_EQ(result.err, "fmu_master: " + shown + "/" + library +
                                  (library == std::string("Kind.so") ? ": the model library cannot be loaded: "
                                                                     : ": a library the FMU carries beside its model library cannot be loaded: ") +
                                  kReplaced + "\n");
    }

    fs::resize_file(binaries / "libdep.so", 5000);
    const ToolRun cut = run(master({fmu.string()}), root);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err.rfind("fmu_master: " + shown + "/libdep.so: a library the FMU carries beside its model library cannot be "
                            "loaded: it is cut short: 5000 bytes, but ", 0), 0u) << cut.err;

    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<std::string> asNobody;
    std::string program = FMU_MASTER;
    if (geteuid() == 0 && nobody(uid, gid)) {
        fs::permissions(root, fs::perms(0755));
        program = (root / "fmu_master").string();
        fs::copy_file(FMU_MASTER, program);
        asNobody = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid), "--clear-groups"};
    }
    fs::permissions(binaries, fs::perms::none);
    const ToolRun unreadable = run(master({fmu.string()}, asNobody, program), root);
    fs::permissions(binaries, fs::perms(0755));
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.err, "fmu_master: " + shown + ": the folder cannot be read: Permission denied\n");
    // A folder that can be searched but not listed: the model library is found by its name, as before.
    if (geteuid() != 0 || !asNobody.empty()) {
        const fs::path whole = root / "Whole";  // its carried library not cut short, unlike the one above
        ASSERT_EQ(buildKind(Kind::runpathWithoutSoname, whole, root), "");
        const fs::path wholeBinaries = whole / "binaries" / "linux64";
        fs::permissions(wholeBinaries, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
        const ToolRun unlisted = run(master({whole.string(), "--output", "-"}, asNobody, program), root);
        fs::permissions(wholeBinaries, fs::perms(0755));
        EXPECT_EQ(unlisted.exitCode, 0) << unlisted.err;
        EXPECT_EQ(unlisted.err, "fmu_master: note: " + wholeBinaries.string() +
                                    " cannot be listed (Permission denied); the libraries beside the model library "
                                    "are loaded unchecked\n");
        EXPECT_NE(unlisted.out.find(std::string(",") + kDependencyValue), std::string::npos) << unlisted.out;
    }

    // Folders of 200 bytes each, made one inside the other, until the FMU's full path passes PATH_MAX; the
    // master is started in the innermost one and given the FMU's name there.
    const std::string level(200, 'd');
    std::vector<int> levels = {open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (std::size_t length = root.string().size(); length <= PATH_MAX; length += level.size() + 1) {
        ASSERT_EQ(mkdirat(levels.back(), level.c_str(), 0755), 0);
        levels.push_back(openat(levels.back(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_EQ(renameat(AT_FDCWD, fmu.c_str(), levels.back(), "Kind"), 0);
    const ToolRun tooLong = run(master({"Kind"}), root, levels.back());
    EXPECT_EQ(renameat(levels.back(), "Kind", AT_FDCWD, fmu.c_str()), 0);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {  // from the innermost out: too deep for remove_all's paths
        close(levels[i]);
        EXPECT_EQ(unlinkat(levels[i - 1], level.c_str(), AT_REMOVEDIR), 0);
    }
    close(levels.front());
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_EQ(tooLong.err, "fmu_master: cannot open FMU 'Kind': its full path is longer than the system takes (" +
                               std::to_string(PATH_MAX) + " bytes)\n");
}

}  // namespace
