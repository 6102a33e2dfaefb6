// Calvorin's 232 table objects: the names of the 230 two-dimensional tables and their checks, the file names
// derived from the file-name parameters, the construction of every object with its read and its value at the
// start point, the blends over the oil viscosity, and the release of all of them.
#include <string.h>

#include <algorithm>
#include <optional>
#include <span>

#include "calvorin_block_loop.h"
#include "calvorin_functions.h"
#include "calvorin_identity.h"
#include "calvorin_map_layout.h"
#include "calvorin_section.h"
#include "calvorin_vectors.h"
#include "model_template.h"
#include "vek_array_operations.h"
#include "vek_runtime_record.h"

namespace calvorin {

namespace {

using positions::Member;

constexpr const char* kNoTableNameMessage = "tableOnFile = true and no table name given";
constexpr double kPumpViscosities[kTablesPerGroup] = {7.5, 13.0, 23.0, 40.0, 70.0};

// A family's table names: name variable of slot n = name + n, its base name = base (+ group unless one
// base), assert index = lastAssert - n.
struct NameFamily {
    const char* path; // the model path with its dots written as underscores
    int32_t slots;
    StrVar name;
    StrVar base;
    bool oneBase;
    int32_t lastAssert;
};
constexpr NameFamily kDragNames = {"startingDevices1_dragTorqueMap_combiTable3D1", 15, str::dragTableNames,
                                   str::dragNameBases, false, 16};
constexpr NameFamily kLossNames[] = {
    {"quorrel1_lossQuorrelTable", 5, str::pumpTableNames, str::pumpNameBase, true, 21},
    {"gearBox1_lossWDependent_combiTable3D1", 105, str::speedLossTableNames, str::speedLossNameBases, false, 126},
    {"gearBox1_lossTauDependent_combiTable3D1", 105, str::torqueLossTableNames, str::torqueLossNameBases, false, 231},
};

// Per slot n of a family: table name, file name, read result and value variables are first + n.
struct TableFamily {
    StrVar tableName, fileName;
    RealVar readResult, value;
    RealVar u1, u2;
};
constexpr TableFamily kDragTables = {str::dragTableNames,      str::dragTableFiles,  var::dragTableReads,
                                     var::dragTableValues,     var::inertia1SpeedRpm, var::clutchSlipRpm};
constexpr TableFamily kTorqueLossTables = {str::torqueLossTableNames, str::torqueLossTableFiles,
                                           var::torqueLossTableReads, var::torqueLossTableValues,
                                           var::gearBoxSpeedRpm,      var::gearBoxTorqueMagnitude};
constexpr TableFamily kSpeedLossTables = {str::speedLossTableNames, str::speedLossTableFiles, var::speedLossTableReads,
                                          var::speedLossTableValues, var::gearBoxSpeedRpm,  var::gearLossPressure};
constexpr TableFamily kPumpTables = {str::pumpTableNames,  str::pumpTableFiles, var::pumpTableReads,
                                     var::pumpTableValues, var::pumpSpeedRpm,   var::pumpPressure};

// A gear-loss map's blend of each gear group over the viscosity, and the selection of the engaged gear.
struct LossMap {
    const TableFamily& tables;
    const HandleTable<kGearGroups>& handles;
    RealVar axis;       // real variables of group G's viscosity grid: axis + 5G ...
    ArrayVariable firstArray; // array variables of group G: firstArray + 2G (grid), + 1 (values)
    RealVar groupLoss;  // group results: groupLoss + G
    IntVar gearIndex;   // integer variable: engaged position 1 .. 21
    RealVar result;     // the engaged gear's loss
};
constexpr LossMap kTorqueLossMap = {kTorqueLossTables,     kTorqueLossHandles,         var::torqueLossViscosityAxes,
                                    arr::torqueLossBlends, var::torqueLossGroupLosses, ivar::lossMapGearIndexTau,
                                    var::torqueLossTorque};
constexpr LossMap kSpeedLossMap = {kSpeedLossTables,          kSpeedLossHandles,         var::speedLossViscosityAxes,
                                  arr::speedLossBlends,      var::speedLossGroupLosses, ivar::lossMapGearIndexW,
                                  var::speedLossTorque};

// A file-name parameter that names a set of files: each file's name is its path with the last occurrence of a
// number's digits replaced by the number of the file's group. The substrings before and after that occurrence
// must not be empty, or the string library refuses their range.
struct FileTemplate {
    StrParam parameter;
    const char* parameterName;
    const char* files;        // what the files hold
    const char* number;       // which number the replaced digits are, where they are not always the same
    const char* replacement;  // what replaces them
};
constexpr FileTemplate kDragTemplate = {param::fileName1, "fileName1", "the clutch drag map's files", nullptr,
                                        "the drag group's number (0, 1, 2)"};
constexpr const char* kSmallestGear = "the smallest gear number of nGears1";
constexpr FileTemplate kTorqueLossTemplate = {param::fileName2, "fileName2",
                                              "the gearbox's torque-dependent loss files", kSmallestGear,
                                              "each gear number"};
constexpr FileTemplate kSpeedLossTemplate = {param::fileName3, "fileName3", "the gearbox's speed-dependent loss files",
                                             kSmallestGear, "each gear number"};

// The gear-loss file-name derivation of one map.
struct GearFiles {
    const FileTemplate& names;
    StrVar resolvedBase;   // string variable: the resolved file-name parameter
    IntVar gearNumbers;    // integer variables G(k), k = 1 .. 21
    IntVar gearSource;     // integer variables copied into the gear array (and first into G when copied)
    bool copyGearNumbers;
    ArrayVariable gearArray;
    IntVar loopCounter;
    StrVar scratch;        // string variables: scratch name k at scratch + k - 1
    StrVar slotFiles;      // string variables of the five slots of gear k: slotFiles + 5(k - 1) ...
    StrVar groupFile;      // string variable of gear k: groupFile + k - 1
};
constexpr GearFiles kSpeedLossFiles = {
    kSpeedLossTemplate,
    str::speedLossFileResolved, ivar::speedLossFileGears, ivar::speedLossGears,   false,
    arr::speedLossGearArray,    ivar::speedLossFileLoop,  str::speedLossGearFiles, str::speedLossTableFiles,
    str::speedLossGroupFiles};
constexpr GearFiles kTorqueLossFiles = {
    kTorqueLossTemplate,
    str::torqueLossFileResolved, ivar::torqueLossFileGears, ivar::torqueLossGears,   true,
    arr::torqueLossGearArray,    ivar::torqueLossFileLoop,  str::torqueLossGearFiles, str::torqueLossTableFiles,
    str::torqueLossGroupFiles};

void ResetCallPools(ModelContext* sd) { WorkspacePoolsReset(&sd->callPools); }

// ---- names and checks -----------------------------------------------------------------------------------

std::string ConditionText(const NameFamily& family, int32_t slot) {
    return std::string("strcmp(_") + family.path + "_block1_tableName_" + std::to_string(slot) + "_, \"NoName\")!=0";
}

void CheckNames(ModelContext* sd, const NameFamily& family) {
    for (int32_t n = family.slots - 1; n >= 0; --n) {
        const StrVar base = Member(family.base, family.oneBase ? 0 : n / kTablesPerGroup);
        const std::string name = StringVariable(sd, base) + Digits(sd, n % kTablesPerGroup + 1);
        AssignString(sd, Member(family.name, n), name.c_str());
        if (strcmp(StringVariable(sd, Member(family.name, n)), kNoName) == 0)
            ModelAssert(0, ConditionText(family, n).c_str(), kNoTableNameMessage, &sd->runtime, 0,
                        family.lastAssert - n, sd->time, kModelName);
    }
}

// A call of the string library whose text result is kept past the reset of the call pools.
std::string Substring(ModelContext* sd, const std::string& text, int32_t first, int32_t last) {
    std::string part = stringSubstring(sd, text.c_str(), first, last);
    ResetCallPools(sd);
    return part;
}

// ---- file-name templates ---------------------------------------------------------------------------------

bool FitsTemplate(const std::string& path, const std::string& digits) {
    const size_t at = path.rfind(digits);
    return at != std::string::npos && at > 0 && at + digits.size() < path.size();
}

void ReportBrokenTemplate(ModelContext* sd, const FileTemplate& names, const std::string& path,
                          const std::string& digits) {
    const std::string number = names.number ? std::string(", ") + names.number + "," : "";
    const std::string text = std::string("Error: ") + names.parameterName + " = \"" +
                             StringParams(sd)[names.parameter] + "\" breaks the rule for " + names.files +
                             ": each is named by the path with its last \"" + digits + "\"" + number +
                             " replaced by " + names.replacement + ", so the path must hold \"" + digits +
                             "\" with text before and after it (the path: \"" + path + "\").";
    ReportError(text.c_str(), &sd->runtime);
}

// Runs the substrings of a file-name derivation. When the path breaks its template, the string library's range
// error is followed by a line that names the parameter, its value and the rule.
template <typename Derivation>
auto FromTemplate(ModelContext* sd, const FileTemplate& names, const std::string& path, const std::string& digits,
                  Derivation derive) {
    try {
        return derive();
    } catch (const RuntimeUnwind&) {
        if (!FitsTemplate(path, digits)) ReportBrokenTemplate(sd, names, path, digits);
        throw;
    }
}

// ---- objects --------------------------------------------------------------------------------------------

// The file argument of a constructor: "NoName" for a name without text.
std::string FileArgument(ModelContext* sd, const char* file) {
    if (strcmp(file, kNoName) == 0 || vek_model::stringIsEmpty(sd, file)) return kNoName;
    return file;
}

// Slot n of a family: constructed, read and evaluated. An object of an earlier run in the handle slot is
// closed once the new one exists (the table cache then serves the new one from the same data).
void BuildTable(ModelContext* sd, const TableFamily& family, int32_t n, TableHandle handle, const std::string& file) {
    const auto v = Reals(sd);
    void** slot = &TableObjects(sd)[handle];
    void* fresh = combiTable2DConstructor(sd, StringVariable(sd, Member(family.tableName, n)), file.c_str(),
                                          &Arrays(sd)[kTableMatrix], kSmoothness);
    vek_model::releaseCombiTable2D(sd, slot);
    *slot = fresh;
    ResetCallPools(sd);
    v[Member(family.readResult, n)] = combiTable2DRead(sd, *slot, 0, 1);
    ResetCallPools(sd);
    v[Member(family.value, n)] = combiTable2DValue(sd, *slot, v[family.u1], v[family.u2]);
    ResetCallPools(sd);
}

void BuildLossMap(ModelContext* sd, const LossMap& map) {
    const auto v = Reals(sd);
    const TableFamily& t = map.tables;
    const double nu = v[var::gearLossViscosity];
    for (int32_t g = 0; g < kGearGroups; ++g) {
        for (int32_t k = 0; k < kTablesPerGroup; ++k) {
            const int32_t n = kTablesPerGroup * g + k;
            BuildTable(sd, t, n, map.handles[g][k], FileArgument(sd, StringVariable(sd, Member(t.fileName, n))));
        }
        const ArrayVariable grid = Member(map.firstArray, g, arr::kArraysPerGroup), values = Member(grid, 1);
        FillVector(sd, grid, Group(v, Member(map.axis, g, kTablesPerGroup)));
        FillVector(sd, values, Group(v, Member(t.value, g, kTablesPerGroup)));
        const ArrayDescriptor& x = Arrays(sd)[grid];
        const ArrayDescriptor& y = Arrays(sd)[values];
        const std::span<const double, kTablesPerGroup> points(x.realValues, kTablesPerGroup),
            slices(y.realValues, kTablesPerGroup);
        double loss;
        if (nu - points.front() < 0.0) {
            loss = slices.front();
        } else if (nu - points.back() >= 0.0) {
            loss = slices.back();
        } else {
            int32_t unused = 0;
            loss = interpolate(sd, &x, &y, nu, 1, &unused);
        }
        v[Member(map.groupLoss, g)] = loss;
        ResetCallPools(sd);
    }
    v[map.result] = v[Member(map.groupLoss, Integers(sd)[map.gearIndex] - 1)];
}

// The digit text of the smallest gear number replaced, at its last occurrence in base, by each gear number.
void DeriveGearFiles(ModelContext* sd, const GearFiles& files) {
    const auto iv = Integers(sd);
    const std::string base = Resolved(sd, StringVariable(sd, files.resolvedBase));
    for (int32_t k = 0; k < kGearGroups; ++k) AssignString(sd, Member(files.scratch, k), "");
    if (files.copyGearNumbers)
        for (int32_t k = 0; k < kGearGroups; ++k) iv[Member(files.gearNumbers, k)] = iv[Member(files.gearSource, k)];
    for (iv[files.loopCounter] = 1; iv[files.loopCounter] <= kGearGroups; ++iv[files.loopCounter]) {
        const int32_t k = iv[files.loopCounter];
        ArrayDescriptor& gears = Arrays(sd)[files.gearArray];
        for (int32_t i = 0; i < kGearGroups; ++i) gears.intValues[i] = iv[Member(files.gearSource, i)];
        gears.dims[0] = kGearGroups;
        const std::string smallest = Digits(sd, IntArrayMin(gears));
        const int32_t n = stringLength(sd, base.c_str());
        const int32_t at = stringFindLast(sd, base.c_str(), smallest.c_str(), 0, 1);
        ResetCallPools(sd);
        const int32_t first = stringLength(sd, smallest.c_str()) + at;
        const std::string name = FromTemplate(sd, files.names, base, smallest, [&] {
            const std::string suffix = Substring(sd, base, first, n);
            const std::string digits = Digits(sd, iv[Member(files.gearNumbers, k - 1)]);
            const std::string prefix = Substring(sd, base, 1, at - 1);
            return prefix + digits + suffix;
        });
        AssignString(sd, Member(files.scratch, k - 1), name.c_str());
    }
    for (int32_t k = kGearGroups; k >= 1; --k) {
        const std::string name = StringVariable(sd, Member(files.scratch, k - 1));
        for (int32_t j = kTablesPerGroup - 1; j >= 0; --j)
            AssignString(sd, Member(files.slotFiles, kTablesPerGroup * (k - 1) + j), name.c_str());
        AssignString(sd, Member(files.groupFile, k - 1), name.c_str());
    }
}

// Releases one slot under a guard of its own, so that a failing close leaves no later table open.
int32_t ReleaseSlot(ModelContext* sd, TableHandle handle, void (*release)(ModelContext*, void**)) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd, handle, release] {
        release(sd, &TableObjects(sd)[handle]);
        return 0;
    });
}

} // namespace

