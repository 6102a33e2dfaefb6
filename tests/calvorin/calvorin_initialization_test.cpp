// Calvorin's initialization section through its FMI functions: the values after exit-initialization with the
// default data, the table names and files, the wiring of every table object (from fixture folders whose
// matrices are constants), the selections, the initial clutch system, the failures and repeated runs.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <matio.h>

#include "calvorin_instance.h"
#include "calvorin_map_layout.h"
#include "table_folder.h"

namespace calvorin_test {
namespace {

// Combines a string variable with the discrete-local kind, so the string tests can name the
// model's derived strings the way Local and IntLocal name reals and integers.
constexpr fmi2ValueReference StringLocal(calvorin::StrVar s) { return Ref(vek::kDiscreteLocal, s); }

// Encodes a table's identity in its value: group 41, table 1 gives family * 1000 + 411. Groups
// here reach 80 and k runs from 1 to 5, so the part below the family stays under 1000 and no two
// slots of different families collide. Tables k and k + 1 of one group differ by exactly 1, which
// the interpolation checks rely on.
double SlotConstant(int family, int group, int k) { return family * 1000.0 + group * 10.0 + k; }
// Has the signature of SlotConstant, so a TableFolder filled with it yields zero from every table
// and leaves the clutch and damper terms to be checked on their own.
double Zero(int, int, int) { return 0.0; }

// An instance in initialization mode, set up with the given resources.
struct Initializing : Instance {
    // Setup and Enter must both succeed before a test sets anything. The checks are EXPECT because
    // a fatal gtest assertion returns from its function and cannot be used in a constructor.
    // Values set afterwards are picked up when the section runs, at Exit or at a getter that
    // follows a setter.
    explicit Initializing(const std::string& resources = kResources) : Instance(kGuid, resources) {
        EXPECT_EQ(Setup(), fmi2OK);
        EXPECT_EQ(Enter(), fmi2OK);
    }
};

// The trailing slash belongs to the result: file names are appended to it directly, and its length
// enters the expected digit position and path length of the drag file name.
std::string DefaultResource() { return std::string(CALVORIN_RESOURCES_DIR) + "/"; }

TEST(CalvorinInitialization, DefaultsGiveTheSteadyStartValues) {
    Initializing instance;
    ASSERT_EQ(instance.Exit(), fmi2OK);
    for (calvorin::RealVar i : {var::strevonAdaptorOmega, var::finalDriveAdaptorOmega, var::gearBoxOutputAdaptorOmega,
                                var::inputAdaptorOmega, var::gearBoxInputAdaptorOmega})
        EXPECT_EQ(instance.Real(Local(i)), 6283.185307179586) << positions::Index(i);
    // This is the pole that lowPassPoles gives for the base coefficient 1.0023772930076005 at a
    // cut-off of 1.0: -1.0023772930076005 * 2 pi * 1.0. Both filters have it with the default
    // cut-offs.
    EXPECT_EQ(instance.Real(Local(var::gearFilterPole)), -6.298122279675803);
    EXPECT_EQ(instance.Real(Local(var::inertiaFilterPole)), -6.298122279675803);
    EXPECT_EQ(instance.Real(State(calvorin::kGearFilterState)), 0.0);
    // The filter state is 0 here, yet the guarded ratio is 1e-10, so it stays off zero. For a
    // nonzero state it is the state times a factor just above 1, as the next test shows.
    EXPECT_EQ(instance.Real(Local(var::gearRatioGuarded)), 1e-10);
    EXPECT_EQ(instance.Real(State(calvorin::kInertiaFilterState)), 0.001);
    // Mode 2 goes with a free clutch, whatever the speed or the start flags; with a torque limit
    // of 0 the clutch torque is 0 as well.
    EXPECT_EQ(instance.Integer(ClutchMode()), 2);
    EXPECT_EQ(instance.Integer(IntLocal(ivar::clutchFree)), 1);
    EXPECT_EQ(instance.Real(Local(var::clutchTorqueLimit)), 0.0);
    EXPECT_EQ(instance.Real(Local(var::clutchTorque)), 0.0);
    // The three selectors are 1-based, so 1 means the first drag group and the first gear
    // position.
    EXPECT_EQ(instance.Integer(IntLocal(ivar::dragMapSelector)), 1);
    EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexTau)), 1);
    EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexW)), 1);
    // The read results of the four maps' tables, from the torque-dependent map's to the drag map's.
    const calvorin::RealVar lastRead =
        Member(var::dragTableReads, calvorin::kDragGroups * calvorin::kTablesPerGroup - 1);
    // Walks by position from the first torque-loss read result to the last drag one, both ends
    // included. It therefore depends on the layout: a variable placed in that stretch with a value
    // other than 1 fails here.
    for (int32_t k = 0; k <= positions::Distance(var::torqueLossTableReads, lastRead); ++k)
        EXPECT_EQ(instance.Real(Local(Member(var::torqueLossTableReads, k))), 1.0) << "read result " << k;
    EXPECT_FALSE(instance.log->Has("Error"));
}

