// The plant's variables by name: a value reference for every position the equations, the start values and
// the tests use. Named variables carry the words of their name in the variable table (inputShaft1.w is
// inputShaft1W); the algebraic variables the table leaves unnamed get a role name inside the component
// they belong to, each at the one slot kAlgebraicRoles gives it; the table ids take their value references
// from the table blocks by name. The variable table (plant_variables.h) places its rows by these names, and
// variable_names_check.cpp holds every name and slot unique.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "plant_layout.h"
#include "table_blocks.h"

namespace plant {

// A hash of a name (64-bit FNV-1a), continued from a given state so that a name can be hashed in pieces. The
// lookups of names below compare hashes first: every unit that includes this header evaluates them, and
// comparing the names themselves one by one costs the compiler seconds.
constexpr std::uint64_t kNameHashStart = 14695981039346656037ull;
// The byte is XORed in before the multiplication, and the product wraps modulo 2^64, as unsigned
// arithmetic defines. Passing the result of one call as h of the next hashes the joined text:
// nameHash("bc", nameHash("a")) equals nameHash("abc"). An empty text returns h unchanged.
// tableIdOf relies on this chaining, so the state has to go in as h and must not be mixed in
// afterwards.
constexpr std::uint64_t nameHash(std::string_view text, std::uint64_t h = kNameHashStart) {
    // The cast to unsigned char keeps a char with its top bit set from being sign-extended over
    // the upper bits of the state where char is signed, so a name hashes the same whichever
    // signedness the platform gives char.
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The eight gear subsystems, in the order of kGearSubsystems, of their lags and of their load loops.
enum Gear : int {
    // The enumerators count from 0 and are used as numbers: they index kGearShaft and
    // kGearSynchronizerInput and are multiplied by strides to find lags and blocks. Inserting or
    // reordering one shifts the value references of the gears after it. The four upper gears must
    // stay together in front of the four lower ones, because onLowerShaft tests a single boundary.
    kGear3,
    kGear6,
    kGear7,
    kGear8,
    kGearLower1,
    kGearLower2,
    kGearLower4,
    kGearLower5,
};
// Has to equal the number of enumerators above. It sizes the per-gear arrays and is the span of
// the role kFirstGearLossReduced, which covers slots 47 to 54.
constexpr int kGearCount = 8;
// True from kGearLower1 (4) upwards, false for 0 to 3. The argument is a plain int and its range
// is not checked, so 8 would also count as a lower gear.
constexpr bool onLowerShaft(int gear) { return gear >= kGearLower1; }

namespace var {

// The position of an unnamed algebraic variable; anything else stops the build.
consteval RealReference algebraic(int valueReference) {
    // Being consteval, this runs while compiling, where reaching a throw is not a constant
    // expression; that is what turns a bad slot into a build error. Both ends of the range belong
    // to it: 45 and 535 pass, while 44 (the last state) and 536 (the first output) are refused.
    const RealReference r{valueReference};
    if (r < kFirstAlgebraic || r > kLastAlgebraic) throw "not an algebraic variable";
    return r;
}

// The algebraic variables the code names: each its slot, its role name (the qualified name of the constant
// below that takes it) and the number of slots from it that the role spans (a family of six slices, the gear
// subsystems' blocks). In slot order; no two roles share a slot or a name.
struct AlgebraicRole {
    // The value reference of the role's first slot. A row takes up slot to slot + span - 1, and
    // the next row starts right after that: slot 47 with span 8 ends at 54, and the next row is
    // 55.
    int slot;
    // Compared as a whole, including the component's namespace, since short names such as speedRpm
    // and direction recur in many components.
    std::string_view name;
    // role() does not look at the span; it returns the first slot, and the code that uses a
    // spanning role reaches the rest by offset from it.
    int span;
};
// One slice for each node of the viscosity axis: the two outer nodes that are the relations'
// thresholds and the four inner ones between them. A first slice at 59 therefore fills 59 to 64,
// and the direction follows at 65.
constexpr int kSliceSpan = 6;
// 3 * 34 + 33 = 135, which takes the upper blocks from slot 199 to 333 and lets the lower ones
// begin at 334. The number is written out here and not computed from gear::kUpperStride, so a
// change of the block shape has to be made in both places.
constexpr int kGearBlocksUpper = 135;  // gear_Subsystem3, 6 and 7 at stride 34, then gear_Subsystem8's 33
// 4 * 38 = 152, so the lower blocks fill 334 to 485 and gear_wLoss10::meshTorque comes next at
// 486. It has to change together with gear::kLowerStride.
constexpr int kGearBlocksLower = 152;  // the four lower gear subsystems at stride 38
// The rows cover the algebraic range from 45 to 535 without a gap, each starting where the span of
// the one before ends. Giving a role one more slot therefore means moving the rows behind it,
// along with kLastAlgebraic and the positions that follow. The variables of one component are not
// always neighbours here, so a constant's slot cannot be derived from its neighbour in the
// namespaces below.
inline constexpr AlgebraicRole kAlgebraicRoles[] = {
    {45, "Stirring3DCL1::reduced", 1},
    {46, "Stirring3DCL2::reduced", 1},
    {47, "kFirstGearLossReduced", kGearCount},
    {55, "gear_wLoss10::reduced", 1},
    {56, "gear_wLoss11::reduced", 1},
    {57, "gear_wLoss9::reduced", 1},
    {58, "Stirring3DCL1::speedRpm", 1},
    {59, "Stirring3DCL1::firstSlice", kSliceSpan},
    {65, "Stirring3DCL1::direction", 1},
    {66, "Stirring3DCL2::speedRpm", 1},
    {67, "Stirring3DCL2::firstSlice", kSliceSpan},
    {73, "Stirring3DCL2::direction", 1},
    {74, "bRG_Angular1::axialLoad", 1},
    {75, "bRG_Angular1::radialLoad", 1},
    {76, "bRG_Angular1::speedRpm", 1},
    {77, "bRG_Angular1::radialLoadMagnitude", 1},
    {78, "bRG_Angular1::axialLoadMagnitude", 1},
    {79, "bRG_Angular1::load", 1},
    {80, "bRG_Angular1::loss", 1},
    {81, "bRG_Angular1::direction", 1},
    {82, "bRG_Angular2::axialLoad", 1},
    {83, "bRG_Angular2::radialLoad", 1},
    {84, "bRG_Angular2::speedRpm", 1},
    {85, "bRG_Angular2::radialLoadMagnitude", 1},
    {86, "bRG_Angular2::axialLoadMagnitude", 1},
    {87, "bRG_Angular2::load", 1},
    {88, "bRG_Angular2::loss", 1},
    {89, "bRG_Angular2::direction", 1},
    {90, "bRG_RadialNeedle6::speedRpm", 1},
    {91, "bRG_RadialNeedle6::drag", 1},
    {92, "bRG_RadialNeedle6::loss", 1},
    {93, "bRG_RadialNeedle6::direction", 1},
    {94, "bRG_RadialNeedle7::speedRpm", 1},
    {95, "bRG_RadialNeedle7::drag", 1},
    {96, "bRG_RadialNeedle7::loss", 1},
    {97, "bRG_RadialNeedle7::direction", 1},
    {98, "bRG_RadialNeedle8::speedRpm", 1},
    {99, "bRG_RadialNeedle8::drag", 1},
    {100, "bRG_RadialNeedle8::loss", 1},
    {101, "bRG_RadialNeedle8::direction", 1},
    {102, "bRG_RadialNeedle8::torque", 1},
    {103, "bRG_RadialNeedle9::speedRpm", 1},
    {104, "bRG_RadialNeedle9::drag", 1},
    {105, "bRG_RadialNeedle9::loss", 1},
    {106, "bRG_RadialNeedle9::direction", 1},
    {107, "bRG_RadialNeedle9::torque", 1},
    {108, "bRG_Taper1::speedRpm", 1},
    {109, "bRG_Taper1::radialLoadMagnitude", 1},
    {110, "bRG_Taper1::axialLoadMagnitude", 1},
    {111, "bRG_Taper1::load", 1},
    {112, "bRG_Taper1::loss", 1},
    {113, "bRG_Taper2::speedRpm", 1},
    {114, "bRG_Taper2::radialLoadMagnitude", 1},
    {115, "bRG_Taper2::axialLoadMagnitude", 1},
    {116, "bRG_Taper2::load", 1},
    {117, "bRG_Taper2::loss", 1},
    {118, "bRG_Taper3::speedRpm", 1},
    {119, "bRG_Taper3::radialLoadMagnitude", 1},
    {120, "bRG_Taper3::axialLoadMagnitude", 1},
    {121, "bRG_Taper3::load", 1},
    {122, "bRG_Taper3::loss", 1},
    {123, "bRG_Taper4::speedRpm", 1},
    {124, "bRG_Taper4::radialLoadMagnitude", 1},
    {125, "bRG_Taper4::axialLoadMagnitude", 1},
    {126, "bRG_Taper4::load", 1},
    {127, "bRG_Taper4::loss", 1},
    {128, "bRG_ThrustNeedle2::speedRpm", 1},
    {129, "bRG_ThrustNeedle2::drag", 1},
    {130, "bRG_ThrustNeedle2::loss", 1},
    {131, "bRG_ThrustNeedle2::direction", 1},
    {132, "bRG_ThrustNeedle2::torque", 1},
    {133, "bRG_ThrustNeedle3::speedRpm", 1},
    {134, "bRG_ThrustNeedle3::drag", 1},
    {135, "bRG_ThrustNeedle3::loss", 1},
    {136, "bRG_ThrustNeedle3::direction", 1},
    {137, "bRG_ThrustNeedle3::torque", 1},
    {138, "bRG_Angular1::shareLower1", 1},
    {139, "bRG_Angular2::shareLower1", 1},
    {140, "bRG_Angular1::shareLower2", 1},
    {141, "bRG_Angular2::shareLower2", 1},
    {142, "bRG_Angular1::shareSubsystem3", 1},
    {143, "bRG_Angular2::shareSubsystem3", 1},
    {144, "bRG_Angular1::shareLower4", 1},
    {145, "bRG_Angular2::shareLower4", 1},
    {146, "bRG_Angular1::shareLower5", 1},
    {147, "bRG_Angular2::shareLower5", 1},
    {148, "bRG_Angular1::shareSubsystem6", 1},
    {149, "bRG_Angular2::shareSubsystem6", 1},
    {150, "bRG_Angular1::shareSubsystem7", 1},
    {151, "bRG_Angular2::shareSubsystem7", 1},
    {152, "bRG_Angular1::upperDirection", 1},
    {153, "bRG_Angular2::upperDirection", 1},
    {154, "bRG_Angular1::lowerDirection", 1},
    {155, "bRG_Angular2::lowerDirection", 1},
    {156, "bRG_Taper1::shareSubsystem3", 1},
    {157, "bRG_Taper2::shareSubsystem3", 1},
    {158, "bRG_Taper1::shareSubsystem6", 1},
    {159, "bRG_Taper2::shareSubsystem6", 1},
    {160, "bRG_Taper1::shareSubsystem7", 1},
    {161, "bRG_Taper2::shareSubsystem7", 1},
    {162, "bRG_Taper1::shareLoss9", 1},
    {163, "bRG_Taper2::shareLoss9", 1},
    {164, "bRG_Taper1::groupDirection", 1},
    {165, "bRG_Taper2::groupDirection", 1},
    {166, "bRG_Taper1::loss9Direction", 1},
    {167, "bRG_Taper2::loss9Direction", 1},
    {168, "bRG_Taper3::shareLoss10", 1},
    {169, "bRG_Taper4::shareLoss10", 1},
    {170, "bRG_Taper3::shareLower1", 1},
    {171, "bRG_Taper4::shareLower1", 1},
    {172, "bRG_Taper3::shareLower2", 1},
    {173, "bRG_Taper4::shareLower2", 1},
    {174, "bRG_Taper3::shareLower4", 1},
    {175, "bRG_Taper4::shareLower4", 1},
    {176, "bRG_Taper3::shareLower5", 1},
    {177, "bRG_Taper4::shareLower5", 1},
    {178, "bRG_Taper3::groupDirection", 1},
    {179, "bRG_Taper4::groupDirection", 1},
    {180, "bRG_Taper3::loss10Direction", 1},
    {181, "bRG_Taper4::loss10Direction", 1},
    {182, "clutch1::direction", 1},
    {183, "clutch1::torque", 1},
    {184, "clutch2::direction", 1},
    {185, "clutch2::torque", 1},
    {186, "bRG_Taper1::radialLoad", 1},
    {187, "bRG_Taper2::radialLoad", 1},
    {188, "bRG_Taper1::axialLoad", 1},
    {189, "bRG_Taper2::axialLoad", 1},
    {190, "bRG_Taper4::axialLoad", 1},
    {191, "bRG_Taper4::radialLoad", 1},
    {192, "bRG_Taper3::axialLoad", 1},
    {193, "bRG_Taper3::radialLoad", 1},
    {194, "bRG_Angular1::torque", 1},
    {195, "bRG_RadialNeedle6::torque", 1},
    {196, "bRG_RadialNeedle7::torque", 1},
    {197, "bRG_Taper2::torque", 1},
    {198, "bRG_Taper3::torque", 1},
    {199, "gear::kFirstUpper", kGearBlocksUpper},
    {334, "gear::kFirstLower", kGearBlocksLower},
    {486, "gear_wLoss10::meshTorque", 1},
    {487, "gear_wLoss10::torqueMagnitude", 1},
    {488, "gear_wLoss10::firstSlice", kSliceSpan},
    {494, "gear_wLoss10::shaftRpm", 1},
    {495, "gear_wLoss10::limitedSpeed", 1},
    {496, "gear_wLoss10::direction", 1},
    {497, "gear_wLoss10::limitedLoss", 1},
    {498, "gear_wLoss10::lossTorque", 1},
    {499, "gear_wLoss10::tangentialForce", 1},
    {500, "gear_wLoss10::radialForce", 1},
    {501, "gear_wLoss10::axialForce", 1},
    {502, "gear_wLoss11::meshTorque", 1},
    {503, "gear_wLoss11::torqueMagnitude", 1},
    {504, "gear_wLoss11::firstSlice", kSliceSpan},
    {510, "gear_wLoss11::shaftRpm", 1},
    {511, "gear_wLoss11::limitedSpeed", 1},
    {512, "gear_wLoss11::direction", 1},
    {513, "gear_wLoss11::limitedLoss", 1},
    {514, "gear_wLoss11::lossTorque", 1},
    {515, "gear_wLoss9::meshTorque", 1},
    {516, "gear_wLoss9::torqueMagnitude", 1},
    {517, "gear_wLoss9::firstSlice", kSliceSpan},
    {523, "gear_wLoss9::shaftRpm", 1},
    {524, "gear_wLoss9::limitedSpeed", 1},
    {525, "gear_wLoss9::direction", 1},
    {526, "gear_wLoss9::limitedLoss", 1},
    {527, "gear_wLoss9::lossTorque", 1},
    {528, "gear_wLoss9::tangentialForce", 1},
    {529, "gear_wLoss9::radialForce", 1},
    {530, "gear_wLoss9::axialForce", 1},
    {531, "inputShaft1TorqueSum", 1},
    {532, "inputShaft2ClutchSideTorque", 1},
    {533, "inputShaft2GearSideTorque", 1},
    {534, "clutch1::capacityCommandLimited", 1},
    {535, "clutch2::capacityCommandLimited", 1},
};

// Entry k is the hash of kAlgebraicRoles[k].name. The lambda is run once to initialize the
// constant, so the role() calls below share these hashes and each call hashes just its own
// argument.
inline constexpr auto kAlgebraicRoleHashes = [] {
    // The size is taken from the table, so a row added there gets its hash without a change here.
    std::array<std::uint64_t, std::size(kAlgebraicRoles)> hashes{};
    for (std::size_t k = 0; k < hashes.size(); ++k) hashes[k] = nameHash(kAlgebraicRoles[k].name);
    return hashes;
}();

// The slot of a role in kAlgebraicRoles; any other name stops the build.
consteval RealReference role(std::string_view name) {
    // The search is linear: it compares 64-bit numbers and looks at the characters of a name just
    // where the hashes agree. The comparison of the names settles the result, so two names with
    // the same hash could not be mistaken for one another. The slot found still passes through
    // algebraic(), which refuses a row placed outside 45 to 535.
    const std::uint64_t h = nameHash(name);
    // The first matching row wins, so a name entered twice would hide the later slot without an
    // error here.
    for (std::size_t k = 0; k < kAlgebraicRoleHashes.size(); ++k)
        if (kAlgebraicRoleHashes[k] == h && kAlgebraicRoles[k].name == name) return algebraic(kAlgebraicRoles[k].slot);
    // Reached when no row matches, for instance after a typing error or after a role was renamed
    // in one place alone. The name of a different existing role is not caught: the lookup succeeds
    // and returns that role's slot.
    throw "not a role in kAlgebraicRoles";
}

// States, outputs and inputs under their own names.
constexpr RealReference clutch1Capacity{1};
// The states run from 1 to 44, and each one's derivative is found through derivativeOf at the same
// distance from kFirstDerivative: clutch2Capacity at 2 has its derivative at 845. Moving a state
// here moves its derivative with it.
constexpr RealReference clutch2Capacity{2};
constexpr RealReference bearingLoadLag1{3};
constexpr RealReference sealRingInputLag{4};
constexpr RealReference bearingLoadLag2{5};
constexpr RealReference bearingLoadLag3{6};
constexpr RealReference bearingLoadLag4{7};
constexpr RealReference bearingLoadLag5{8};
constexpr RealReference bearingLoadLag6{9};
constexpr RealReference bearingLoadLag7{10};
constexpr RealReference bearingLoadLag8{11};
// The numbers jump from 11 to 36 because 12 to 35 belong to the eight gear subsystems, three lags
// each, reached through the functions below. The three gears with losses come in the order 10, 11,
// 9, as do their reduced values at 55 to 57.
constexpr RealReference gear_wLoss10LossLag{36};
constexpr RealReference gear_wLoss11LossLag{37};
constexpr RealReference gear_wLoss9LossLag{38};
// The two input shafts carry a pair of states each, Phi and then W. The engine side and the output
// side carry Phi alone, since their speeds come in as the inputs kEngineSideSpeed and
// kOutputSideSpeed.
constexpr RealReference inputShaft1Phi{39};
constexpr RealReference inputShaft1W{40};
constexpr RealReference inputShaft2Phi{41};
constexpr RealReference inputShaft2W{42};
constexpr RealReference engineSidePhi{43};
constexpr RealReference outputSidePhi{44};
// The outputs fill 536 to 552 without a gap. The two estimated speed rates at 553 and 554 lie
// behind them and are not counted in kOutputCount.
constexpr RealReference lossPower1{536};
constexpr RealReference lossPower2{537};
constexpr RealReference outputSideTorque{538};
constexpr RealReference engineSideTorque{539};
constexpr RealReference engineSideSpeedOut1{540};
constexpr RealReference engineSideSpeedOut2{541};
constexpr RealReference outputSideSpeedOut{542};
constexpr RealReference spareOutput1{543};
// The first seven needle bearing speeds lie in a row from 544 to 550, but the eighth is at 552,
// because spareOutput2 takes 551. A loop that steps from needleBearingSpeed1 by one would hit the
// spare output on its eighth pass.
constexpr RealReference needleBearingSpeed1{544};
constexpr RealReference needleBearingSpeed2{545};
constexpr RealReference needleBearingSpeed3{546};
constexpr RealReference needleBearingSpeed4{547};
constexpr RealReference needleBearingSpeed5{548};
constexpr RealReference needleBearingSpeed6{549};
constexpr RealReference needleBearingSpeed7{550};
constexpr RealReference spareOutput2{551};
constexpr RealReference needleBearingSpeed8{552};
// The inputs run from 555 to 570. The four missing from this list, 564 and 568 to 570, have their
// names in plant_layout.h: kViscosity, kInputSideTorque, kOutputSideSpeed and kEngineSideSpeed.
constexpr RealReference preloadInput{555};
// The synchronizer inputs do not follow the order of Gear: gear_Subsystem8 comes first and
// gear_Subsystem3 fourth. Code that works by gear number has to go through kGearSynchronizerInput
// and not add the number to this reference.
constexpr RealReference gear_Subsystem8SynchronizerInput{556};
constexpr RealReference gear_Subsystem_Lower1SynchronizerInput{557};
constexpr RealReference gear_Subsystem_Lower2SynchronizerInput{558};
constexpr RealReference gear_Subsystem3SynchronizerInput{559};
constexpr RealReference gear_Subsystem_Lower4SynchronizerInput{560};
constexpr RealReference gear_Subsystem_Lower5SynchronizerInput{561};
constexpr RealReference gear_Subsystem6SynchronizerInput{562};
constexpr RealReference gear_Subsystem7SynchronizerInput{563};
constexpr RealReference sealRingInput{565};
// The command of clutch 2 lies before that of clutch 1, while the capacities at 1 and 2 are the
// other way round, so the two pairs cannot be walked with one common offset.
constexpr RealReference clutch2CapacityCommand{566};
constexpr RealReference clutch1CapacityCommand{567};

// The three lags of each gear subsystem, by the subsystem's place in kGearSubsystems.
constexpr RealReference kFirstGearLag{12};
// Has to match the three functions below, which use the offsets 0, 1 and 2 from a gear's first
// lag. Eight gears at stride 3 fill the states 12 to 35 exactly, up to gear_wLoss10LossLag at 36.
constexpr int kGearLagStride = 3;
// 12 + 3 * gear: kGear3 gets 12 and kGearLower5 gets 33. These three are constexpr and not
// consteval, so they also accept a gear number known only at run time, such as a loop variable.
// The range is not checked: gear 8 would give 36, the lag of gear_wLoss10.
constexpr RealReference gearMeshLossLag(int gear) { return Member(kFirstGearLag, gear, kGearLagStride); }
// One past the gear's mesh loss lag: for kGear7, number 2, that is 12 + 6 + 1 = 19.
constexpr RealReference gearSynchronizerTorqueLag(int gear) { return Member(gearMeshLossLag(gear), 1); }
// The last of the gear's three lags: 14 for kGear3 and 35 for kGearLower5.
constexpr RealReference gearSynchronizerInputLag(int gear) { return Member(gearMeshLossLag(gear), 2); }

// The input shaft each gear subsystem runs on, by its speed state, and its synchronizer's input.
inline constexpr RealReference kGearShaft[kGearCount] = {inputShaft2W, inputShaft1W, inputShaft2W, inputShaft1W,
                                               inputShaft2W, inputShaft1W, inputShaft1W, inputShaft2W};
// Indexed by Gear like kGearShaft above, so the entries must keep the order of the enumerators.
// The table is needed because the inputs are numbered in another order: kGear3 maps to 559 and
// kGear8 to 556.
inline constexpr RealReference kGearSynchronizerInput[kGearCount] = {
    gear_Subsystem3SynchronizerInput,       gear_Subsystem6SynchronizerInput,
    gear_Subsystem7SynchronizerInput,       gear_Subsystem8SynchronizerInput,
    gear_Subsystem_Lower1SynchronizerInput, gear_Subsystem_Lower2SynchronizerInput,
    gear_Subsystem_Lower4SynchronizerInput, gear_Subsystem_Lower5SynchronizerInput};

// Each gear subsystem's algebraic variables form one block: the four upper gears at stride 34 from
// gear_Subsystem3's, the four lower ones at stride 38 from gear_Subsystem_Lower1's. A block holds its load
// loop, its gear-loss map, its axial mesh force (not gear_Subsystem8), the stirring of a lower gear and the
// synchronizer, in this order.
namespace gear {
// Slot 199. The role spans all four upper blocks, and first() works out the start of each one, so
// the table needs no row for every variable of every gear.
constexpr RealReference kFirstUpper = role("gear::kFirstUpper");
// One more than the offset of the last variable in an upper block: the synchronizer starts at 23
// and its last variable is 10 further on, at 33. The block of kGear8 has one slot less, which
// disturbs nothing because no upper block comes after it.
constexpr int kUpperStride = 34;
constexpr RealReference kFirstLower = role("gear::kFirstLower");
// Four more than the upper stride, for the four stirring variables of a lower gear. The
// synchronizer then starts at 27 and ends at 37.
constexpr int kLowerStride = 38;
// The lower gears are counted from kGearLower1, so their enumerators 4 to 7 become the blocks 0 to
// 3. Examples: kGear8 gives 199 + 3 * 34 = 301, kGearLower2 gives 334 + 38 = 372. The functions
// below are consteval, so the gear has to be a constant expression, for instance a template
// argument; a run-time loop variable does not compile.
consteval RealReference first(int gear) {
    return onLowerShaft(gear) ? Member(kFirstLower, gear - kGearLower1, kLowerStride)
                              : Member(kFirstUpper, gear, kUpperStride);
}
// Load loop and mesh.
consteval RealReference needleSpeed(int g) { return first(g); }  // relative speed of the idler's needle bearing
// The offsets in this group are the same for all eight gears, up to lossTorque at 21. After that
// the blocks differ, and the functions have to ask which gear they are given.
consteval RealReference radialForce(int g) { return Member(first(g), 1); }
consteval RealReference tangentialForce(int g) { return Member(first(g), 2); }
consteval RealReference needleSpeedRpm(int g) { return Member(first(g), 3); }
// The iterates of the load loop are stored tangential first, at 4 and 5, while the forces above
// are stored radial first, at 1 and 2. Pairing force and iterate by a constant distance would swap
// the two directions.
consteval RealReference tangentialIterate(int g) { return Member(first(g), 4); }
consteval RealReference radialIterate(int g) { return Member(first(g), 5); }
consteval RealReference needleLoad(int g) { return Member(first(g), 6); }
consteval RealReference needleLoss(int g) { return Member(first(g), 7); }
consteval RealReference needleDirection(int g) { return Member(first(g), 8); }
consteval RealReference meshTorque(int g) { return Member(first(g), 9); }
// Gear-loss map over |mesh torque|, shaft speed and viscosity.
consteval RealReference lossTorqueMagnitude(int g) { return Member(first(g), 10); }
// The six slices take the offsets 11 to 16, and lossShaftRpm follows at 17. The map's value at the
// actual viscosity is not kept in the block but in gearLossReduced(g), in slots 47 to 54.
consteval RealReference firstLossSlice(int g) { return Member(first(g), 11); }
consteval RealReference lossShaftRpm(int g) { return Member(first(g), 17); }
consteval RealReference lossLimitedSpeed(int g) { return Member(first(g), 18); }
consteval RealReference lossDirection(int g) { return Member(first(g), 19); }
consteval RealReference limitedLoss(int g) { return Member(first(g), 20); }
// The last offset that the blocks of all the gears share.
consteval RealReference lossTorque(int g) { return Member(first(g), 21); }
consteval RealReference axialForce(int g) {
    // In the block of gear_Subsystem8 the synchronizer starts directly at offset 22. Without this
    // check the call would return the slot of that gear's synchronizer speed, 323, and a force
    // written there would overwrite it.
    if (g == kGear8) throw "gear_Subsystem8 has no axial force";
    return Member(first(g), 22);
}
// Stirring of a lower gear.
consteval RealReference stirringSpeedRpm(int g) {
    // An upper block holds synchronizer variables at these offsets: for kGear3, offset 23 is
    // synchronizerSpeedRpm. The check turns such an overlap into a build error. The three
    // functions below start from this one, so they refuse an upper gear as well.
    if (!onLowerShaft(g)) throw "only the lower gears stir";
    return Member(first(g), 23);
}
// The stirring variables take the offsets 23 to 26 of a lower block, directly before the
// synchronizer at 27.
consteval RealReference stirringDrag(int g) { return Member(stirringSpeedRpm(g), 1); }
consteval RealReference stirringDirection(int g) { return Member(stirringSpeedRpm(g), 2); }
consteval RealReference stirringTorque(int g) { return Member(stirringSpeedRpm(g), 3); }
// Synchronizer.
consteval RealReference synchronizerSpeedRpm(int g) {
    // The synchronizer is the last part of each block, and its start depends on what comes before
    // it: 27 after axial force and stirring, 23 after the axial force alone, 22 for kGear8, which
    // has neither. That gives 361 for kGearLower1, 222 for kGear3 and 323 for kGear8.
    if (onLowerShaft(g)) return Member(first(g), 27);
    return Member(first(g), g == kGear8 ? 22 : 23);
}
// From here on the offsets count from the synchronizer's own start, so they are the same for upper
// and lower gears. The six slices take 1 to 6, and synchronizerDrag follows at 7.
consteval RealReference firstSynchronizerSlice(int g) { return Member(synchronizerSpeedRpm(g), 1); }
consteval RealReference synchronizerDrag(int g) { return Member(synchronizerSpeedRpm(g), 7); }
consteval RealReference synchronizerDirection(int g) { return Member(synchronizerSpeedRpm(g), 8); }
consteval RealReference synchronizerTorque(int g) { return Member(synchronizerSpeedRpm(g), 9); }
consteval RealReference synchronizerSpeedDifference(int g) { return Member(synchronizerSpeedRpm(g), 10); }
// The end of a block, which the assertions below compare with the start of the next one. A
// variable added to the synchronizer behind the speed difference has to become the result here, or
// the assertions would no longer notice an overlap.
consteval RealReference last(int g) { return synchronizerSpeedDifference(g); }
// Checks the joint between the two groups, 301 + 32 = 333 with the lower blocks at 334, and that
// the last lower block, ending at 334 + 3 * 38 + 37 = 485, stays within the algebraic variables.
static_assert(Member(last(kGear8), 1) == kFirstLower && last(kGearLower5) <= kLastAlgebraic);
// Checks each stride against the real length of a block: 199 + 33 = 232 is followed by 233, and
// 334 + 37 = 371 by 372. If an offset changes and the stride does not, the build stops here.
static_assert(Member(last(kGear3), 1) == first(kGear6) && Member(last(kGearLower1), 1) == first(kGearLower2));
}  // namespace gear

// The unnamed algebraic variables by the component they belong to.

// The clutches' direction factors over their slip, their torques, and the capacity commands limited to
// [0, 500] that the capacity lags follow.
namespace clutch1 {
// The string has to repeat the namespace and the name of the constant. In the namespaces below,
// take care when copying a line from a sibling component: a string that keeps the sibling's
// namespace is still a valid role, and the constant would then share the sibling's slot.
constexpr RealReference direction = role("clutch1::direction");
constexpr RealReference torque = role("clutch1::torque");
// Lies at 534, far from the clutch's direction and torque at 182 and 183. By the limits given
// above, a command of 600 is stored here as 500 and a negative one as 0, while the input itself
// keeps its value.
constexpr RealReference capacityCommandLimited = role("clutch1::capacityCommandLimited");
}  // namespace clutch1
namespace clutch2 {
constexpr RealReference direction = role("clutch2::direction");
constexpr RealReference torque = role("clutch2::torque");
constexpr RealReference capacityCommandLimited = role("clutch2::capacityCommandLimited");
}  // namespace clutch2

// The clutch stirring maps: input speed in rpm, six slices over the viscosity, their value at the viscosity,
// and the direction factor over the slip.
namespace Stirring3DCL1 {
// The reduced value lies at 45, together with the other maps' reduced values in 45 to 57, and not
// beside the slices it is computed from. The rest of the component is one run from 58 to 65.
constexpr RealReference reduced = role("Stirring3DCL1::reduced");
constexpr RealReference speedRpm = role("Stirring3DCL1::speedRpm");
// Names the first of six neighbouring slots, 59 to 64; the others have no constant of their own
// and are reached by offset.
constexpr RealReference firstSlice = role("Stirring3DCL1::firstSlice");
constexpr RealReference direction = role("Stirring3DCL1::direction");
}  // namespace Stirring3DCL1
namespace Stirring3DCL2 {
// Slot 46, directly after that of the first clutch. The other variables lie 8 slots after their
// counterparts: 66 for the speed, 67 to 72 for the slices and 73 for the direction.
constexpr RealReference reduced = role("Stirring3DCL2::reduced");
constexpr RealReference speedRpm = role("Stirring3DCL2::speedRpm");
constexpr RealReference firstSlice = role("Stirring3DCL2::firstSlice");
constexpr RealReference direction = role("Stirring3DCL2::direction");
}  // namespace Stirring3DCL2

// The value of each gear subsystem's gear-loss map at the viscosity.
constexpr RealReference kFirstGearLossReduced = role("kFirstGearLossReduced");
// 47 + gear in the order of Gear, so kGearLower5 gives 54. It is constexpr, so it also takes a
// gear number that is known only at run time, unlike the functions in namespace gear. The range is
// not checked: gear 8 would give 55, the reduced value of gear_wLoss10.
constexpr RealReference gearLossReduced(int gear) { return Member(kFirstGearLossReduced, gear); }

// The angular pair on the shaft of inputShaft1.w: loads, the map arguments |radial| and |axial|, the
// load-map value, the total loss (load plus drag), the direction factor and the drag torque; each bearing's
// share of every gear's mesh forces and the directions of the upper and lower gear groups.
namespace bRG_Angular1 {
// The loads are stored axial first, at 74 and 75, but their magnitudes radial first, at 77 and 78.
// A loop over both pairs with one offset would mix up the two arguments of the load map.
constexpr RealReference axialLoad = role("bRG_Angular1::axialLoad");
constexpr RealReference radialLoad = role("bRG_Angular1::radialLoad");
constexpr RealReference speedRpm = role("bRG_Angular1::speedRpm");
constexpr RealReference radialLoadMagnitude = role("bRG_Angular1::radialLoadMagnitude");
constexpr RealReference axialLoadMagnitude = role("bRG_Angular1::axialLoadMagnitude");
constexpr RealReference load = role("bRG_Angular1::load");
constexpr RealReference loss = role("bRG_Angular1::loss");
constexpr RealReference direction = role("bRG_Angular1::direction");
// Lies at 194, at the head of a run of five torques that goes on with bRG_RadialNeedle6,
// bRG_RadialNeedle7, bRG_Taper2 and bRG_Taper3. bRG_Angular2 has no torque role of its own.
constexpr RealReference torque = role("bRG_Angular1::torque");
// The shares of the two angular bearings alternate: this bearing has the even slots 138 to 150,
// the other one the odd slots after them. The step from one gear to the next is therefore 2, and
// the gears come in the order Lower1, Lower2, 3, Lower4, Lower5, 6, 7. There is no share for
// gear_Subsystem8.
constexpr RealReference shareLower1 = role("bRG_Angular1::shareLower1");
constexpr RealReference shareLower2 = role("bRG_Angular1::shareLower2");
constexpr RealReference shareSubsystem3 = role("bRG_Angular1::shareSubsystem3");
constexpr RealReference shareLower4 = role("bRG_Angular1::shareLower4");
constexpr RealReference shareLower5 = role("bRG_Angular1::shareLower5");
constexpr RealReference shareSubsystem6 = role("bRG_Angular1::shareSubsystem6");
constexpr RealReference shareSubsystem7 = role("bRG_Angular1::shareSubsystem7");
// The directions alternate between the bearings like the shares: upper at 152 and 153, lower at
// 154 and 155.
constexpr RealReference upperDirection = role("bRG_Angular1::upperDirection");
constexpr RealReference lowerDirection = role("bRG_Angular1::lowerDirection");
}  // namespace bRG_Angular1
namespace bRG_Angular2 {
// From here to direction the slots are those of bRG_Angular1 plus 8, but the shares and group
// directions further down are those of bRG_Angular1 plus 1. There is no single distance between
// the two bearings.
constexpr RealReference axialLoad = role("bRG_Angular2::axialLoad");
constexpr RealReference radialLoad = role("bRG_Angular2::radialLoad");
constexpr RealReference speedRpm = role("bRG_Angular2::speedRpm");
constexpr RealReference radialLoadMagnitude = role("bRG_Angular2::radialLoadMagnitude");
constexpr RealReference axialLoadMagnitude = role("bRG_Angular2::axialLoadMagnitude");
constexpr RealReference load = role("bRG_Angular2::load");
constexpr RealReference loss = role("bRG_Angular2::loss");
constexpr RealReference direction = role("bRG_Angular2::direction");
constexpr RealReference shareLower1 = role("bRG_Angular2::shareLower1");
constexpr RealReference shareLower2 = role("bRG_Angular2::shareLower2");
constexpr RealReference shareSubsystem3 = role("bRG_Angular2::shareSubsystem3");
constexpr RealReference shareLower4 = role("bRG_Angular2::shareLower4");
constexpr RealReference shareLower5 = role("bRG_Angular2::shareLower5");
constexpr RealReference shareSubsystem6 = role("bRG_Angular2::shareSubsystem6");
constexpr RealReference shareSubsystem7 = role("bRG_Angular2::shareSubsystem7");
constexpr RealReference upperDirection = role("bRG_Angular2::upperDirection");
constexpr RealReference lowerDirection = role("bRG_Angular2::lowerDirection");
}  // namespace bRG_Angular2

// Radial and thrust needles: speed in rpm, drag map, total loss, direction factor, drag torque.
namespace bRG_RadialNeedle6 {
constexpr RealReference speedRpm = role("bRG_RadialNeedle6::speedRpm");
constexpr RealReference drag = role("bRG_RadialNeedle6::drag");
constexpr RealReference loss = role("bRG_RadialNeedle6::loss");
constexpr RealReference direction = role("bRG_RadialNeedle6::direction");
// The torques of this bearing and of bRG_RadialNeedle7 lie apart, at 195 and 196. For the other
// radial and thrust needles the torque directly follows the direction, so the offset from speedRpm
// to torque is not the same for all of them.
constexpr RealReference torque = role("bRG_RadialNeedle6::torque");
}  // namespace bRG_RadialNeedle6
namespace bRG_RadialNeedle7 {
constexpr RealReference speedRpm = role("bRG_RadialNeedle7::speedRpm");
constexpr RealReference drag = role("bRG_RadialNeedle7::drag");
constexpr RealReference loss = role("bRG_RadialNeedle7::loss");
constexpr RealReference direction = role("bRG_RadialNeedle7::direction");
constexpr RealReference torque = role("bRG_RadialNeedle7::torque");
}  // namespace bRG_RadialNeedle7
namespace bRG_RadialNeedle8 {
// This bearing and bRG_RadialNeedle9 are whole blocks of five slots, 98 to 102 and 103 to 107,
// with the torque as the last.
constexpr RealReference speedRpm = role("bRG_RadialNeedle8::speedRpm");
constexpr RealReference drag = role("bRG_RadialNeedle8::drag");
constexpr RealReference loss = role("bRG_RadialNeedle8::loss");
constexpr RealReference direction = role("bRG_RadialNeedle8::direction");
constexpr RealReference torque = role("bRG_RadialNeedle8::torque");
}  // namespace bRG_RadialNeedle8
namespace bRG_RadialNeedle9 {
constexpr RealReference speedRpm = role("bRG_RadialNeedle9::speedRpm");
constexpr RealReference drag = role("bRG_RadialNeedle9::drag");
constexpr RealReference loss = role("bRG_RadialNeedle9::loss");
constexpr RealReference direction = role("bRG_RadialNeedle9::direction");
constexpr RealReference torque = role("bRG_RadialNeedle9::torque");
}  // namespace bRG_RadialNeedle9
namespace bRG_ThrustNeedle2 {
// A block of five like that of bRG_RadialNeedle8: 128 to 132, followed by bRG_ThrustNeedle3 at 133
// to 137.
constexpr RealReference speedRpm = role("bRG_ThrustNeedle2::speedRpm");
constexpr RealReference drag = role("bRG_ThrustNeedle2::drag");
constexpr RealReference loss = role("bRG_ThrustNeedle2::loss");
constexpr RealReference direction = role("bRG_ThrustNeedle2::direction");
constexpr RealReference torque = role("bRG_ThrustNeedle2::torque");
}  // namespace bRG_ThrustNeedle2
namespace bRG_ThrustNeedle3 {
constexpr RealReference speedRpm = role("bRG_ThrustNeedle3::speedRpm");
constexpr RealReference drag = role("bRG_ThrustNeedle3::drag");
constexpr RealReference loss = role("bRG_ThrustNeedle3::loss");
constexpr RealReference direction = role("bRG_ThrustNeedle3::direction");
constexpr RealReference torque = role("bRG_ThrustNeedle3::torque");
}  // namespace bRG_ThrustNeedle3

// The taper bearings of both output shafts: loss inputs (speed in rpm, |lagged radial|, |lagged axial|),
// load-map value and total loss; radial and axial loads; each bearing's share of the gears' mesh forces,
// the direction of the gear group and that of the share of the shaft's gear with losses.
namespace bRG_Taper1 {
// The loss inputs of the four taper bearings form blocks of five slots from 108, 113, 118 and 123.
// This is the one part of the tapers with a common stride; their loads, shares and directions are
// ordered differently.
constexpr RealReference speedRpm = role("bRG_Taper1::speedRpm");
// Belongs to the lagged load, so while the load is changing it can differ from the magnitude of
// radialLoad below.
constexpr RealReference radialLoadMagnitude = role("bRG_Taper1::radialLoadMagnitude");
constexpr RealReference axialLoadMagnitude = role("bRG_Taper1::axialLoadMagnitude");
constexpr RealReference load = role("bRG_Taper1::load");
constexpr RealReference loss = role("bRG_Taper1::loss");
// The shares alternate with those of bRG_Taper2, this bearing on the even slots 156 to 162. They
// cover the gears 3, 6 and 7 and gear_wLoss9; gear_Subsystem8 has no share here either.
constexpr RealReference shareSubsystem3 = role("bRG_Taper1::shareSubsystem3");
constexpr RealReference shareSubsystem6 = role("bRG_Taper1::shareSubsystem6");
constexpr RealReference shareSubsystem7 = role("bRG_Taper1::shareSubsystem7");
constexpr RealReference shareLoss9 = role("bRG_Taper1::shareLoss9");
constexpr RealReference groupDirection = role("bRG_Taper1::groupDirection");
constexpr RealReference loss9Direction = role("bRG_Taper1::loss9Direction");
// The loads of the upper pair lie at 186 to 189, both radial loads first and then both axial ones,
// so the axial load is two slots after the radial load of the same bearing.
constexpr RealReference radialLoad = role("bRG_Taper1::radialLoad");
constexpr RealReference axialLoad = role("bRG_Taper1::axialLoad");
}  // namespace bRG_Taper1
namespace bRG_Taper2 {
constexpr RealReference speedRpm = role("bRG_Taper2::speedRpm");
constexpr RealReference radialLoadMagnitude = role("bRG_Taper2::radialLoadMagnitude");
constexpr RealReference axialLoadMagnitude = role("bRG_Taper2::axialLoadMagnitude");
constexpr RealReference load = role("bRG_Taper2::load");
constexpr RealReference loss = role("bRG_Taper2::loss");
constexpr RealReference shareSubsystem3 = role("bRG_Taper2::shareSubsystem3");
constexpr RealReference shareSubsystem6 = role("bRG_Taper2::shareSubsystem6");
constexpr RealReference shareSubsystem7 = role("bRG_Taper2::shareSubsystem7");
constexpr RealReference shareLoss9 = role("bRG_Taper2::shareLoss9");
constexpr RealReference groupDirection = role("bRG_Taper2::groupDirection");
constexpr RealReference loss9Direction = role("bRG_Taper2::loss9Direction");
constexpr RealReference radialLoad = role("bRG_Taper2::radialLoad");
constexpr RealReference axialLoad = role("bRG_Taper2::axialLoad");
// Lies at 197 in the run of torques that starts with bRG_Angular1. Of the four tapers, just this
// one and bRG_Taper3 have a torque role.
constexpr RealReference torque = role("bRG_Taper2::torque");
}  // namespace bRG_Taper2
namespace bRG_Taper3 {
constexpr RealReference speedRpm = role("bRG_Taper3::speedRpm");
constexpr RealReference radialLoadMagnitude = role("bRG_Taper3::radialLoadMagnitude");
constexpr RealReference axialLoadMagnitude = role("bRG_Taper3::axialLoadMagnitude");
constexpr RealReference load = role("bRG_Taper3::load");
constexpr RealReference loss = role("bRG_Taper3::loss");
// In the lower pair the share of the gear with losses comes first, at 168, and the gear subsystems
// follow. In the upper pair shareLoss9 comes last. Code written for one pair does not carry over
// to the other by adding a distance.
constexpr RealReference shareLoss10 = role("bRG_Taper3::shareLoss10");
constexpr RealReference shareLower1 = role("bRG_Taper3::shareLower1");
constexpr RealReference shareLower2 = role("bRG_Taper3::shareLower2");
constexpr RealReference shareLower4 = role("bRG_Taper3::shareLower4");
constexpr RealReference shareLower5 = role("bRG_Taper3::shareLower5");
constexpr RealReference groupDirection = role("bRG_Taper3::groupDirection");
constexpr RealReference loss10Direction = role("bRG_Taper3::loss10Direction");
// The loads of the lower pair lie at 190 to 193 and are stored axial first, with bRG_Taper4 before
// bRG_Taper3: 190 and 191 belong to bRG_Taper4, 192 and 193 to this bearing. That is a different
// order from the upper pair's 186 to 189.
constexpr RealReference axialLoad = role("bRG_Taper3::axialLoad");
constexpr RealReference radialLoad = role("bRG_Taper3::radialLoad");
constexpr RealReference torque = role("bRG_Taper3::torque");
}  // namespace bRG_Taper3
namespace bRG_Taper4 {
constexpr RealReference speedRpm = role("bRG_Taper4::speedRpm");
constexpr RealReference radialLoadMagnitude = role("bRG_Taper4::radialLoadMagnitude");
constexpr RealReference axialLoadMagnitude = role("bRG_Taper4::axialLoadMagnitude");
constexpr RealReference load = role("bRG_Taper4::load");
constexpr RealReference loss = role("bRG_Taper4::loss");
// One slot after the same share of bRG_Taper3, and so on through the shares and both directions,
// which take the odd slots 169 to 181.
constexpr RealReference shareLoss10 = role("bRG_Taper4::shareLoss10");
constexpr RealReference shareLower1 = role("bRG_Taper4::shareLower1");
constexpr RealReference shareLower2 = role("bRG_Taper4::shareLower2");
constexpr RealReference shareLower4 = role("bRG_Taper4::shareLower4");
constexpr RealReference shareLower5 = role("bRG_Taper4::shareLower5");
constexpr RealReference groupDirection = role("bRG_Taper4::groupDirection");
constexpr RealReference loss10Direction = role("bRG_Taper4::loss10Direction");
constexpr RealReference axialLoad = role("bRG_Taper4::axialLoad");
constexpr RealReference radialLoad = role("bRG_Taper4::radialLoad");
}  // namespace bRG_Taper4

// The gears with losses of the output shafts (gear_wLoss10 on the lower, gear_wLoss9 on the upper, and
// gear_wLoss11 on the input side), each a block: mesh torque, its magnitude, six slices of the loss map,
// the shaft speed in rpm and its limited value, the direction factor, the limited loss and the loss torque;
// gear_wLoss10 and gear_wLoss9 go on to their tangential, radial and axial mesh forces. The maps' values at
// the viscosity (reduced) lie apart.
namespace gear_wLoss10 {
// Lies at 55, while the block itself runs from 486 to 501. The reduced values of gear_wLoss11 and
// gear_wLoss9 follow at 56 and 57.
constexpr RealReference reduced = role("gear_wLoss10::reduced");
constexpr RealReference meshTorque = role("gear_wLoss10::meshTorque");
constexpr RealReference torqueMagnitude = role("gear_wLoss10::torqueMagnitude");
// The slices fill 488 to 493, and shaftRpm follows at 494.
constexpr RealReference firstSlice = role("gear_wLoss10::firstSlice");
constexpr RealReference shaftRpm = role("gear_wLoss10::shaftRpm");
constexpr RealReference limitedSpeed = role("gear_wLoss10::limitedSpeed");
constexpr RealReference direction = role("gear_wLoss10::direction");
constexpr RealReference limitedLoss = role("gear_wLoss10::limitedLoss");
constexpr RealReference lossTorque = role("gear_wLoss10::lossTorque");
// The forces are stored tangential, radial, axial, directly after the loss torque. The gear
// subsystems' blocks store the radial force before the tangential one and keep the axial force at
// a distance, so the two layouts cannot share offsets.
constexpr RealReference tangentialForce = role("gear_wLoss10::tangentialForce");
constexpr RealReference radialForce = role("gear_wLoss10::radialForce");
constexpr RealReference axialForce = role("gear_wLoss10::axialForce");
}  // namespace gear_wLoss10
namespace gear_wLoss11 {
// This gear's block, 502 to 514, ends with the loss torque; it has no slots for mesh forces. Up to
// that point the offsets from meshTorque are the same as in gear_wLoss10 and gear_wLoss9.
constexpr RealReference reduced = role("gear_wLoss11::reduced");
constexpr RealReference meshTorque = role("gear_wLoss11::meshTorque");
constexpr RealReference torqueMagnitude = role("gear_wLoss11::torqueMagnitude");
constexpr RealReference firstSlice = role("gear_wLoss11::firstSlice");
constexpr RealReference shaftRpm = role("gear_wLoss11::shaftRpm");
constexpr RealReference limitedSpeed = role("gear_wLoss11::limitedSpeed");
constexpr RealReference direction = role("gear_wLoss11::direction");
constexpr RealReference limitedLoss = role("gear_wLoss11::limitedLoss");
constexpr RealReference lossTorque = role("gear_wLoss11::lossTorque");
}  // namespace gear_wLoss11
namespace gear_wLoss9 {
// The block runs from 515 to 530 and has the same sixteen offsets as that of gear_wLoss10: the
// loss torque at 515 + 12 = 527, the tangential force at 528.
constexpr RealReference reduced = role("gear_wLoss9::reduced");
constexpr RealReference meshTorque = role("gear_wLoss9::meshTorque");
constexpr RealReference torqueMagnitude = role("gear_wLoss9::torqueMagnitude");
constexpr RealReference firstSlice = role("gear_wLoss9::firstSlice");
constexpr RealReference shaftRpm = role("gear_wLoss9::shaftRpm");
constexpr RealReference limitedSpeed = role("gear_wLoss9::limitedSpeed");
constexpr RealReference direction = role("gear_wLoss9::direction");
constexpr RealReference limitedLoss = role("gear_wLoss9::limitedLoss");
constexpr RealReference lossTorque = role("gear_wLoss9::lossTorque");
constexpr RealReference tangentialForce = role("gear_wLoss9::tangentialForce");
constexpr RealReference radialForce = role("gear_wLoss9::radialForce");
constexpr RealReference axialForce = role("gear_wLoss9::axialForce");
}  // namespace gear_wLoss9

// Torque sums of the input shafts: inputShaft1's, and inputShaft2's on its clutch side and its gear side.
constexpr RealReference inputShaft1TorqueSum = role("inputShaft1TorqueSum");
// The sum at inputShaft2 is kept in two parts, 532 and 533, while inputShaft1 has one slot. Code
// that treats both shafts alike has to use both parts for the second one.
constexpr RealReference inputShaft2ClutchSideTorque = role("inputShaft2ClutchSideTorque");
constexpr RealReference inputShaft2GearSideTorque = role("inputShaft2GearSideTorque");

}  // namespace var

// The table-id reals of the table blocks, by the full name of their block; the six slices of a
// three-dimensional map follow their first at stride 1.
namespace table_id {

// The value reference of a table block's table id, by its block's name inside the plant (the full name
// without the leading "Main.TransMission.dct_ds.ruv_esk." and the trailing ".tableID"); any other name stops
// the build.
constexpr std::string_view kTableIdPrefix = "Main.TransMission.dct_ds.ruv_esk.";
// The prefix ends with a dot and the suffix begins with one, so the name between them carries no
// dot at either end. Names passed to tableIdOf must therefore not start or end with a dot.
constexpr std::string_view kTableIdSuffix = ".tableID";

// Entry k is the hash of the full name of kTableBlocks[k], computed once for all the lookups
// below. Its size follows that of kTableBlocks.
inline constexpr auto kTableIdNameHashes = [] {
    std::array<std::uint64_t, kTableBlocks.size()> hashes{};
    for (std::size_t k = 0; k < hashes.size(); ++k) hashes[k] = nameHash(kTableBlocks[k].name);
    return hashes;
}();

// Being consteval, the lookup happens while compiling, and a name without a table block stops the
// build. The value reference comes from the block found, so the constants below follow when blocks
// are moved or renumbered in kTableBlocks.
consteval RealReference tableIdOf(std::string_view block) {
    // Hashes the full name without building a joined string: the innermost call takes the prefix,
    // its state goes into the hash of the block, and that one into the hash of the suffix. The
    // nesting has to keep this order, since the hash depends on the order of the bytes.
    const std::uint64_t h = nameHash(kTableIdSuffix, nameHash(block, nameHash(kTableIdPrefix)));
    for (std::size_t k = 0; k < kTableIdNameHashes.size(); ++k) {
        const std::string_view name = kTableBlocks[k].name;
        // Equal hashes alone are not trusted: the prefix, the suffix and the part between them are
        // compared as well. For clutch1.combiTable1Ds1 the full name has 33 + 22 + 8 = 63
        // characters, and substr(33, 63 - 33 - 8) yields the 22 in the middle.
        if (kTableIdNameHashes[k] == h && name.starts_with(kTableIdPrefix) && name.ends_with(kTableIdSuffix) &&
            name.substr(kTableIdPrefix.size(), name.size() - kTableIdPrefix.size() - kTableIdSuffix.size()) == block)
            return kTableBlocks[k].tableId();
    }
    // Reached when no table block has the name. The names are case sensitive, and the slices of a
    // three-dimensional map need their index in brackets.
    throw "not a table block";
}

// Each constant is found by its name on its own, so the order of these lines has no effect on the
// value references, and neighbours in this list need not be neighbours in the vector. Distances
// should be taken just within the six slices of one map.
constexpr RealReference clutch1CombiTable1Ds1 = tableIdOf("clutch1.combiTable1Ds1");
constexpr RealReference clutch2CombiTable1Ds1 = tableIdOf("clutch2.combiTable1Ds1");
constexpr RealReference Stirring3DCL1CombiTable1Ds2 = tableIdOf("Stirring3DCL1.combiTable1Ds2");
constexpr RealReference Stirring3DCL2CombiTable1Ds2 = tableIdOf("Stirring3DCL2.combiTable1Ds2");
constexpr RealReference bRG_Angular1CombiTable1Ds2 = tableIdOf("bRG_Angular1.combiTable1Ds2");
constexpr RealReference bRG_Angular1CombiTable2D1 = tableIdOf("bRG_Angular1.combiTable2D1");
constexpr RealReference bRG_Angular1CombiTable2D2 = tableIdOf("bRG_Angular1.combiTable2D2");
constexpr RealReference bRG_Angular2CombiTable1Ds2 = tableIdOf("bRG_Angular2.combiTable1Ds2");
constexpr RealReference bRG_Angular2CombiTable2D1 = tableIdOf("bRG_Angular2.combiTable2D1");
constexpr RealReference bRG_Angular2CombiTable2D2 = tableIdOf("bRG_Angular2.combiTable2D2");
constexpr RealReference bRG_Taper1CombiTable1Ds2 = tableIdOf("bRG_Taper1.combiTable1Ds2");
constexpr RealReference bRG_Taper1CombiTable2D1 = tableIdOf("bRG_Taper1.combiTable2D1");
constexpr RealReference bRG_Taper1CombiTable2D2 = tableIdOf("bRG_Taper1.combiTable2D2");
constexpr RealReference bRG_Taper2CombiTable1Ds2 = tableIdOf("bRG_Taper2.combiTable1Ds2");
constexpr RealReference bRG_Taper2CombiTable2D1 = tableIdOf("bRG_Taper2.combiTable2D1");
constexpr RealReference bRG_Taper2CombiTable2D2 = tableIdOf("bRG_Taper2.combiTable2D2");
constexpr RealReference bRG_Taper3CombiTable1Ds2 = tableIdOf("bRG_Taper3.combiTable1Ds2");
constexpr RealReference bRG_Taper3CombiTable2D1 = tableIdOf("bRG_Taper3.combiTable2D1");
constexpr RealReference bRG_Taper3CombiTable2D2 = tableIdOf("bRG_Taper3.combiTable2D2");
constexpr RealReference bRG_Taper4CombiTable1Ds2 = tableIdOf("bRG_Taper4.combiTable1Ds2");
constexpr RealReference bRG_Taper4CombiTable2D1 = tableIdOf("bRG_Taper4.combiTable2D1");
constexpr RealReference bRG_Taper4CombiTable2D2 = tableIdOf("bRG_Taper4.combiTable2D2");
// bRG_Taper5 and bRG_Taper6 have table ids but no roles among the algebraic variables above. The
// same is true of the oil seals, the seal rings, stirringDF, stirringIP1, bRG_RadialNeedle1 and
// bRG_ThrustNeedle1.
constexpr RealReference bRG_Taper5CombiTable1Ds2 = tableIdOf("bRG_Taper5.combiTable1Ds2");
constexpr RealReference bRG_Taper5CombiTable2D1 = tableIdOf("bRG_Taper5.combiTable2D1");
constexpr RealReference bRG_Taper5CombiTable2D2 = tableIdOf("bRG_Taper5.combiTable2D2");
constexpr RealReference bRG_Taper6CombiTable1Ds2 = tableIdOf("bRG_Taper6.combiTable1Ds2");
constexpr RealReference bRG_Taper6CombiTable2D1 = tableIdOf("bRG_Taper6.combiTable2D1");
constexpr RealReference bRG_Taper6CombiTable2D2 = tableIdOf("bRG_Taper6.combiTable2D2");
constexpr RealReference gear_wLoss10CombiTable1D_Ka = tableIdOf("gear_wLoss10.combiTable1D_Ka");
constexpr RealReference gear_wLoss10CombiTable1D_Kr = tableIdOf("gear_wLoss10.combiTable1D_Kr");
constexpr RealReference gear_wLoss10CombiTable1D_Kt = tableIdOf("gear_wLoss10.combiTable1D_Kt");
// gear_wLoss11 has the same three tables as the other gears with losses, although its algebraic
// block has no slots for mesh forces.
constexpr RealReference gear_wLoss11CombiTable1D_Ka = tableIdOf("gear_wLoss11.combiTable1D_Ka");
constexpr RealReference gear_wLoss11CombiTable1D_Kr = tableIdOf("gear_wLoss11.combiTable1D_Kr");
constexpr RealReference gear_wLoss11CombiTable1D_Kt = tableIdOf("gear_wLoss11.combiTable1D_Kt");
constexpr RealReference gear_wLoss9CombiTable1D_Ka = tableIdOf("gear_wLoss9.combiTable1D_Ka");
constexpr RealReference gear_wLoss9CombiTable1D_Kr = tableIdOf("gear_wLoss9.combiTable1D_Kr");
constexpr RealReference gear_wLoss9CombiTable1D_Kt = tableIdOf("gear_wLoss9.combiTable1D_Kt");
constexpr RealReference oilSeal1CombiTable1Ds1 = tableIdOf("oilSeal1.combiTable1Ds1");
constexpr RealReference oilSeal1CombiTable1Ds2 = tableIdOf("oilSeal1.combiTable1Ds2");
constexpr RealReference oilSeal2CombiTable1Ds1 = tableIdOf("oilSeal2.combiTable1Ds1");
constexpr RealReference oilSeal2CombiTable1Ds2 = tableIdOf("oilSeal2.combiTable1Ds2");
constexpr RealReference oilSeal3CombiTable1Ds1 = tableIdOf("oilSeal3.combiTable1Ds1");
constexpr RealReference oilSeal3CombiTable1Ds2 = tableIdOf("oilSeal3.combiTable1Ds2");
constexpr RealReference sealRing1CombiTable1Ds2 = tableIdOf("sealRing1.combiTable1Ds2");
constexpr RealReference sealRing1CombiTable2D1 = tableIdOf("sealRing1.combiTable2D1");
constexpr RealReference sealRing2CombiTable1Ds2 = tableIdOf("sealRing2.combiTable1Ds2");
constexpr RealReference sealRing2CombiTable2D1 = tableIdOf("sealRing2.combiTable2D1");
constexpr RealReference stirringDFCombiTable1Ds2 = tableIdOf("stirringDF.combiTable1Ds2");
constexpr RealReference stirringDFCombiTable2D1 = tableIdOf("stirringDF.combiTable2D1");
constexpr RealReference stirringIP1CombiTable1Ds2 = tableIdOf("stirringIP1.combiTable1Ds2");
constexpr RealReference stirringIP1CombiTable2D1 = tableIdOf("stirringIP1.combiTable2D1");
constexpr RealReference bRG_RadialNeedle1CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle1.combiTable1Ds2");
constexpr RealReference bRG_RadialNeedle1CombiTable2D1 = tableIdOf("bRG_RadialNeedle1.combiTable2D1");
constexpr RealReference bRG_RadialNeedle1CombiTable2D2 = tableIdOf("bRG_RadialNeedle1.combiTable2D2");
constexpr RealReference bRG_RadialNeedle6CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle6.combiTable1Ds2");
constexpr RealReference bRG_RadialNeedle6CombiTable2D1 = tableIdOf("bRG_RadialNeedle6.combiTable2D1");
constexpr RealReference bRG_RadialNeedle6CombiTable2D2 = tableIdOf("bRG_RadialNeedle6.combiTable2D2");
constexpr RealReference bRG_RadialNeedle7CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle7.combiTable1Ds2");
constexpr RealReference bRG_RadialNeedle7CombiTable2D1 = tableIdOf("bRG_RadialNeedle7.combiTable2D1");
constexpr RealReference bRG_RadialNeedle7CombiTable2D2 = tableIdOf("bRG_RadialNeedle7.combiTable2D2");
constexpr RealReference bRG_RadialNeedle8CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle8.combiTable1Ds2");
constexpr RealReference bRG_RadialNeedle8CombiTable2D1 = tableIdOf("bRG_RadialNeedle8.combiTable2D1");
constexpr RealReference bRG_RadialNeedle8CombiTable2D2 = tableIdOf("bRG_RadialNeedle8.combiTable2D2");
constexpr RealReference bRG_RadialNeedle9CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle9.combiTable1Ds2");
constexpr RealReference bRG_RadialNeedle9CombiTable2D1 = tableIdOf("bRG_RadialNeedle9.combiTable2D1");
constexpr RealReference bRG_RadialNeedle9CombiTable2D2 = tableIdOf("bRG_RadialNeedle9.combiTable2D2");
constexpr RealReference bRG_ThrustNeedle1CombiTable1Ds2 = tableIdOf("bRG_ThrustNeedle1.combiTable1Ds2");
constexpr RealReference bRG_ThrustNeedle1CombiTable2D1 = tableIdOf("bRG_ThrustNeedle1.combiTable2D1");
constexpr RealReference bRG_ThrustNeedle1CombiTable2D2 = tableIdOf("bRG_ThrustNeedle1.combiTable2D2");
constexpr RealReference bRG_ThrustNeedle2CombiTable1Ds2 = tableIdOf("bRG_ThrustNeedle2.combiTable1Ds2");
constexpr RealReference bRG_ThrustNeedle2CombiTable2D1 = tableIdOf("bRG_ThrustNeedle2.combiTable2D1");
constexpr RealReference bRG_ThrustNeedle2CombiTable2D2 = tableIdOf("bRG_ThrustNeedle2.combiTable2D2");
constexpr RealReference bRG_ThrustNeedle3CombiTable1Ds2 = tableIdOf("bRG_ThrustNeedle3.combiTable1Ds2");
constexpr RealReference bRG_ThrustNeedle3CombiTable2D1 = tableIdOf("bRG_ThrustNeedle3.combiTable2D1");
constexpr RealReference bRG_ThrustNeedle3CombiTable2D2 = tableIdOf("bRG_ThrustNeedle3.combiTable2D2");
// Names the first slice of a three-dimensional map. The other five have no constants and are
// reached at the offsets 1 to 5, which requires the six slices to have consecutive table ids, in
// the order of the viscosity nodes.
constexpr RealReference Stirring3DCL1CombiTable3D1CombiTable2D1 = tableIdOf("Stirring3DCL1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference Stirring3DCL2CombiTable3D1CombiTable2D1 = tableIdOf("Stirring3DCL2.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem3BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem3.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem3BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem3.bRG_RadialNeedle.combiTable2D2");
constexpr RealReference gear_Subsystem3Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem3.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem3Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem3.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem3Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem3.gear_wLoss.combiTable1D_Kt");
// The table block is called synchronizer in the upper gears but synchronizer1 in the lower ones,
// so a name for one group cannot be turned into one for the other by replacing the gear alone.
constexpr RealReference gear_Subsystem3SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem3.synchronizer.combiTable1Ds1");
constexpr RealReference gear_Subsystem6BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem6.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem6BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem6.bRG_RadialNeedle.combiTable2D2");
constexpr RealReference gear_Subsystem6Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem6.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem6Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem6.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem6Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem6.gear_wLoss.combiTable1D_Kt");
constexpr RealReference gear_Subsystem6SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem6.synchronizer.combiTable1Ds1");
constexpr RealReference gear_Subsystem7BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem7.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem7BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem7.bRG_RadialNeedle.combiTable2D2");
constexpr RealReference gear_Subsystem7Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem7.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem7Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem7.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem7Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem7.gear_wLoss.combiTable1D_Kt");
constexpr RealReference gear_Subsystem7SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem7.synchronizer.combiTable1Ds1");
constexpr RealReference gear_Subsystem8BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem8.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem8BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem8.bRG_RadialNeedle.combiTable2D2");
// gear_Subsystem8 has all three of these tables like the other gears, although gear::axialForce
// refuses it.
constexpr RealReference gear_Subsystem8Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem8.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem8Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem8.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem8Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem8.gear_wLoss.combiTable1D_Kt");
constexpr RealReference gear_Subsystem8SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem8.synchronizer.combiTable1Ds1");
// The stirring tables exist for the four lower gears alone, matching gear::stirringSpeedRpm. This
// is the two-dimensional one of each gear; the one-dimensional one is listed with the gear's other
// tables further down.
constexpr RealReference gear_Subsystem_Lower1Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.stirring2D.combiTable2D1");
constexpr RealReference gear_Subsystem_Lower2Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.stirring2D.combiTable2D1");
constexpr RealReference gear_Subsystem_Lower4Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.stirring2D.combiTable2D1");
constexpr RealReference gear_Subsystem_Lower5Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.stirring2D.combiTable2D1");
// The remaining table of each upper gear's needle bearing, listed apart from its two-dimensional
// tables above.
constexpr RealReference gear_Subsystem3BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem3.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem6BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem6.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem7BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem7.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem8BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem8.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower1BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable2D2");
constexpr RealReference gear_Subsystem_Lower1Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Kt");
constexpr RealReference gear_Subsystem_Lower1Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower1.stirring2D.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower1Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower1.synchronizer1.combiTable1Ds1");
constexpr RealReference gear_Subsystem_Lower2BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable2D2");
constexpr RealReference gear_Subsystem_Lower2Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Kt");
constexpr RealReference gear_Subsystem_Lower2Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower2.stirring2D.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower2Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower2.synchronizer1.combiTable1Ds1");
constexpr RealReference gear_Subsystem_Lower4BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable2D2");
constexpr RealReference gear_Subsystem_Lower4Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Kt");
constexpr RealReference gear_Subsystem_Lower4Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower4.stirring2D.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower4Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower4.synchronizer1.combiTable1Ds1");
constexpr RealReference gear_Subsystem_Lower5BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable2D1");
constexpr RealReference gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable2D2");
constexpr RealReference gear_Subsystem_Lower5Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Ka");
constexpr RealReference gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Kr");
constexpr RealReference gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Kt");
constexpr RealReference gear_Subsystem_Lower5Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower5.stirring2D.combiTable1Ds2");
constexpr RealReference gear_Subsystem_Lower5Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower5.synchronizer1.combiTable1Ds1");
// The first slices of the synchronizer maps, whose six values go to the slots from
// gear::firstSynchronizerSlice on. The inner viscosity nodes of these maps are fixed at
// kDefaultViscosityNodes and do not follow the parameters from kFirstViscosityNode on.
constexpr RealReference gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem3.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem6SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem6.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem7SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem7.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem8.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_wLoss10.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_wLoss11.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_wLoss9.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.synchronizer1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower2Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.synchronizer1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower4Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.synchronizer1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower5Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.synchronizer1.combiTable3D1.combiTable2D1[1]");
// The first slices of the gear subsystems' loss maps. Their six values belong in the slots from
// gear::firstLossSlice on, and the value at the viscosity in gearLossReduced. The block name has
// one level more than for gear_wLoss9 to gear_wLoss11, because here the gear with losses is itself
// a part of the subsystem.
constexpr RealReference gear_Subsystem3Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem3.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem6Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem6.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem7Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem7.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem8Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem8.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower1Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower2Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower4Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr RealReference gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");

}  // namespace table_id

}  // namespace plant