void CheckDragTableNames(ModelContext* sd) { CheckNames(sd, kDragNames); }

void DeriveDragFileNames(ModelContext* sd) {
    const auto iv = Integers(sd);
    const std::string zero = Digits(sd, 0);
    const std::string path = Resolved(sd, StringVariable(sd, str::dragFileResolved));
    iv[ivar::dragDigitPosition] = stringFindLast(sd, path.c_str(), zero.c_str(), 0, 1);
    ResetCallPools(sd);
    FromTemplate(sd, kDragTemplate, path, zero, [&] {
        AssignString(sd, str::dragFilePrefix, Substring(sd, path, 1, iv[ivar::dragDigitPosition] - 1).c_str());
        iv[ivar::dragPathLength] = stringLength(sd, path.c_str());
        ResetCallPools(sd);
        const int32_t first = iv[ivar::dragDigitPosition] + iv[ivar::formattedLength];
        AssignString(sd, str::dragFileSuffix, Substring(sd, path, first, iv[ivar::dragPathLength]).c_str());
    });
    for (int32_t g = kDragGroups - 1; g >= 0; --g) {
        const std::string file = std::string(StringVariable(sd, str::dragFilePrefix)) + Digits(sd, g) +
                                 StringVariable(sd, str::dragFileSuffix);
        AssignString(sd, Member(str::dragGroupFiles, g), file.c_str());
        for (int32_t j = kTablesPerGroup - 1; j >= 0; --j)
            AssignString(sd, Member(kDragTables.fileName, kTablesPerGroup * g + j),
                         StringVariable(sd, Member(str::dragGroupFiles, g)));
    }
}