// The filters start at the table values of the engaged shift: the state is (p * r) / p.
TEST(CalvorinInitialization, FiltersStartAtTheEngagedShift) {
    // The state is expected bit for bit, so the test repeats the model's own sequence of a
    // multiplication and a division by the pole. The rounded result may differ from the plain
    // table value in its last bit.
    const double pole = -6.298122279675803;
    const struct {
        int shift;
        double ratio, inertia;
    } cases[] = {{1, 3.857, 0.003}, {2, 2.429, 0.005}};
    for (const auto& c : cases) {
        Initializing instance;
        // The shift is set after entering initialization mode and before Exit, so the run made by
        // Exit already looks up the tables with it.
        instance.SetInteger(IntInput(calvorin::kShift), c.shift);
        ASSERT_EQ(instance.Exit(), fmi2OK);
        const double ratio = (pole * c.ratio) / pole;
        EXPECT_EQ(instance.Real(State(calvorin::kGearFilterState)), ratio) << c.shift;
        // GearRatioOut carries the unscaled ratio, while the guarded one is scaled up slightly,
        // hence the two different expectations for the same state.
        EXPECT_EQ(instance.Real(Local(var::gearRatioGuarded)), 1.000000000000001 * ratio) << c.shift;
        EXPECT_EQ(instance.Real(Local(var::GearRatioOut)), ratio) << c.shift;
        EXPECT_EQ(instance.Real(State(calvorin::kInertiaFilterState)), (pole * c.inertia) / pole) << c.shift;
    }
    // Plain arithmetic without the instance: the factor raises 3.857 by about 4.6e-15, enough for
    // an exact comparison to tell the guarded ratio from the unguarded one.
    EXPECT_EQ(1.000000000000001 * 3.857, 3.8570000000000046);
}

TEST(CalvorinInitialization, TableAndFileNamesFollowTheParameters) {
    Initializing instance;
    ASSERT_EQ(instance.Exit(), fmi2OK);
    const std::string r = DefaultResource();
    EXPECT_EQ(instance.String(StringLocal(str::dragName)), "lossClutchDrag");
    // Member n of a family of string variables.
    auto member = [&instance](calvorin::StrVar first, int n) { return instance.String(StringLocal(Member(first, n))); };
    // The names are stored group by group with five tables each, so n % 5 + 1 is the table number
    // and n / 5 the group. For n = 7 that is table lossClutchDrag3 in file lossClutchDrag1.txt.
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(member(str::dragTableNames, n), "lossClutchDrag" + std::to_string(n % 5 + 1)) << n;
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(member(str::dragTableFiles, n), r + "lossClutchDrag" + std::to_string(n / 5) + ".txt") << n;
    // Prefix and suffix are the parts of the path on both sides of the replaced digit; the drag
    // file names checked above are these two with the group number between them.
    EXPECT_EQ(instance.String(StringLocal(str::dragFilePrefix)), r + "lossClutchDrag");
    EXPECT_EQ(instance.String(StringLocal(str::dragFileSuffix)), ".txt");
    // Positions count from 1: lossClutchDrag has 14 letters, so the 0 is character 15 after the
    // folder, and the four characters of .txt bring the whole length to 19.
    EXPECT_EQ(instance.Integer(IntLocal(ivar::dragDigitPosition)), static_cast<int>(r.size()) + 15);
    EXPECT_EQ(instance.Integer(IntLocal(ivar::dragPathLength)), static_cast<int>(r.size()) + 19);
    // 21 gears with five tables each. Gear files count from 1, unlike the drag files: n = 52 gives
    // table 3 of gear 11, that is lossTorque3 in lossTorque11.txt.
    for (int n = 0; n < 105; ++n) {
        const std::string k = std::to_string(n % 5 + 1), gear = std::to_string(n / 5 + 1);
        EXPECT_EQ(member(str::torqueLossTableNames, n), "lossTorque" + k) << n;
        EXPECT_EQ(member(str::speedLossTableNames, n), "lossRevolution" + k) << n;
        EXPECT_EQ(member(str::torqueLossTableFiles, n), r + "lossTorque" + gear + ".txt") << n;
        EXPECT_EQ(member(str::speedLossTableFiles, n), r + "lossRevolution" + gear + ".txt") << n;
    }
    // The pump has a single group, so its five names differ but the file is the same for all of
    // them.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(member(str::pumpTableNames, n), "lossQuorrel" + std::to_string(n + 1));
        EXPECT_EQ(member(str::pumpTableFiles, n), r + "lossQuorrel1.txt");
    }
    // All five integer families hold the gear numbers, which run from 1 to 21 with the default
    // data, so element k is expected to be k + 1.
    for (calvorin::IntVar first :
         {ivar::torqueLossGears, ivar::speedLossGears, ivar::gearNumbers, ivar::torqueLossFileGears,
          ivar::speedLossFileGears})
        for (int k = 0; k < 21; ++k)
            EXPECT_EQ(instance.Integer(IntLocal(Member(first, k))), k + 1) << positions::Index(first);
}

