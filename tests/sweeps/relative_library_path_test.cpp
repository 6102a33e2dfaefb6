// A library loaded by a relative path (binaries/linux64/Pellidar.so from the FMU's folder, as some masters load
// it), after which the master changes its working directory before instantiating and again between
// instantiation and initialization: a table file named relative to the library still means the file beside the
// library. The folders the master moves to hold a table of the same name and layout with other values, where a
// name resolved against the working directory would find it.
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fmu_copies.h"
#include "scratch_folder.h"

namespace {

using fmu_copies::RunResult;

constexpr const char* kTable = "thResistanceOilColler1.txt";
constexpr const char* kLibraryFolder = "binaries/linux64";
constexpr const char* kLibrary = "binaries/linux64/Pellidar.so";
constexpr int kSteps = 4;
constexpr double kStep = 0.5;

// Inputs under which heat flows through the oil cooler, so that its table shows in the outputs.
constexpr std::pair<const char*, double> kInputs[] = {
    {"VIdot1OilCooler", 20.0}, {"VIdot2OilCooler", 10.0}, {"TinENtoCH", 360.0}, {"QfGear", 1500.0}, {"QfOil", 800.0}};

// The table's text with every value of the map (not its axes: the first row and the first column) replaced
// by value.
std::string WithOtherValues(const std::string& table, const std::string& value) {
    std::istringstream in(table);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        out << line << '\n';
        if (line.rfind("double ", 0) == 0) break;
    }
    if (std::getline(in, line)) out << line << '\n'; // the first row
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string first, cell;
        row >> first;
        out << first;
        while (row >> cell) out << ' ' << value;
        out << '\n';
    }
    return out.str();
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

struct WorkingDirectory {
    WorkingDirectory() {
        char path[PATH_MAX];
        if (getcwd(path, sizeof path)) saved = path;
    }
    ~WorkingDirectory() {
        if (!saved.empty() && chdir(saved.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved;
    }
    std::string saved;
};

TEST(RelativeLibraryPath, ATableNamedRelativeToTheLibraryIsReadBesideItWhereverTheMasterMoves) {
    ScratchFolder scratch("relative-library");
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path root = scratch.path;
    const fmu_copies::PackedFmu fmu = fmu_copies::ModelFmu("Pellidar");
    const std::filesystem::path fmuFolder = root / "fmu";
    std::filesystem::create_directories(fmuFolder);
    extractZipArchive(fmu.archive, fmuFolder);
    const ModelDescription model = readModelDescription(fmuFolder / "modelDescription.xml");
    const std::string resources = fileUriOfFolder(fmuFolder / "resources");

    // The table beside the library, and two folders to move to, each with another table where the relative
    // name would find it against the working directory.
    const std::string table = ReadFile(fmuFolder / "resources" / kTable);
    ASSERT_NE(table.find("double thResistanceOilColler1(11,11)"), std::string::npos);
    WriteFile(fmuFolder / kLibraryFolder / kTable, table);
    const std::filesystem::path elsewhere[] = {root / "elsewhere1", root / "elsewhere2"};
    WriteFile(elsewhere[0] / kLibraryFolder / kTable, WithOtherValues(table, "5.0"));
    WriteFile(elsewhere[0] / kTable, WithOtherValues(table, "5.0"));
    WriteFile(elsewhere[1] / kLibraryFolder / kTable, WithOtherValues(table, "80.0"));
    WriteFile(elsewhere[1] / kTable, WithOtherValues(table, "80.0"));

    WorkingDirectory restore;
    ASSERT_EQ(chdir(fmuFolder.c_str()), 0);
    Fmi2Library fmi;
    std::string error;
    ASSERT_TRUE(loadFmi2Library(kLibrary, fmi, error)) << error;

    const fmi2ValueReference fileName = fmu_copies::ValueReferenceOf(model, "fileName1");
    auto runWithTable = [&](const std::string& name, const std::filesystem::path& before,
                            const std::filesystem::path& between) {
        EXPECT_EQ(chdir(before.c_str()), 0);
        return fmu_copies::Run(fmi, model, resources, kSteps, kStep, [&](const Fmi2Library& library, fmi2Component c) {
            const fmi2String text = name.c_str();
            bool set = library.fmi2SetString(c, &fileName, 1, &text) == fmi2OK;
            for (const auto& [input, value] : kInputs) {
                const fmi2ValueReference vr = fmu_copies::ValueReferenceOf(model, input);
                set = set && library.fmi2SetReal(c, &vr, 1, &value) == fmi2OK;
            }
            return set && chdir(between.c_str()) == 0;
        });
    };
    const std::string besideLibrary = (fmuFolder / kLibraryFolder / kTable).string();
    const RunResult byAbsoluteName = runWithTable(besideLibrary, elsewhere[0], elsewhere[1]);
    ASSERT_TRUE(byAbsoluteName.completed) << byAbsoluteName.problems;
    // The other tables give other results, so reading one of them would show.
    const RunResult otherTable = runWithTable((elsewhere[1] / kTable).string(), elsewhere[0], elsewhere[1]);
    ASSERT_TRUE(otherTable.completed) << otherTable.problems;
    ASSERT_FALSE(otherTable.bits == byAbsoluteName.bits);

    const RunResult byRelativeName = runWithTable(kTable, elsewhere[0], elsewhere[1]);
    EXPECT_TRUE(byRelativeName.completed) << byRelativeName.problems;
    EXPECT_TRUE(byRelativeName.bits == byAbsoluteName.bits) << "the outputs are not those of the table beside the library";
    unloadFmi2Library(fmi);
}

} // namespace