void CheckLossTableNames(ModelContext* sd) {
    for (const NameFamily& family : kLossNames) CheckNames(sd, family);
}

void DeriveGearFileNames(ModelContext* sd) {
    DeriveGearFiles(sd, kSpeedLossFiles);
    DeriveGearFiles(sd, kTorqueLossFiles);
}

void BuildDragTables(ModelContext* sd) {
    const auto v = Reals(sd);
    constexpr RealVar kAxis = var::dragGroupViscosityAxes, kResult = var::dragGroupLosses;
    constexpr ArrayVariable kFirstArray = arr::dragBlends;
    constexpr Relation kFirstRelation = kDragFirstRelation;
    const double nu = v[var::dragMapViscosity];
    for (int32_t g = 0; g < kDragGroups; ++g) {
        for (int32_t k = 0; k < kTablesPerGroup; ++k) {
            const int32_t n = kTablesPerGroup * g + k;
            BuildTable(sd, kDragTables, n, kDragHandles[g][k],
                       FileArgument(sd, StringVariable(sd, Member(kDragTables.fileName, n))));
        }
        v[Member(kResult, g)] = BlendOverViscosity(sd, nu, Group(v, Member(kAxis, g, kTablesPerGroup)),
                                                   Group(v, Member(kDragTables.value, g, kTablesPerGroup)),
                                                   Member(kFirstArray, g, arr::kArraysPerGroup),
                                                   Member(kFirstRelation, kRelationsPerGroup * g));
    }
}

