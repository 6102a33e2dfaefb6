// The five model FMUs in a root that holds nothing but the C library and GCC's unwinder: the dynamic loader,
// libc.so.6, libm.so.6 and libgcc_s.so.1 (which the C library itself loads to unwind a cancelled thread), copied
// from this machine to where it has them. Each runs its default experiment (the DefaultExperiment of its
// model description; its Real outputs after every step) with fmi_driver, a master that needs only the C library,
// inside the root (chroot) and outside it: every call answers fmi2OK, and the outputs are the same bit for bit.
// A MAT table file, read outside the root with the machine's matio like the same table as text, fails inside it
// with a message that names matio's library and its package. chroot needs root (CI runs as root); elsewhere the
// tests are skipped.
#include <fcntl.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fmi2_description_reader.h"
#include "fmu_archive.h"
#include "fmu_copies.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using fmu_copies::PackedFmu;

const char* const kCLibraryFiles[] = {"ld-linux-x86-64.so.2", "libc.so.6", "libm.so.6", "libgcc_s.so.1"};
constexpr const char* kDriverInRoot = "/fmi_driver";
constexpr const char* kFmusInRoot = "fmu";
constexpr int kExecFailed = 127;

// Where this process has the C library's files mapped from (the test program links all four).
std::map<std::string, fs::path> CLibraryPaths() {
    std::map<std::string, fs::path> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const fs::path file = info->dlpi_name ? info->dlpi_name : "";
            for (const char* name : kCLibraryFiles)
                if (file.filename() == name) (*static_cast<std::map<std::string, fs::path>*>(data))[name] = file;
            return 0;
        },
        &paths);
    return paths;
}

// The root: the C library's files at their paths, the driver, and every model FMU unpacked below fmu/.
struct BareRoot {
    ScratchFolder scratch{"bare-root"};
    fs::path root;
    std::string problem; // empty when the root was made

    BareRoot() {
        try {
            root = fs::path(scratch.path) / "root";
            const std::map<std::string, fs::path> library = CLibraryPaths();
            for (const char* name : kCLibraryFiles) {
                if (!library.count(name)) throw std::runtime_error(std::string("this process has no ") + name);
                const fs::path inRoot = root / library.at(name).relative_path();
                fs::create_directories(inRoot.parent_path());
                fs::copy_file(fs::canonical(library.at(name)), inRoot);
            }
            fs::copy_file(FMI_DRIVER, root / fs::path(kDriverInRoot).relative_path());
            for (const PackedFmu& fmu : fmu_copies::ModelFmus()) extractZipArchive(fmu.archive, root / kFmusInRoot / fmu.name);
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }

    // Whether this process may chroot into the root (a child tries).
    bool ChrootPermitted() const {
        const pid_t child = fork();
        if (child == 0) _exit(chroot(root.c_str()) == 0 ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

const BareRoot& Root() {
    static const auto root = std::make_unique<BareRoot>();
    return *root;
}

// What a model's default experiment needs: its identifiers, the experiment, its Real outputs, and the value
// reference of every variable by name.
struct Experiment {
    std::string identifier, guid, start, stop, step;
    std::string outputs; // comma-separated value references
    size_t steps = 0;
    std::map<std::string, std::string> references;
};

Experiment ReadExperiment(const std::string& model) {
    const fmi2_description::DescriptionDocument d =
        fmi2_description::readModelDescriptionFile(Root().root / kFmusInRoot / model / "modelDescription.xml");
    if (!d.coSimulation || !d.defaultExperiment) throw std::runtime_error(model + ": no co-simulation or default experiment");
    auto attribute = [](const fmi2_description::Attributes& attributes, const char* name) {
        const std::optional<std::string> value = fmi2_description::attributeOf(attributes, name);
        if (!value) throw std::runtime_error(std::string("missing attribute ") + name);
        return *value;
    };
    Experiment e;
    e.identifier = attribute(*d.coSimulation, "modelIdentifier");
    e.guid = attribute(d.root, "guid");
    e.start = attribute(*d.defaultExperiment, "startTime");
    e.stop = attribute(*d.defaultExperiment, "stopTime");
    e.step = attribute(*d.defaultExperiment, "stepSize");
    e.steps = static_cast<size_t>(std::lround((std::stod(e.stop) - std::stod(e.start)) / std::stod(e.step)));
    for (const fmi2_description::ScalarVariableElement& v : d.variables) {
        const std::string reference = attribute(v.attributes, "valueReference");
        e.references[attribute(v.attributes, "name")] = reference;
        if (fmi2_description::attributeOf(v.attributes, "causality") == "output" && v.type && v.type->name == "Real")
            e.outputs += (e.outputs.empty() ? "" : ",") + reference;
    }
    return e;
}

struct DriverRun {
    int status = -1; // the driver's exit status; -1 when it did not end normally
    std::string out, err;
};

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the driver on a model's FMU, inside the root or outside it, with an empty environment; the assignments
// are the driver's "real:..." and "string:..." arguments.
DriverRun RunDriver(bool insideRoot, const Experiment& e, const std::string& model,
                    const std::vector<std::string>& assignments = {}) {
    const fs::path root = Root().root;
    const fs::path output = root.parent_path() / "driver.out", errors = root.parent_path() / "driver.err";
    const std::string driver = insideRoot ? kDriverInRoot : (root / fs::path(kDriverInRoot).relative_path()).string();
    const std::string folder = ((insideRoot ? fs::path("/") : root) / kFmusInRoot / model).string();
    std::vector<std::string> arguments = {driver, folder, e.identifier, e.guid, e.start, e.stop, e.step, e.outputs};
    arguments.insert(arguments.end(), assignments.begin(), assignments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* environment[] = {nullptr};

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(kExecFailed);
        if (insideRoot && (chroot(root.c_str()) != 0 || chdir("/") != 0)) _exit(kExecFailed);
        execve(argv[0], argv.data(), environment);
        _exit(kExecFailed);
    }
    DriverRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadFile(output);
    run.err = ReadFile(errors);
    return run;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class BareRootTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Root().problem, "");
        if (!Root().ChrootPermitted())
            GTEST_SKIP() << "chroot is not permitted to this user (it needs root, as CI has): the FMUs were not run "
                            "in a root that holds only the C library";
    }
};

class DefaultExperiment : public BareRootTest, public testing::WithParamInterface<PackedFmu> {};

TEST_P(DefaultExperiment, RunsInTheRootAsOutsideIt) {
    Experiment e;
    ASSERT_NO_THROW(e = ReadExperiment(GetParam().name));
    const DriverRun outside = RunDriver(false, e, GetParam().name);
    ASSERT_EQ(outside.status, 0) << outside.err;
    EXPECT_EQ(Lines(outside.out), e.steps);
    const DriverRun inside = RunDriver(true, e, GetParam().name);
    ASSERT_EQ(inside.status, 0) << inside.err;
    EXPECT_TRUE(inside.out == outside.out) << "the outputs in the root differ from those outside it";
}

INSTANTIATE_TEST_SUITE_P(ModelFmus, DefaultExperiment, testing::ValuesIn(fmu_copies::ModelFmus()),
                         [](const testing::TestParamInfo<PackedFmu>& info) { return info.param.name; });

// Pellidar's oil-cooler table (a text file in its resources) and the same matrix written as a MAT file.
constexpr const char* kCoolerMatrix = "thResistanceOilColler1";
constexpr const char* kCoolerTextFile = "thResistanceOilColler1.txt";
constexpr const char* kCoolerMatFile = "thResistanceOilColler1.mat";
// Inputs under which heat flows through the oil cooler, so that its table shows in the outputs.
const std::pair<const char*, const char*> kCoolerInputs[] = {
    {"VIdot1OilCooler", "20"}, {"VIdot2OilCooler", "10"}, {"TinENtoCH", "360"}, {"QfGear", "1500"}, {"QfOil", "800"}};

// The matrix "double <name>(rows,columns)" of a text table file, row by row.
std::vector<double> ReadTextMatrix(const fs::path& file, const std::string& name, int& rows, int& columns) {
    std::ifstream in(file);
    const std::string header = "double " + name + "(";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(header, 0) != 0) continue;
        char comma = 0;
        std::istringstream(line.substr(header.size())) >> rows >> comma >> columns;
        std::vector<double> values;
        for (std::string token; values.size() < static_cast<size_t>(rows * columns) && in >> token;)
            values.push_back(std::strtod(token.c_str(), nullptr));
        if (rows <= 0 || columns <= 0 || values.size() != static_cast<size_t>(rows * columns))
            throw std::runtime_error("the matrix " + name + " in " + file.string() + " is not complete");
        return values;
    }
    throw std::runtime_error("no matrix " + name + " in " + file.string());
}