// Every handle slot of the four families delivers its own matrix; the group results blend them as each
// family's viscosity rule says.
TEST(CalvorinInitialization, EveryTableSlotReadsItsOwnMatrix) {
    // Each matrix is constant, so the value read from it does not depend on the operating point
    // and shows which file and table a slot is wired to.
    TableFolder folder(SlotConstant);
    // The grid is 7.5, 13, 23, 40 and 70, in units of 1e-6. For 30 the interval starts at 23, so
    // k0 is 2 and the weight is (30 - 23) / (40 - 23) = 7/17. Below 7.5 and above 70 these three
    // families hold the end value, hence weight 0 for 5 and for 100.
    const struct {
        double nuIn;
        double weight; // group result = y[k0] + weight * (y[k0 + 1] - y[k0]), k0 0-based
        int k0;
    } cases[] = {{5e-6, 0.0, 0}, {7.5e-6, 0.0, 0}, {30e-6, 7.0 / 17.0, 2}, {70e-6, 0.0, 4}, {1e-4, 0.0, 4}};
    for (const auto& c : cases) {
        Initializing instance(folder.Uri());
        instance.SetReal(RealInput(calvorin::kNuIn), c.nuIn);
        ASSERT_EQ(instance.Exit(), fmi2OK) << c.nuIn;
        // Member n of a family of real variables.
        auto member = [&instance](calvorin::RealVar first, int n) { return instance.Real(Local(Member(first, n))); };
        // The single tables are compared exactly, since a constant matrix should come back
        // unchanged; the blended group results below get a tolerance for the rounding of the
        // interpolation.
        for (int n = 0; n < 15; ++n)
            EXPECT_EQ(member(var::dragTableValues, n), SlotConstant(kDrag, n / 5, n % 5 + 1)) << n;
        // SlotConstant takes a 0-based group and a 1-based table, so n = 52 expects group 10,
        // table 3.
        for (int n = 0; n < 105; ++n) {
            EXPECT_EQ(member(var::torqueLossTableValues, n), SlotConstant(kTorque, n / 5, n % 5 + 1)) << n;
            EXPECT_EQ(member(var::speedLossTableValues, n), SlotConstant(kSpeed, n / 5, n % 5 + 1)) << n;
        }
        for (int n = 0; n < 5; ++n) EXPECT_EQ(member(var::pumpTableValues, n), SlotConstant(kPump, 0, n + 1)) << n;
        // Neighbouring matrices differ by 1: the blend is the weight past y[k0].
        for (int g = 0; g < 3; ++g)
            EXPECT_NEAR(member(var::dragGroupLosses, g), SlotConstant(kDrag, g, c.k0 + 1) + c.weight, 1e-9)
                << c.nuIn;
        for (int g = 0; g < 21; ++g) {
            EXPECT_NEAR(member(var::torqueLossGroupLosses, g), SlotConstant(kTorque, g, c.k0 + 1) + c.weight, 1e-9);
            EXPECT_NEAR(member(var::speedLossGroupLosses, g), SlotConstant(kSpeed, g, c.k0 + 1) + c.weight, 1e-9);
        }
    }
    // The oil pump extrapolates above its last viscosity: y5 + (y5 - y4) * 10 / 30.
    Initializing pump(folder.Uri());
    // 80e-6 lies beyond the last grid point, where the other families would stay at their fifth
    // table.
    pump.SetReal(RealInput(calvorin::kNuIn), 80e-6);
    ASSERT_EQ(pump.Exit(), fmi2OK);
    // Tables 4 and 5 differ by 1, so the extension adds (80 - 70) / (70 - 40) = 1/3 to the fifth
    // value.
    EXPECT_NEAR(pump.Real(Local(var::pumpTorque)), SlotConstant(kPump, 0, 5) + 10.0 / 30.0, 1e-9);
}

// The pump tables at a working point: their five values and the blend.
std::vector<double> PumpValues(const std::string& resources, const char* fileName4 = nullptr) {
    // Each call builds a fresh instance, so the file is opened and read anew and nothing carries
    // over from an earlier call on the same folder.
    Initializing instance(resources);
    // A null name keeps the default file; the check is needed because the setter is to be called
    // only for a real override.
    if (fileName4) instance.SetString(Parameter(param::fileName4), fileName4);
    instance.SetReal(RealInput(calvorin::kWInSD), 100.0);
    instance.SetReal(RealInput(calvorin::kP1In), 1e6);
    // 30e-6 lies between the third and the fourth grid point, so the blended torque depends on two
    // different tables and not on a single end value.
    instance.SetReal(RealInput(calvorin::kNuIn), 30e-6);
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void
    // and this one returns the values.
    EXPECT_EQ(instance.Exit(), fmi2OK) << resources;
    std::vector<double> values;
    for (int32_t k = 0; k < calvorin::kTablesPerGroup; ++k)
        values.push_back(instance.Real(Local(Member(var::pumpTableValues, k))));
    // The blend is appended last, so the vector holds the five table values at indices 0 to 4 and
    // the torque at index 5.
    values.push_back(instance.Real(Local(var::pumpTorque)));
    return values;
}