void BuildTorqueLossTables(ModelContext* sd) { BuildLossMap(sd, kTorqueLossMap); }

void BuildSpeedLossTables(ModelContext* sd) { BuildLossMap(sd, kSpeedLossMap); }

void BuildPumpTables(ModelContext* sd) {
    const auto v = Reals(sd);
    constexpr ArrayVariable kGrid = arr::pumpGrid, kValues = arr::pumpValues;
    constexpr RealVar kResult = var::pumpTorque, kViscosity = var::pumpViscosity;
    for (int32_t n = 0; n < kTablesPerGroup; ++n) {
        const std::string path = Resolved(sd, StringVariable(sd, Member(kPumpTables.fileName, n)));
        BuildTable(sd, kPumpTables, n, kPumpHandles[n], FileArgument(sd, path.c_str()));
    }
    FillVector(sd, kGrid, kPumpViscosities);
    FillVector(sd, kValues, Group(v, kPumpTables.value));
    int32_t unused = 0;
    v[kResult] = interpolate(sd, &Arrays(sd)[kGrid], &Arrays(sd)[kValues], v[kViscosity], 1, &unused);
    ResetCallPools(sd);
}

int32_t ReleaseTableObjects(ModelContext* sd) {
    const auto iv = Integers(sd);
    int32_t failed = 0;
    auto release2D = [](ModelContext* c, void** slot) { vek_model::releaseCombiTable2D(c, slot); };
    auto release1D = [](ModelContext* c, void** slot) { vek_model::releaseCombiTable1D(c, slot); };
    failed |= ReleaseSlot(sd, kGearRatioHandle, release1D);
    failed |= ReleaseSlot(sd, kGearInertiaHandle, release1D);
    // The loops' counters and the index vectors they run over, as the release leaves them; they count groups
    // and tables from 1.
    constexpr int32_t kFirstNumber = 1;
    struct Loop {
        std::optional<IntVar> groupCounter; // none: one group only
        IntVar tableCounter;
        std::optional<IntVar> groupIndices;
        IntVar tableIndices;
        int32_t groups;
        const std::array<TableHandle, kTablesPerGroup>* handles; // by group and table
    };
    const Loop loops[] = {
        {ivar::torqueLossReleaseGroup, ivar::torqueLossReleaseTable, ivar::torqueLossReleaseGroups,
         ivar::torqueLossReleaseTables, kGearGroups, kTorqueLossHandles.data()},
        {ivar::speedLossReleaseGroup, ivar::speedLossReleaseTable, ivar::speedLossReleaseGroups,
         ivar::speedLossReleaseTables, kGearGroups, kSpeedLossHandles.data()},
        {std::nullopt, ivar::pumpReleaseTable, std::nullopt, ivar::pumpReleaseTables, 1, &kPumpHandles},
        {ivar::dragReleaseGroup, ivar::dragReleaseTable, ivar::dragReleaseGroups, ivar::dragReleaseTables,
         kDragGroups, kDragHandles.data()},
    };
    for (const Loop& loop : loops) {
        if (loop.groupIndices)
            for (int32_t g = 0; g < loop.groups; ++g) iv[Member(*loop.groupIndices, g)] = g + kFirstNumber;
        for (int32_t k = 0; k < kTablesPerGroup; ++k) iv[Member(loop.tableIndices, k)] = k + kFirstNumber;
        int32_t table = 0;
        for (int32_t g = 0; g < loop.groups; ++g) {
            if (loop.groupCounter) iv[*loop.groupCounter] = g + kFirstNumber;
            for (table = kFirstNumber; table < kFirstNumber + kTablesPerGroup; ++table) {
                iv[loop.tableCounter] = table;
                failed |= ReleaseSlot(sd, loop.handles[g][table - kFirstNumber], release2D);
            }
        }
        iv[loop.tableCounter] = table;
        if (loop.groupCounter) iv[*loop.groupCounter] = kFirstNumber + loop.groups;
    }
    return failed != 0 ? 1 : 0;
}

} // namespace calvorin