// A MAT file of version 4 with one real matrix: a header of five 32-bit integers (type 0: little-endian doubles,
// a full numeric matrix; rows; columns; 0: no imaginary part; the name's length with its terminating zero), the
// name, then the values column by column.
void WriteMat4(const fs::path& file, const std::string& name, int rows, int columns, const std::vector<double>& byRow) {
    std::ofstream out(file, std::ios::binary);
    const int32_t header[] = {0, rows, columns, 0, static_cast<int32_t>(name.size() + 1)};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(name.c_str(), static_cast<std::streamsize>(name.size() + 1));
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) out.write(reinterpret_cast<const char*>(&byRow[r * columns + c]), sizeof(double));
}

TEST_F(BareRootTest, AMatTableIsReadWithTheMachinesMatioAndWithoutItTheReadNamesWhatToInstall) {
    Experiment e;
    ASSERT_NO_THROW(e = ReadExperiment("Pellidar"));
    const fs::path resources = Root().root / kFmusInRoot / "Pellidar" / "resources";
    int rows = 0, columns = 0;
    std::vector<double> matrix;
    ASSERT_NO_THROW(matrix = ReadTextMatrix(resources / kCoolerTextFile, kCoolerMatrix, rows, columns));
    WriteMat4(resources / kCoolerMatFile, kCoolerMatrix, rows, columns, matrix);
    std::vector<std::string> inputs;
    for (const auto& [name, value] : kCoolerInputs) inputs.push_back("real:" + e.references.at(name) + "=" + value);
    std::vector<std::string> fromMat = inputs;
    fromMat.push_back("string:" + e.references.at("fileName1") + "=fmu://resources/" + kCoolerMatFile);

    const DriverRun text = RunDriver(false, e, "Pellidar", inputs);
    ASSERT_EQ(text.status, 0) << text.err;
    const DriverRun mat = RunDriver(false, e, "Pellidar", fromMat);
    ASSERT_EQ(mat.status, 0) << mat.err;
    EXPECT_TRUE(mat.out == text.out) << "the MAT file's table gives other outputs than the text file's";

    const DriverRun withoutMatio = RunDriver(true, e, "Pellidar", fromMat);
    EXPECT_NE(withoutMatio.status, 0);
    EXPECT_NE(withoutMatio.err.find("Not possible to read file \""), std::string::npos) << withoutMatio.err;
    EXPECT_NE(withoutMatio.err.find(kCoolerMatFile), std::string::npos) << withoutMatio.err;
    EXPECT_NE(withoutMatio.err.find("libmatio.so.11"), std::string::npos) << withoutMatio.err;
    EXPECT_NE(withoutMatio.err.find("install matio (Debian: libmatio11)"), std::string::npos) << withoutMatio.err;
}

} // namespace