// The same pump results from the encrypted twin of lossQuorrel1.txt and from a MAT v7 file of its matrices.
TEST(CalvorinInitialization, EncryptedAndMatTablesGiveTheSameResults) {
    TableFolder folder(SlotConstant);
    const std::vector<double> plain = PumpValues(folder.Uri());
    // Anchors the reference itself; without it the comparisons below would also pass if all runs
    // delivered the same wrong values.
    EXPECT_EQ(plain[calvorin::kTablesPerGroup - 1], SlotConstant(kPump, 0, 5));  // the last table's value

    const std::string file = folder.path + "/lossQuorrel1.txt", encrypted = file + ".aes";
    // The command comes from the build and takes the input and the output path; the quotes keep a
    // path with spaces together in the shell.
    const std::string command = std::string(TABLE_ENCRYPT_COMMAND) + " '" + file + "' '" + encrypted + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    // The encrypted file takes the place of the plain one under the same .txt name, so the reader
    // cannot go by the extension, and the plain text is no longer there to be read by mistake.
    ASSERT_EQ(rename(encrypted.c_str(), file.c_str()), 0);
    // Exact equality of whole vectors: the same numbers must come out of the decryption, not
    // merely close ones.
    EXPECT_EQ(PumpValues(folder.Uri()), plain);

    // The MAT 5 format together with the zlib compression requested at each write is what is
    // called a version 7 file.
    mat_t* mat = Mat_CreateVer((folder.path + "/pump.mat").c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_NE(mat, nullptr);
    for (int k = 1; k <= 5; ++k) {
        const double c = SlotConstant(kPump, 0, k);
        // Read by columns: 0, -1e7, 1e7, then -1e7, c, c, then 1e7, c, c. The first row and the
        // first column are the abscissae, and the four inner entries are the constant. Since the
        // matrix is symmetric, row and column order give the same table.
        double data[9] = {0, -1e7, 1e7, -1e7, c, c, 1e7, c, c}; // column-major of the symmetric layout
        size_t dims[2] = {3, 3};
        const std::string name = "lossQuorrel" + std::to_string(k);
        // With options 0 the library copies the data, so the array local to this loop pass may go
        // out of scope; the variable itself must be freed after it has been written.
        matvar_t* variable = Mat_VarCreate(name.c_str(), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, data, 0);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(Mat_VarWrite(mat, variable, MAT_COMPRESSION_ZLIB), 0);
        Mat_VarFree(variable);
    }
    // Closing must come before the run below, so that the file is complete on disk when the model
    // opens it.
    Mat_Close(mat);
    // The parameter override points at the MAT file, so the encrypted lossQuorrel1.txt still in
    // the folder plays no part in this run.
    EXPECT_EQ(PumpValues(folder.Uri(), "fmu://resources/pump.mat"), plain);
}

TEST(CalvorinInitialization, InputsSelectTheGearAndTheDragGroup) {
    TableFolder folder(SlotConstant);
    // With the default gear numbers 1 to 21 the position equals the gear and is held within 1 to
    // 21: 0 gives 1 and 25 gives 21. The smallest integer is written as a difference because its
    // absolute value does not fit an int.
    const struct {
        int nGear, position;
    } gears[] = {{0, 1}, {7, 7}, {25, 21}, {-2147483647 - 1, 1}, {2147483647, 21}};
    for (const auto& c : gears) {
        Initializing instance(folder.Uri());
        instance.SetInteger(IntInput(calvorin::kNGear), c.nGear);
        ASSERT_EQ(instance.Exit(), fmi2OK);
        EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexTau)), c.position) << c.nGear;
        EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexW)), c.position) << c.nGear;
        // The selected torque is a copy of one group's result, so it is compared exactly; the
        // position is 1-based and the member offset 0-based, hence the - 1.
        EXPECT_EQ(instance.Real(Local(var::torqueLossTorque)),
                  instance.Real(Local(Member(var::torqueLossGroupLosses, c.position - 1))))
            << c.nGear;
        EXPECT_EQ(instance.Real(Local(var::speedLossTorque)),
                  instance.Real(Local(Member(var::speedLossGroupLosses, c.position - 1))))
            << c.nGear;
    }
    // The group is u + 1 held within 1 to 3: 0 gives 1, 1 gives 2 and 7 gives 3. At the largest
    // integer u + 1 would overflow, so the limit has to take effect without that sum.
    const struct {
        int u, group;
    } drags[] = {{-5, 1}, {0, 1}, {1, 2}, {7, 3}, {2147483647, 3}, {-2147483647 - 1, 1}};
    for (const auto& c : drags) {
        Initializing instance(folder.Uri());
        instance.SetInteger(IntInput(calvorin::kU), c.u);
        ASSERT_EQ(instance.Exit(), fmi2OK);
        EXPECT_EQ(instance.Integer(IntLocal(ivar::dragMapSelector)), c.group) << c.u;
        EXPECT_EQ(instance.Real(Local(var::dragTorqueSelected)),
                  instance.Real(Local(Member(var::dragGroupLosses, c.group - 1))))
            << c.u;
    }
}

// Gear numbers -1 .. 19 with file names naming the smallest of them read files -1 .. 19.
TEST(CalvorinInitialization, GearNumbersNameTheGearFiles) {
    TableFolder folder(SlotConstant);
    // File number g - 1 carries the constants of group g, so lossTorque1 now holds group 2 in
    // place of its original contents, and a slot reading the wrong file shows a wrong value.
    for (int g = 0; g < 21; ++g) {
        folder.Write("lossTorque" + std::to_string(g - 1), "lossTorque", kTorque, g, SlotConstant);
        folder.Write("lossRevolution" + std::to_string(g - 1), "lossRevolution", kSpeed, g, SlotConstant);
    }
    Initializing instance(folder.Uri());
    // Offset k gets gear number k - 1, so the smallest number is -1 and the templates below must
    // contain that text, sign included.
    for (int k = 0; k < param::kGears; ++k) instance.SetInteger(Parameter(Member(param::nGears1, k)), k - 1);
    instance.SetString(Parameter(param::fileName2), "fmu://resources/lossTorque-1.txt");
    instance.SetString(Parameter(param::fileName3), "fmu://resources/lossRevolution-1.txt");
    // The result is a position in nGears1, not a gear number: gear -1 is the first entry and gives
    // 1.
    instance.SetInteger(IntInput(calvorin::kNGear), -1);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    // Steps of five visit the first table of each gear, which is enough because the five tables of
    // a gear share one file.
    for (int n = 0; n < 105; n += 5)
        EXPECT_EQ(instance.String(StringLocal(Member(str::torqueLossTableFiles, n))),
                  folder.Resource() + "lossTorque" + std::to_string(n / 5 - 1) + ".txt");
    EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexTau)), 1);
    EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexW)), 1);
}

// Gear numbers at the ends of the integer range: file names and positions without wrapping.
TEST(CalvorinInitialization, ExtremeGearNumbersDoNotWrap) {
    TableFolder folder(SlotConstant);
    // One above the smallest integer; the 21 gear numbers run upwards from here, so the file names
    // carry a sign and ten digits.
    const int lowest = -2147483647;
    for (int g = 0; g < 21; ++g) {
        folder.Write("lossTorque" + std::to_string(lowest + g), "lossTorque", kTorque, g, SlotConstant);
        folder.Write("lossRevolution" + std::to_string(lowest + g), "lossRevolution", kSpeed, g, SlotConstant);
    }
    // For the largest nGear the distance to the first gear number is 4294967294, which does not
    // fit 32 bits; a wrapped difference would select a low position instead of 21. The third case,
    // lowest + 3, is the fourth entry and gives 4.
    const struct {
        int nGear, position;
    } cases[] = {{2147483647, 21}, {-2147483647 - 1, 1}, {lowest + 3, 4}};
    for (const auto& c : cases) {
        Initializing instance(folder.Uri());
        for (int k = 0; k < param::kGears; ++k) instance.SetInteger(Parameter(Member(param::nGears1, k)), lowest + k);
        instance.SetString(Parameter(param::fileName2), "fmu://resources/lossTorque" + std::to_string(lowest) + ".txt");
        instance.SetString(Parameter(param::fileName3),
                           "fmu://resources/lossRevolution" + std::to_string(lowest) + ".txt");
        instance.SetInteger(IntInput(calvorin::kNGear), c.nGear);
        ASSERT_EQ(instance.Exit(), fmi2OK) << c.nGear;
        EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexTau)), c.position) << c.nGear;
        EXPECT_EQ(instance.Integer(IntLocal(ivar::lossMapGearIndexW)), c.position) << c.nGear;
        // Offset 5 * 20 + 4 is the last table of the last gear, so its value shows that the
        // highest file name was formed and read correctly.
        EXPECT_EQ(instance.Real(Local(Member(var::torqueLossTableValues, 5 * 20 + 4))), SlotConstant(kTorque, 20, 5));
    }
}

TEST(CalvorinInitialization, DragFileNamesReplaceTheLastZero) {
    TableFolder folder(SlotConstant);
    // The constants use groups 5 to 7 because the folder already holds the default drag files with
    // groups 0 to 2; a value from group 5 can only come from the renamed file.
    for (int g = 0; g < 3; ++g)
        folder.Write("map1" + std::to_string(g), "lossClutchDrag", kDrag, g + 5, SlotConstant);
    Initializing instance(folder.Uri());
    instance.SetString(Parameter(param::fileName1), "fmu://resources/map10.txt");
    ASSERT_EQ(instance.Exit(), fmi2OK);
    // Only the final digit of map10 changes and the 1 before it stays, so the third group reads
    // map12.txt.
    EXPECT_EQ(instance.String(StringLocal(Member(str::dragTableFiles, 5 * 2))), folder.Resource() + "map12.txt");
    EXPECT_EQ(instance.Real(Local(var::dragTableValues)), SlotConstant(kDrag, 5, 1));
    EXPECT_EQ(instance.Real(Local(Member(var::dragTableValues, 5 * 2 + 4))), SlotConstant(kDrag, 7, 5));
}

// fileName1 to fileName3 are templates: the last "0" (drag groups) or the last occurrence of the smallest gear
// number (gear files) is replaced per group. A path that does not hold it with text on both sides fails with the
// string library's range error, followed by a line that names the parameter, its value and the rule.
TEST(CalvorinInitialization, AFileNameThatBreaksItsTemplateFailsWithTheRule) {
    const std::string drag = "its last \"0\" replaced by the drag group's number (0, 1, 2)";
    const std::string gear = ", the smallest gear number of nGears1, replaced by each gear number";
    const struct {
        const char* what;
        calvorin::StrParam parameter;
        const char* parameterName;
        const char* name;
        int firstGear;  // nGears1 counts up from it
        // The text before the found position p is characters 1 to p - 1, the text after it p + 1
        // to the length. Not found means p = 0 and the range 1 to -1; a digit in first place gives
        // 1 to 0; /tables/drag0 has 13 characters with the digit last, so the range is 14 to 13.
        int from, to;   // the failing substring's range
        std::string rule;
    } cases[] = {
        {"fileName1 without 0", param::fileName1, "fileName1", "/tables/plain.txt", 1, 1, -1, drag},
        {"fileName1 ending in 0", param::fileName1, "fileName1", "/tables/drag0", 1, 14, 13, drag},
        {"fileName1 starting with 0", param::fileName1, "fileName1", "0drag.txt", 1, 1, 0, drag},
        {"fileName2 without 1", param::fileName2, "fileName2", "/tables/lossTorque.txt", 1, 1, -1,
         "its last \"1\"" + gear},
        {"fileName3 ending in 1", param::fileName3, "fileName3", "/tables/lossRevolution1", 1, 24, 23,
         "its last \"1\"" + gear},
        {"fileName2 naming gear 1 of gears 3 to 23", param::fileName2, "fileName2", "/tables/lossTorque1.txt", 3, 1, -1,
         "its last \"3\"" + gear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Initializing instance;
        // Sets all 21 numbers upwards from firstGear, so the first is the smallest and decides
        // which text the gear file names must contain. Starting at 3, lossTorque1.txt no longer
        // matches.
        for (int k = 0; k < param::kGears; ++k)
            instance.SetInteger(Parameter(Member(param::nGears1, k)), c.firstGear + k);
        // The other gear file names fit the gear numbers (fileName3's are derived first, none is read).
        if (c.firstGear != 1) instance.SetString(Parameter(param::fileName3), "/tables/lossRevolution3.txt");
        instance.SetString(Parameter(c.parameter), c.name);
        EXPECT_EQ(instance.Exit(), fmi2Error);
        const std::string range = "Error: The substring from " + std::to_string(c.from) + " to " +
                                  std::to_string(c.to) + " is not valid for a string of length " +
                                  std::to_string(std::string(c.name).size()) +
                                  ": 1 <= startIndex <= endIndex <= length is needed.";
        const std::vector<LoggedMessage>& messages = instance.log->messages;
        // Finds the message with the range error; if there is none, the index ends at the message
        // count and the assertion below fails with the whole log printed.
        size_t at = 0;
        while (at < messages.size() && messages[at].message.find(range) == std::string::npos) ++at;
        // Tests at + 1 and not at, because the line after the range error is read next and must
        // exist.
        ASSERT_LT(at + 1, messages.size()) << range << "\n" << instance.log->Text();
        const LoggedMessage& rule = messages[at + 1];
        EXPECT_EQ(rule.status, fmi2Error);
        EXPECT_EQ(rule.category, messages[at].category);
        // Three fragments are looked for separately, so the wording between them may change
        // without breaking the test.
        for (const std::string& part : {std::string(c.parameterName) + " = \"" + c.name + "\"",
                                        c.rule, std::string("with text before and after it")})
            EXPECT_NE(rule.message.find(part), std::string::npos) << part << "\n" << rule.message;
    }
}

// Files renamed by the rules: the drag files' 0 and the gear files' 1 anywhere in their own names, the oil
// pump's file (one file for all five tables) under any name.
TEST(CalvorinInitialization, RenamedTableFilesFollowingTheRulesAreRead) {
    TableFolder folder(SlotConstant);
    for (int g = 0; g < 3; ++g)
        folder.Write("drag_" + std::to_string(g) + "_measured", "lossClutchDrag", kDrag, g + 5, SlotConstant);
    // Groups are shifted by 30 and 60, and the pump uses 9, so the expected values differ from
    // those in the default files that remain in the folder. Gear 12 is g = 11 and therefore
    // carries torque group 41.
    for (int g = 0; g < 21; ++g) {
        folder.Write("gear" + std::to_string(g + 1) + "_torque", "lossTorque", kTorque, g + 30, SlotConstant);
        folder.Write("gear" + std::to_string(g + 1) + "_speed", "lossRevolution", kSpeed, g + 60, SlotConstant);
    }
    folder.Write("pump", "lossQuorrel", kPump, 9, SlotConstant);
    Initializing instance(folder.Uri());
    instance.SetString(Parameter(param::fileName1), "fmu://resources/drag_0_measured.txt");
    // This name is given as a plain path and the others as resource addresses; both forms must
    // lead to the same folder.
    instance.SetString(Parameter(param::fileName2), folder.Resource() + "gear1_torque.txt");
    instance.SetString(Parameter(param::fileName3), "fmu://resources/gear1_speed.txt");
    instance.SetString(Parameter(param::fileName4), "fmu://resources/pump.txt");
    ASSERT_EQ(instance.Exit(), fmi2OK) << instance.log->Text();
    EXPECT_EQ(instance.String(StringLocal(Member(str::dragTableFiles, 5 * 2))),
              folder.Resource() + "drag_2_measured.txt");
    EXPECT_EQ(instance.String(StringLocal(Member(str::torqueLossTableFiles, 5 * 11))),
              folder.Resource() + "gear12_torque.txt");
    EXPECT_EQ(instance.String(StringLocal(Member(str::speedLossTableFiles, 5 * 20 + 4))),
              folder.Resource() + "gear21_speed.txt");
    EXPECT_EQ(instance.Real(Local(Member(var::dragTableValues, 5 * 2 + 4))), SlotConstant(kDrag, 7, 5));
    EXPECT_EQ(instance.Real(Local(Member(var::torqueLossTableValues, 5 * 11))), SlotConstant(kTorque, 41, 1));
    EXPECT_EQ(instance.Real(Local(Member(var::speedLossTableValues, 5 * 20 + 4))), SlotConstant(kSpeed, 80, 5));
    EXPECT_EQ(instance.Real(Local(Member(var::pumpTableValues, 4))), SlotConstant(kPump, 9, 5));
}

// Two Newton's-law equations on the 0.01 kg m^2 inertias with the 50 Nm sliding torque.
TEST(CalvorinInitialization, InitialClutchSlidesOrSticks) {
    TableFolder folder(Zero);
    {
        // The inner scope ends this instance before the sliding case starts. With a capacity of
        // 100 and no start speed set, the clutch sticks: mode 0 and locked.
        Initializing instance(folder.Uri());
        instance.SetReal(RealInput(calvorin::kTauCapIn), 100.0);
        ASSERT_EQ(instance.Exit(), fmi2OK);
        EXPECT_EQ(instance.Integer(ClutchMode()), 0);
        EXPECT_EQ(instance.Integer(IntLocal(ivar::clutchLocked)), 1);
    }
    Initializing instance(folder.Uri());
    // The start speed and the speed input are set to the same 100, which leaves the clutch with a
    // speed difference and so makes it slide backwards, mode -1.
    instance.SetReal(Parameter(param::wIn0), 100.0);
    instance.SetReal(RealInput(calvorin::kWInSD), 100.0);
    instance.SetReal(RealInput(calvorin::kTauCapIn), 50.0);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    EXPECT_EQ(instance.Integer(ClutchMode()), -1);
    EXPECT_NEAR(instance.Real(Local(var::clutchTorque)), -50.0, 1e-9);
    // The sliding torque of 50 acts on both inertias in opposite directions: 50 / 0.01 + 50 / 0.01
    // = 10000.
    EXPECT_NEAR(instance.Real(Local(var::clutchRelativeAcceleration)), 10000.0, 1e-6);
    // 50 times a speed difference of 100 gives 5000. The friction power carries it as negative,
    // QfSD as positive, and the energy rate is the same number scaled by 1e-6.
    EXPECT_NEAR(instance.Real(Local(var::clutchFrictionPower)), -5000.0, 1e-6);
    EXPECT_NEAR(instance.Real(Local(var::QfSD)), 5000.0, 1e-6);
    EXPECT_NEAR(instance.Real(Local(var::clutchEnergyRate)), 0.005, 1e-12);
}

// The damper torque d3 (wInDS - w1) on the drive-shaft inertia.
TEST(CalvorinInitialization, DriveShaftAccelerationFromTheDamper) {
    TableFolder folder(Zero);
    Initializing instance(folder.Uri());
    instance.SetReal(Parameter(param::w1), 1.0);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    // A start speed of 1 makes the speed difference -1, so the damper torque is -0.063, and
    // divided by the inertia 0.1 the acceleration is -0.63.
    EXPECT_NEAR(instance.Real(Local(var::strevonInertiaAcceleration)), -0.063 / 0.1, 1e-12);
}

// One way to make Exit fail: set is applied to an instance already in initialization mode, and
// every entry of texts must appear somewhere in the log. An empty list checks the error status
// alone.
struct Failure {
    const char* what;
    std::function<void(Initializing&)> set;
    std::vector<std::string> texts;
};

TEST(CalvorinInitialization, FailuresEndTheSectionWithTheirTexts) {
    const std::string prefix = "Time: 0 s: In Calvorin assert failed: ";
    // NaN is among the cut-offs because any comparison with it is false, so the condition f_cut>0
    // rejects it just like 0 and -1.
    const Failure failures[] = {
        {"f_cut1 0",
         [](Initializing& i) { i.SetReal(Parameter(param::f_cut1), 0.0); },
         {prefix + "f_cut > 0 required assert(_gearBox1_inertiaFilter_f_cut>0)",
          "Computation of consistent initial values failed."}},
        {"f_cut1 -1",
         [](Initializing& i) { i.SetReal(Parameter(param::f_cut1), -1.0); },
         {"assert(_gearBox1_inertiaFilter_f_cut>0)"}},
        {"f_cut1 NaN",
         [](Initializing& i) { i.SetReal(Parameter(param::f_cut1), NAN); },
         {"assert(_gearBox1_inertiaFilter_f_cut>0)"}},
        {"both cut-offs 0",
         [](Initializing& i) {
             i.SetReal(Parameter(param::f_cut1), 0.0);
             i.SetReal(Parameter(param::f_cut2), 0.0);
         },
         {"assert(_gearBox1_gearFilter_f_cut>0)"}},
        {"J2 0, w1 1",
         [](Initializing& i) {
             // With zero inertia the equation is 0 * a = b. The start speed of 1 gives a nonzero
             // damper torque b, so no acceleration solves it; without that speed the system would
             // be consistent.
             i.SetReal(Parameter(param::J2), 0.0);
             i.SetReal(Parameter(param::w1), 1.0);
         },
         {prefix + "Singular inconsistent scalar system for der(strevon1.inertiaDS.w) assert(_b__183==0.)"}},
        {"table2[2,2] 0, wOut0 1",
         [](Initializing& i) {
             // Offset 3 is element [2,2] of a table stored by rows with two columns: (2 - 1) * 2 +
             // (2 - 1). The nonzero output speed again provides a right-hand side that zero
             // inertia cannot balance.
             i.SetReal(Parameter(Member(param::table2, 3)), 0.0);
             i.SetReal(Parameter(param::wOut0), 1.0);
         },
         {"Singular inconsistent scalar system for der(gearBox1.ineartia.w) assert(_b__181==0.)"}},
        {"tableName2 NoName",
         [](Initializing& i) { i.SetString(Parameter(param::tableName2), "NoName"); },
         {"NoName1"}},
        {"fileName1 without 0",
         [](Initializing& i) { i.SetString(Parameter(param::fileName1), "fmu://resources/lossClutchDrag.txt"); },
         {}},
        {"fileName1 ending in 0",
         [](Initializing& i) { i.SetString(Parameter(param::fileName1), "fmu://resources/x0"); },
         {}},
        {"fileName4 blank", [](Initializing& i) { i.SetString(Parameter(param::fileName4), "   "); }, {}},
        {"fileName2 empty", [](Initializing& i) { i.SetString(Parameter(param::fileName2), ""); }, {}},
    };
    for (const Failure& f : failures) {
        // A new instance for each case, so neither changed parameters nor log lines from one
        // failure can satisfy the next.
        Initializing instance;
        f.set(instance);
        EXPECT_EQ(instance.Exit(), fmi2Error) << f.what;
        for (const std::string& text : f.texts) EXPECT_TRUE(instance.log->Has(text)) << f.what << ": " << text;
    }
    // With both cut-offs invalid only the first assert is raised.
    Initializing both;
    both.SetReal(Parameter(param::f_cut1), 0.0);
    both.SetReal(Parameter(param::f_cut2), 0.0);
    EXPECT_EQ(both.Exit(), fmi2Error);
    // The gear filter's assert ends the section before the inertia filter's is reached, so its
    // text must be absent.
    EXPECT_FALSE(both.log->Has("inertiaFilter_f_cut"));
}

// The counterpart of the failing J2 case: with no speed difference the equation is 0 * a = 0,
// which is singular but consistent, and the acceleration is taken as 0.
TEST(CalvorinInitialization, ASingularDriveShaftAtRestIsNoFailure) {
    TableFolder folder(Zero);
    Initializing instance(folder.Uri());
    instance.SetReal(Parameter(param::J2), 0.0);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    EXPECT_EQ(instance.Real(Local(var::strevonInertiaAcceleration)), 0.0);
    EXPECT_EQ(instance.Real(Local(var::springDamperDSRelativeAcceleration)), 0.0);
}

// A missing or corrupt file anywhere fails the initialization with the table layer's text; the objects built
// before it are released once when the instance goes.
TEST(CalvorinInitialization, EveryMissingFileFailsTheInitialization) {
    TableFolder folder(SlotConstant);
    // Drag files count from 0 and gear files from 1; with the single pump file this makes 4 + 42 =
    // 46 files to take away in turn.
    std::vector<std::string> files = {"lossClutchDrag0", "lossClutchDrag1", "lossClutchDrag2", "lossQuorrel1"};
    for (int g = 1; g <= 21; ++g) {
        files.push_back("lossTorque" + std::to_string(g));
        files.push_back("lossRevolution" + std::to_string(g));
    }
    for (const std::string& file : files) {
        const std::string path = folder.path + "/" + file + ".txt";
        const std::string kept = path + ".kept";
        // Renaming instead of deleting lets the file be put back below, so exactly one file is
        // missing in each pass.
        ASSERT_EQ(rename(path.c_str(), kept.c_str()), 0);
        {
            // The scope destroys the failed instance before the file returns, so each pass also
            // exercises the release of a partly built set of tables.
            Initializing instance(folder.Uri());
            EXPECT_EQ(instance.Exit(), fmi2Error) << file;
            EXPECT_TRUE(instance.log->Has("Not possible to open file")) << file;
            instance.fmi.fmi2Terminate(instance.component);
        }
        ASSERT_EQ(rename(kept.c_str(), path.c_str()), 0);
    }
}

TEST(CalvorinInitialization, CorruptTableFilesFailWithTheTableLayersText) {
    const struct {
        const char* text;
        const char* message;
    } corrupt[] = {
        {"#1\ndouble lossQuorrel1(3,3)\n0 1 2\n1 1 1\n", "End-of-file reached when reading numeric data"},
        {"#1\ndouble lossQuorrel1(3,3)\n0 2 1\n1 1 1\n2 1 1\n", "are not strictly increasing (column 3)"},
        {"#1\ndouble lossQuorrel1(3,3)\n0 1 nan\n1 1 1\n2 1 1\n", "are not strictly increasing (column 3)"},
        {"#2\ndouble lossQuorrel1(3,3)\n0 1 2\n1 1 1\n2 1 1\n", "\"#1\" expected, but \"#2\" found"},
    };
    // The header promises nine numbers: the first text has six, the second has column abscissae 2,
    // 1 in falling order, and in the third nan does not compare greater than 1. The fourth fails
    // at its first line, before any number is read.
    for (const auto& [text, message] : corrupt) {
        TableFolder folder(SlotConstant);
        // Replaces the valid pump file the folder has just written; it must be closed before the
        // instance is created, so the whole text is on disk.
        FILE* out = fopen((folder.path + "/lossQuorrel1.txt").c_str(), "w");
        ASSERT_NE(out, nullptr);
        fputs(text, out);
        fclose(out);
        Initializing instance(folder.Uri());
        EXPECT_EQ(instance.Exit(), fmi2Error) << text;
        EXPECT_TRUE(instance.log->Has(message)) << text;
    }
}

// The section re-runs at every getter after a setter in initialization mode: no object or pool copy may pile
// up, and an emptied parameter empties its variable.
TEST(CalvorinInitialization, RepeatedRunsInInitializationModeStaySound) {
    Initializing instance;
    // Each pass is a setter followed by a getter, hence one more run of the section, with the
    // shift going through 0, 1 and 2. The drag selector does not depend on the shift and must stay
    // 1.
    for (int cycle = 0; cycle < 1000; ++cycle) {
        instance.SetInteger(IntInput(calvorin::kShift), cycle % 3);
        ASSERT_EQ(instance.Integer(IntLocal(ivar::dragMapSelector)), 1) << cycle;
    }
    ASSERT_EQ(instance.Exit(), fmi2OK);
    EXPECT_EQ(instance.String(StringLocal(str::pumpTableNames)), "lossQuorrel1");
    // A time step after the many runs shows that the tables left by the last one are still usable
    // beyond initialization.
    EXPECT_EQ(instance.fmi.fmi2DoStep(instance.component, 0.0, 0.01, fmi2True), fmi2OK);
    EXPECT_EQ(instance.fmi.fmi2Terminate(instance.component), fmi2OK);
    EXPECT_FALSE(instance.log->Has("Error"));
}

// No silent reuse of the previous run's name (the run itself fails: no matrix "1" in the file).
TEST(CalvorinInitialization, AnEmptiedNameEmptiesItsVariable) {
    Initializing instance;
    // This read makes the section run once, so the variable really holds a name that could be
    // carried over wrongly later.
    ASSERT_EQ(instance.Integer(IntLocal(ivar::dragMapSelector)), 1);
    EXPECT_EQ(instance.String(StringLocal(str::pumpName)), "lossQuorrel");
    instance.SetString(Parameter(param::tableName4), "");
    // Called only for its side effect: it triggers the run with the emptied parameter, and its
    // result is ignored because that run fails.
    instance.Integer(IntLocal(ivar::dragMapSelector)); // string reads do not run the section
    EXPECT_EQ(instance.String(StringLocal(str::pumpName)), "");
    // The table name is the base name followed by the table number, so an empty base leaves just
    // 1.
    EXPECT_EQ(instance.String(StringLocal(str::pumpTableNames)), "1");
}

TEST(CalvorinInitialization, ResourcePathsSurviveManyRuns) {
    Initializing instance;
    for (int cycle = 0; cycle < 5000; ++cycle) {
        instance.SetReal(RealInput(calvorin::kP1In), cycle);
        // The pressure follows the input of this very cycle, scaled by 0.001, so a stale result
        // from an earlier run would be noticed.
        ASSERT_EQ(instance.Real(Local(var::pumpPressure)), 0.001 * cycle) << cycle; // the section ran again
        // The resolved path must come out the same each time, neither lengthened nor overwritten
        // by the runs before.
        ASSERT_EQ(instance.String(StringLocal(str::pumpTableFiles)), DefaultResource() + "lossQuorrel1.txt") << cycle;
    }
    EXPECT_EQ(instance.Exit(), fmi2OK);
}

TEST(CalvorinInitialization, AnOverlongNameFailsOrPassesWithoutHarm) {
    Initializing instance;
    // The name is far longer than any real one and gets a table number appended for each drag
    // table.
    instance.SetString(Parameter(param::tableName1), std::string(100000, 'x'));
    const fmi2Status status = instance.Exit();
    // Both outcomes are accepted, but a failure must be the reported lack of memory and not some
    // other error.
    EXPECT_TRUE(status == fmi2OK || status == fmi2Error);
    if (status == fmi2Error) {
        EXPECT_TRUE(instance.log->Has("Out of memory"));
    }
}

} // namespace
} // namespace calvorin_test
