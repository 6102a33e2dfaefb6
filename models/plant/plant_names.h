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
constexpr std::uint64_t nameHash(std::string_view text, std::uint64_t h = kNameHashStart) {
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The eight gear subsystems, in the order of kGearSubsystems, of their lags and of their load loops.
enum Gear : int {
    kGear3,
    kGear6,
    kGear7,
    kGear8,
    kGearLower1,
    kGearLower2,
    kGearLower4,
    kGearLower5,
};
constexpr int kGearCount = 8;
constexpr bool onLowerShaft(int gear) { return gear >= kGearLower1; }

namespace var {

// The position of an unnamed algebraic variable; anything else stops the build.
consteval int algebraic(int valueReference) {
    if (valueReference < kFirstAlgebraic || valueReference > kLastAlgebraic) throw "not an algebraic variable";
    return valueReference;
}

// The algebraic variables the code names: each its slot, its role name (the qualified name of the constant
// below that takes it) and the number of slots from it that the role spans (a family of six slices, the gear
// subsystems' blocks). In slot order; no two roles share a slot or a name.
struct AlgebraicRole {
    int slot;
    std::string_view name;
    int span;
};
constexpr int kSliceSpan = 6;
constexpr int kGearBlocksUpper = 135;  // gear_Subsystem3, 6 and 7 at stride 34, then gear_Subsystem8's 33
constexpr int kGearBlocksLower = 152;  // the four lower gear subsystems at stride 38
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

inline constexpr auto kAlgebraicRoleHashes = [] {
    std::array<std::uint64_t, std::size(kAlgebraicRoles)> hashes{};
    for (std::size_t k = 0; k < hashes.size(); ++k) hashes[k] = nameHash(kAlgebraicRoles[k].name);
    return hashes;
}();

// The slot of a role in kAlgebraicRoles; any other name stops the build.
consteval int role(std::string_view name) {
    const std::uint64_t h = nameHash(name);
    for (std::size_t k = 0; k < kAlgebraicRoleHashes.size(); ++k)
        if (kAlgebraicRoleHashes[k] == h && kAlgebraicRoles[k].name == name) return algebraic(kAlgebraicRoles[k].slot);
    throw "not a role in kAlgebraicRoles";
}

// States, outputs and inputs under their own names.
constexpr int clutch1Capacity = 1;
constexpr int clutch2Capacity = 2;
constexpr int bearingLoadLag1 = 3;
constexpr int sealRingInputLag = 4;
constexpr int bearingLoadLag2 = 5;
constexpr int bearingLoadLag3 = 6;
constexpr int bearingLoadLag4 = 7;
constexpr int bearingLoadLag5 = 8;
constexpr int bearingLoadLag6 = 9;
constexpr int bearingLoadLag7 = 10;
constexpr int bearingLoadLag8 = 11;
constexpr int gear_wLoss10LossLag = 36;
constexpr int gear_wLoss11LossLag = 37;
constexpr int gear_wLoss9LossLag = 38;
constexpr int inputShaft1Phi = 39;
constexpr int inputShaft1W = 40;
constexpr int inputShaft2Phi = 41;
constexpr int inputShaft2W = 42;
constexpr int engineSidePhi = 43;
constexpr int outputSidePhi = 44;
constexpr int lossPower1 = 536;
constexpr int lossPower2 = 537;
constexpr int outputSideTorque = 538;
constexpr int engineSideTorque = 539;
constexpr int engineSideSpeedOut1 = 540;
constexpr int engineSideSpeedOut2 = 541;
constexpr int outputSideSpeedOut = 542;
constexpr int spareOutput1 = 543;
constexpr int needleBearingSpeed1 = 544;
constexpr int needleBearingSpeed2 = 545;
constexpr int needleBearingSpeed3 = 546;
constexpr int needleBearingSpeed4 = 547;
constexpr int needleBearingSpeed5 = 548;
constexpr int needleBearingSpeed6 = 549;
constexpr int needleBearingSpeed7 = 550;
constexpr int spareOutput2 = 551;
constexpr int needleBearingSpeed8 = 552;
constexpr int preloadInput = 555;
constexpr int gear_Subsystem8SynchronizerInput = 556;
constexpr int gear_Subsystem_Lower1SynchronizerInput = 557;
constexpr int gear_Subsystem_Lower2SynchronizerInput = 558;
constexpr int gear_Subsystem3SynchronizerInput = 559;
constexpr int gear_Subsystem_Lower4SynchronizerInput = 560;
constexpr int gear_Subsystem_Lower5SynchronizerInput = 561;
constexpr int gear_Subsystem6SynchronizerInput = 562;
constexpr int gear_Subsystem7SynchronizerInput = 563;
constexpr int sealRingInput = 565;
constexpr int clutch2CapacityCommand = 566;
constexpr int clutch1CapacityCommand = 567;

// The three lags of each gear subsystem, by the subsystem's place in kGearSubsystems.
constexpr int kFirstGearLag = 12;
constexpr int kGearLagStride = 3;
constexpr int gearMeshLossLag(int gear) { return kFirstGearLag + kGearLagStride * gear; }
constexpr int gearSynchronizerTorqueLag(int gear) { return gearMeshLossLag(gear) + 1; }
constexpr int gearSynchronizerInputLag(int gear) { return gearMeshLossLag(gear) + 2; }

// The input shaft each gear subsystem runs on, by its speed state, and its synchronizer's input.
inline constexpr int kGearShaft[kGearCount] = {inputShaft2W, inputShaft1W, inputShaft2W, inputShaft1W,
                                               inputShaft2W, inputShaft1W, inputShaft1W, inputShaft2W};
inline constexpr int kGearSynchronizerInput[kGearCount] = {
    gear_Subsystem3SynchronizerInput,       gear_Subsystem6SynchronizerInput,
    gear_Subsystem7SynchronizerInput,       gear_Subsystem8SynchronizerInput,
    gear_Subsystem_Lower1SynchronizerInput, gear_Subsystem_Lower2SynchronizerInput,
    gear_Subsystem_Lower4SynchronizerInput, gear_Subsystem_Lower5SynchronizerInput};

// Each gear subsystem's algebraic variables form one block: the four upper gears at stride 34 from
// gear_Subsystem3's, the four lower ones at stride 38 from gear_Subsystem_Lower1's. A block holds its load
// loop, its gear-loss map, its axial mesh force (not gear_Subsystem8), the stirring of a lower gear and the
// synchronizer, in this order.
namespace gear {
constexpr int kFirstUpper = role("gear::kFirstUpper");
constexpr int kUpperStride = 34;
constexpr int kFirstLower = role("gear::kFirstLower");
constexpr int kLowerStride = 38;
consteval int first(int gear) {
    return onLowerShaft(gear) ? kFirstLower + kLowerStride * (gear - kGearLower1) : kFirstUpper + kUpperStride * gear;
}
// Load loop and mesh.
consteval int needleSpeed(int g) { return first(g); }  // relative speed of the idler's needle bearing
consteval int radialForce(int g) { return first(g) + 1; }
consteval int tangentialForce(int g) { return first(g) + 2; }
consteval int needleSpeedRpm(int g) { return first(g) + 3; }
consteval int tangentialIterate(int g) { return first(g) + 4; }
consteval int radialIterate(int g) { return first(g) + 5; }
consteval int needleLoad(int g) { return first(g) + 6; }
consteval int needleLoss(int g) { return first(g) + 7; }
consteval int needleDirection(int g) { return first(g) + 8; }
consteval int meshTorque(int g) { return first(g) + 9; }
// Gear-loss map over |mesh torque|, shaft speed and viscosity.
consteval int lossTorqueMagnitude(int g) { return first(g) + 10; }
consteval int firstLossSlice(int g) { return first(g) + 11; }
consteval int lossShaftRpm(int g) { return first(g) + 17; }
consteval int lossLimitedSpeed(int g) { return first(g) + 18; }
consteval int lossDirection(int g) { return first(g) + 19; }
consteval int limitedLoss(int g) { return first(g) + 20; }
consteval int lossTorque(int g) { return first(g) + 21; }
consteval int axialForce(int g) {
    if (g == kGear8) throw "gear_Subsystem8 has no axial force";
    return first(g) + 22;
}
// Stirring of a lower gear.
consteval int stirringSpeedRpm(int g) {
    if (!onLowerShaft(g)) throw "only the lower gears stir";
    return first(g) + 23;
}
consteval int stirringDrag(int g) { return stirringSpeedRpm(g) + 1; }
consteval int stirringDirection(int g) { return stirringSpeedRpm(g) + 2; }
consteval int stirringTorque(int g) { return stirringSpeedRpm(g) + 3; }
// Synchronizer.
consteval int synchronizerSpeedRpm(int g) {
    if (onLowerShaft(g)) return first(g) + 27;
    return first(g) + (g == kGear8 ? 22 : 23);
}
consteval int firstSynchronizerSlice(int g) { return synchronizerSpeedRpm(g) + 1; }
consteval int synchronizerDrag(int g) { return synchronizerSpeedRpm(g) + 7; }
consteval int synchronizerDirection(int g) { return synchronizerSpeedRpm(g) + 8; }
consteval int synchronizerTorque(int g) { return synchronizerSpeedRpm(g) + 9; }
consteval int synchronizerSpeedDifference(int g) { return synchronizerSpeedRpm(g) + 10; }
consteval int last(int g) { return synchronizerSpeedDifference(g); }
static_assert(last(kGear8) + 1 == kFirstLower && last(kGearLower5) <= kLastAlgebraic);
static_assert(last(kGear3) + 1 == first(kGear6) && last(kGearLower1) + 1 == first(kGearLower2));
}  // namespace gear

// The unnamed algebraic variables by the component they belong to.

// The clutches' direction factors over their slip, their torques, and the capacity commands limited to
// [0, 500] that the capacity lags follow.
namespace clutch1 {
constexpr int direction = role("clutch1::direction");
constexpr int torque = role("clutch1::torque");
constexpr int capacityCommandLimited = role("clutch1::capacityCommandLimited");
}  // namespace clutch1
namespace clutch2 {
constexpr int direction = role("clutch2::direction");
constexpr int torque = role("clutch2::torque");
constexpr int capacityCommandLimited = role("clutch2::capacityCommandLimited");
}  // namespace clutch2

// The clutch stirring maps: input speed in rpm, six slices over the viscosity, their value at the viscosity,
// and the direction factor over the slip.
namespace Stirring3DCL1 {
constexpr int reduced = role("Stirring3DCL1::reduced");
constexpr int speedRpm = role("Stirring3DCL1::speedRpm");
constexpr int firstSlice = role("Stirring3DCL1::firstSlice");
constexpr int direction = role("Stirring3DCL1::direction");
}  // namespace Stirring3DCL1
namespace Stirring3DCL2 {
constexpr int reduced = role("Stirring3DCL2::reduced");
constexpr int speedRpm = role("Stirring3DCL2::speedRpm");
constexpr int firstSlice = role("Stirring3DCL2::firstSlice");
constexpr int direction = role("Stirring3DCL2::direction");
}  // namespace Stirring3DCL2

// The value of each gear subsystem's gear-loss map at the viscosity.
constexpr int kFirstGearLossReduced = role("kFirstGearLossReduced");
constexpr int gearLossReduced(int gear) { return kFirstGearLossReduced + gear; }

// The angular pair on the shaft of inputShaft1.w: loads, the map arguments |radial| and |axial|, the
// load-map value, the total loss (load plus drag), the direction factor and the drag torque; each bearing's
// share of every gear's mesh forces and the directions of the upper and lower gear groups.
namespace bRG_Angular1 {
constexpr int axialLoad = role("bRG_Angular1::axialLoad");
constexpr int radialLoad = role("bRG_Angular1::radialLoad");
constexpr int speedRpm = role("bRG_Angular1::speedRpm");
constexpr int radialLoadMagnitude = role("bRG_Angular1::radialLoadMagnitude");
constexpr int axialLoadMagnitude = role("bRG_Angular1::axialLoadMagnitude");
constexpr int load = role("bRG_Angular1::load");
constexpr int loss = role("bRG_Angular1::loss");
constexpr int direction = role("bRG_Angular1::direction");
constexpr int torque = role("bRG_Angular1::torque");
constexpr int shareLower1 = role("bRG_Angular1::shareLower1");
constexpr int shareLower2 = role("bRG_Angular1::shareLower2");
constexpr int shareSubsystem3 = role("bRG_Angular1::shareSubsystem3");
constexpr int shareLower4 = role("bRG_Angular1::shareLower4");
constexpr int shareLower5 = role("bRG_Angular1::shareLower5");
constexpr int shareSubsystem6 = role("bRG_Angular1::shareSubsystem6");
constexpr int shareSubsystem7 = role("bRG_Angular1::shareSubsystem7");
constexpr int upperDirection = role("bRG_Angular1::upperDirection");
constexpr int lowerDirection = role("bRG_Angular1::lowerDirection");
}  // namespace bRG_Angular1
namespace bRG_Angular2 {
constexpr int axialLoad = role("bRG_Angular2::axialLoad");
constexpr int radialLoad = role("bRG_Angular2::radialLoad");
constexpr int speedRpm = role("bRG_Angular2::speedRpm");
constexpr int radialLoadMagnitude = role("bRG_Angular2::radialLoadMagnitude");
constexpr int axialLoadMagnitude = role("bRG_Angular2::axialLoadMagnitude");
constexpr int load = role("bRG_Angular2::load");
constexpr int loss = role("bRG_Angular2::loss");
constexpr int direction = role("bRG_Angular2::direction");
constexpr int shareLower1 = role("bRG_Angular2::shareLower1");
constexpr int shareLower2 = role("bRG_Angular2::shareLower2");
constexpr int shareSubsystem3 = role("bRG_Angular2::shareSubsystem3");
constexpr int shareLower4 = role("bRG_Angular2::shareLower4");
constexpr int shareLower5 = role("bRG_Angular2::shareLower5");
constexpr int shareSubsystem6 = role("bRG_Angular2::shareSubsystem6");
constexpr int shareSubsystem7 = role("bRG_Angular2::shareSubsystem7");
constexpr int upperDirection = role("bRG_Angular2::upperDirection");
constexpr int lowerDirection = role("bRG_Angular2::lowerDirection");
}  // namespace bRG_Angular2

// Radial and thrust needles: speed in rpm, drag map, total loss, direction factor, drag torque.
namespace bRG_RadialNeedle6 {
constexpr int speedRpm = role("bRG_RadialNeedle6::speedRpm");
constexpr int drag = role("bRG_RadialNeedle6::drag");
constexpr int loss = role("bRG_RadialNeedle6::loss");
constexpr int direction = role("bRG_RadialNeedle6::direction");
constexpr int torque = role("bRG_RadialNeedle6::torque");
}  // namespace bRG_RadialNeedle6
namespace bRG_RadialNeedle7 {
constexpr int speedRpm = role("bRG_RadialNeedle7::speedRpm");
constexpr int drag = role("bRG_RadialNeedle7::drag");
constexpr int loss = role("bRG_RadialNeedle7::loss");
constexpr int direction = role("bRG_RadialNeedle7::direction");
constexpr int torque = role("bRG_RadialNeedle7::torque");
}  // namespace bRG_RadialNeedle7
namespace bRG_RadialNeedle8 {
constexpr int speedRpm = role("bRG_RadialNeedle8::speedRpm");
constexpr int drag = role("bRG_RadialNeedle8::drag");
constexpr int loss = role("bRG_RadialNeedle8::loss");
constexpr int direction = role("bRG_RadialNeedle8::direction");
constexpr int torque = role("bRG_RadialNeedle8::torque");
}  // namespace bRG_RadialNeedle8
namespace bRG_RadialNeedle9 {
constexpr int speedRpm = role("bRG_RadialNeedle9::speedRpm");
constexpr int drag = role("bRG_RadialNeedle9::drag");
constexpr int loss = role("bRG_RadialNeedle9::loss");
constexpr int direction = role("bRG_RadialNeedle9::direction");
constexpr int torque = role("bRG_RadialNeedle9::torque");
}  // namespace bRG_RadialNeedle9
namespace bRG_ThrustNeedle2 {
constexpr int speedRpm = role("bRG_ThrustNeedle2::speedRpm");
constexpr int drag = role("bRG_ThrustNeedle2::drag");
constexpr int loss = role("bRG_ThrustNeedle2::loss");
constexpr int direction = role("bRG_ThrustNeedle2::direction");
constexpr int torque = role("bRG_ThrustNeedle2::torque");
}  // namespace bRG_ThrustNeedle2
namespace bRG_ThrustNeedle3 {
constexpr int speedRpm = role("bRG_ThrustNeedle3::speedRpm");
constexpr int drag = role("bRG_ThrustNeedle3::drag");
constexpr int loss = role("bRG_ThrustNeedle3::loss");
constexpr int direction = role("bRG_ThrustNeedle3::direction");
constexpr int torque = role("bRG_ThrustNeedle3::torque");
}  // namespace bRG_ThrustNeedle3

// The taper bearings of both output shafts: loss inputs (speed in rpm, |lagged radial|, |lagged axial|),
// load-map value and total loss; radial and axial loads; each bearing's share of the gears' mesh forces,
// the direction of the gear group and that of the share of the shaft's gear with losses.
namespace bRG_Taper1 {
constexpr int speedRpm = role("bRG_Taper1::speedRpm");
constexpr int radialLoadMagnitude = role("bRG_Taper1::radialLoadMagnitude");
constexpr int axialLoadMagnitude = role("bRG_Taper1::axialLoadMagnitude");
constexpr int load = role("bRG_Taper1::load");
constexpr int loss = role("bRG_Taper1::loss");
constexpr int shareSubsystem3 = role("bRG_Taper1::shareSubsystem3");
constexpr int shareSubsystem6 = role("bRG_Taper1::shareSubsystem6");
constexpr int shareSubsystem7 = role("bRG_Taper1::shareSubsystem7");
constexpr int shareLoss9 = role("bRG_Taper1::shareLoss9");
constexpr int groupDirection = role("bRG_Taper1::groupDirection");
constexpr int loss9Direction = role("bRG_Taper1::loss9Direction");
constexpr int radialLoad = role("bRG_Taper1::radialLoad");
constexpr int axialLoad = role("bRG_Taper1::axialLoad");
}  // namespace bRG_Taper1
namespace bRG_Taper2 {
constexpr int speedRpm = role("bRG_Taper2::speedRpm");
constexpr int radialLoadMagnitude = role("bRG_Taper2::radialLoadMagnitude");
constexpr int axialLoadMagnitude = role("bRG_Taper2::axialLoadMagnitude");
constexpr int load = role("bRG_Taper2::load");
constexpr int loss = role("bRG_Taper2::loss");
constexpr int shareSubsystem3 = role("bRG_Taper2::shareSubsystem3");
constexpr int shareSubsystem6 = role("bRG_Taper2::shareSubsystem6");
constexpr int shareSubsystem7 = role("bRG_Taper2::shareSubsystem7");
constexpr int shareLoss9 = role("bRG_Taper2::shareLoss9");
constexpr int groupDirection = role("bRG_Taper2::groupDirection");
constexpr int loss9Direction = role("bRG_Taper2::loss9Direction");
constexpr int radialLoad = role("bRG_Taper2::radialLoad");
constexpr int axialLoad = role("bRG_Taper2::axialLoad");
constexpr int torque = role("bRG_Taper2::torque");
}  // namespace bRG_Taper2
namespace bRG_Taper3 {
constexpr int speedRpm = role("bRG_Taper3::speedRpm");
constexpr int radialLoadMagnitude = role("bRG_Taper3::radialLoadMagnitude");
constexpr int axialLoadMagnitude = role("bRG_Taper3::axialLoadMagnitude");
constexpr int load = role("bRG_Taper3::load");
constexpr int loss = role("bRG_Taper3::loss");
constexpr int shareLoss10 = role("bRG_Taper3::shareLoss10");
constexpr int shareLower1 = role("bRG_Taper3::shareLower1");
constexpr int shareLower2 = role("bRG_Taper3::shareLower2");
constexpr int shareLower4 = role("bRG_Taper3::shareLower4");
constexpr int shareLower5 = role("bRG_Taper3::shareLower5");
constexpr int groupDirection = role("bRG_Taper3::groupDirection");
constexpr int loss10Direction = role("bRG_Taper3::loss10Direction");
constexpr int axialLoad = role("bRG_Taper3::axialLoad");
constexpr int radialLoad = role("bRG_Taper3::radialLoad");
constexpr int torque = role("bRG_Taper3::torque");
}  // namespace bRG_Taper3
namespace bRG_Taper4 {
constexpr int speedRpm = role("bRG_Taper4::speedRpm");
constexpr int radialLoadMagnitude = role("bRG_Taper4::radialLoadMagnitude");
constexpr int axialLoadMagnitude = role("bRG_Taper4::axialLoadMagnitude");
constexpr int load = role("bRG_Taper4::load");
constexpr int loss = role("bRG_Taper4::loss");
constexpr int shareLoss10 = role("bRG_Taper4::shareLoss10");
constexpr int shareLower1 = role("bRG_Taper4::shareLower1");
constexpr int shareLower2 = role("bRG_Taper4::shareLower2");
constexpr int shareLower4 = role("bRG_Taper4::shareLower4");
constexpr int shareLower5 = role("bRG_Taper4::shareLower5");
constexpr int groupDirection = role("bRG_Taper4::groupDirection");
constexpr int loss10Direction = role("bRG_Taper4::loss10Direction");
constexpr int axialLoad = role("bRG_Taper4::axialLoad");
constexpr int radialLoad = role("bRG_Taper4::radialLoad");
}  // namespace bRG_Taper4

// The gears with losses of the output shafts (gear_wLoss10 on the lower, gear_wLoss9 on the upper, and
// gear_wLoss11 on the input side), each a block: mesh torque, its magnitude, six slices of the loss map,
// the shaft speed in rpm and its limited value, the direction factor, the limited loss and the loss torque;
// gear_wLoss10 and gear_wLoss9 go on to their tangential, radial and axial mesh forces. The maps' values at
// the viscosity (reduced) lie apart.
namespace gear_wLoss10 {
constexpr int reduced = role("gear_wLoss10::reduced");
constexpr int meshTorque = role("gear_wLoss10::meshTorque");
constexpr int torqueMagnitude = role("gear_wLoss10::torqueMagnitude");
constexpr int firstSlice = role("gear_wLoss10::firstSlice");
constexpr int shaftRpm = role("gear_wLoss10::shaftRpm");
constexpr int limitedSpeed = role("gear_wLoss10::limitedSpeed");
constexpr int direction = role("gear_wLoss10::direction");
constexpr int limitedLoss = role("gear_wLoss10::limitedLoss");
constexpr int lossTorque = role("gear_wLoss10::lossTorque");
constexpr int tangentialForce = role("gear_wLoss10::tangentialForce");
constexpr int radialForce = role("gear_wLoss10::radialForce");
constexpr int axialForce = role("gear_wLoss10::axialForce");
}  // namespace gear_wLoss10
namespace gear_wLoss11 {
constexpr int reduced = role("gear_wLoss11::reduced");
constexpr int meshTorque = role("gear_wLoss11::meshTorque");
constexpr int torqueMagnitude = role("gear_wLoss11::torqueMagnitude");
constexpr int firstSlice = role("gear_wLoss11::firstSlice");
constexpr int shaftRpm = role("gear_wLoss11::shaftRpm");
constexpr int limitedSpeed = role("gear_wLoss11::limitedSpeed");
constexpr int direction = role("gear_wLoss11::direction");
constexpr int limitedLoss = role("gear_wLoss11::limitedLoss");
constexpr int lossTorque = role("gear_wLoss11::lossTorque");
}  // namespace gear_wLoss11
namespace gear_wLoss9 {
constexpr int reduced = role("gear_wLoss9::reduced");
constexpr int meshTorque = role("gear_wLoss9::meshTorque");
constexpr int torqueMagnitude = role("gear_wLoss9::torqueMagnitude");
constexpr int firstSlice = role("gear_wLoss9::firstSlice");
constexpr int shaftRpm = role("gear_wLoss9::shaftRpm");
constexpr int limitedSpeed = role("gear_wLoss9::limitedSpeed");
constexpr int direction = role("gear_wLoss9::direction");
constexpr int limitedLoss = role("gear_wLoss9::limitedLoss");
constexpr int lossTorque = role("gear_wLoss9::lossTorque");
constexpr int tangentialForce = role("gear_wLoss9::tangentialForce");
constexpr int radialForce = role("gear_wLoss9::radialForce");
constexpr int axialForce = role("gear_wLoss9::axialForce");
}  // namespace gear_wLoss9

// Torque sums of the input shafts: inputShaft1's, and inputShaft2's on its clutch side and its gear side.
constexpr int inputShaft1TorqueSum = role("inputShaft1TorqueSum");
constexpr int inputShaft2ClutchSideTorque = role("inputShaft2ClutchSideTorque");
constexpr int inputShaft2GearSideTorque = role("inputShaft2GearSideTorque");

}  // namespace var

// The table-id reals of the table blocks, by the full name of their block; the six slices of a
// three-dimensional map follow their first at stride 1.
namespace table_id {

// The value reference of a table block's table id, by its block's name inside the plant (the full name
// without the leading "Main.TransMission.dct_ds.ruv_esk." and the trailing ".tableID"); any other name stops
// the build.
constexpr std::string_view kTableIdPrefix = "Main.TransMission.dct_ds.ruv_esk.";
constexpr std::string_view kTableIdSuffix = ".tableID";

inline constexpr auto kTableIdNameHashes = [] {
    std::array<std::uint64_t, kTableBlocks.size()> hashes{};
    for (std::size_t k = 0; k < hashes.size(); ++k) hashes[k] = nameHash(kTableBlocks[k].name);
    return hashes;
}();

consteval int tableIdOf(std::string_view block) {
    const std::uint64_t h = nameHash(kTableIdSuffix, nameHash(block, nameHash(kTableIdPrefix)));
    for (std::size_t k = 0; k < kTableIdNameHashes.size(); ++k) {
        const std::string_view name = kTableBlocks[k].name;
        if (kTableIdNameHashes[k] == h && name.starts_with(kTableIdPrefix) && name.ends_with(kTableIdSuffix) &&
            name.substr(kTableIdPrefix.size(), name.size() - kTableIdPrefix.size() - kTableIdSuffix.size()) == block)
            return kTableBlocks[k].valueReference;
    }
    throw "not a table block";
}

constexpr int clutch1CombiTable1Ds1 = tableIdOf("clutch1.combiTable1Ds1");
constexpr int clutch2CombiTable1Ds1 = tableIdOf("clutch2.combiTable1Ds1");
constexpr int Stirring3DCL1CombiTable1Ds2 = tableIdOf("Stirring3DCL1.combiTable1Ds2");
constexpr int Stirring3DCL2CombiTable1Ds2 = tableIdOf("Stirring3DCL2.combiTable1Ds2");
constexpr int bRG_Angular1CombiTable1Ds2 = tableIdOf("bRG_Angular1.combiTable1Ds2");
constexpr int bRG_Angular1CombiTable2D1 = tableIdOf("bRG_Angular1.combiTable2D1");
constexpr int bRG_Angular1CombiTable2D2 = tableIdOf("bRG_Angular1.combiTable2D2");
constexpr int bRG_Angular2CombiTable1Ds2 = tableIdOf("bRG_Angular2.combiTable1Ds2");
constexpr int bRG_Angular2CombiTable2D1 = tableIdOf("bRG_Angular2.combiTable2D1");
constexpr int bRG_Angular2CombiTable2D2 = tableIdOf("bRG_Angular2.combiTable2D2");
constexpr int bRG_Taper1CombiTable1Ds2 = tableIdOf("bRG_Taper1.combiTable1Ds2");
constexpr int bRG_Taper1CombiTable2D1 = tableIdOf("bRG_Taper1.combiTable2D1");
constexpr int bRG_Taper1CombiTable2D2 = tableIdOf("bRG_Taper1.combiTable2D2");
constexpr int bRG_Taper2CombiTable1Ds2 = tableIdOf("bRG_Taper2.combiTable1Ds2");
constexpr int bRG_Taper2CombiTable2D1 = tableIdOf("bRG_Taper2.combiTable2D1");
constexpr int bRG_Taper2CombiTable2D2 = tableIdOf("bRG_Taper2.combiTable2D2");
constexpr int bRG_Taper3CombiTable1Ds2 = tableIdOf("bRG_Taper3.combiTable1Ds2");
constexpr int bRG_Taper3CombiTable2D1 = tableIdOf("bRG_Taper3.combiTable2D1");
constexpr int bRG_Taper3CombiTable2D2 = tableIdOf("bRG_Taper3.combiTable2D2");
constexpr int bRG_Taper4CombiTable1Ds2 = tableIdOf("bRG_Taper4.combiTable1Ds2");
constexpr int bRG_Taper4CombiTable2D1 = tableIdOf("bRG_Taper4.combiTable2D1");
constexpr int bRG_Taper4CombiTable2D2 = tableIdOf("bRG_Taper4.combiTable2D2");
constexpr int bRG_Taper5CombiTable1Ds2 = tableIdOf("bRG_Taper5.combiTable1Ds2");
constexpr int bRG_Taper5CombiTable2D1 = tableIdOf("bRG_Taper5.combiTable2D1");
constexpr int bRG_Taper5CombiTable2D2 = tableIdOf("bRG_Taper5.combiTable2D2");
constexpr int bRG_Taper6CombiTable1Ds2 = tableIdOf("bRG_Taper6.combiTable1Ds2");
constexpr int bRG_Taper6CombiTable2D1 = tableIdOf("bRG_Taper6.combiTable2D1");
constexpr int bRG_Taper6CombiTable2D2 = tableIdOf("bRG_Taper6.combiTable2D2");
constexpr int gear_wLoss10CombiTable1D_Ka = tableIdOf("gear_wLoss10.combiTable1D_Ka");
constexpr int gear_wLoss10CombiTable1D_Kr = tableIdOf("gear_wLoss10.combiTable1D_Kr");
constexpr int gear_wLoss10CombiTable1D_Kt = tableIdOf("gear_wLoss10.combiTable1D_Kt");
constexpr int gear_wLoss11CombiTable1D_Ka = tableIdOf("gear_wLoss11.combiTable1D_Ka");
constexpr int gear_wLoss11CombiTable1D_Kr = tableIdOf("gear_wLoss11.combiTable1D_Kr");
constexpr int gear_wLoss11CombiTable1D_Kt = tableIdOf("gear_wLoss11.combiTable1D_Kt");
constexpr int gear_wLoss9CombiTable1D_Ka = tableIdOf("gear_wLoss9.combiTable1D_Ka");
constexpr int gear_wLoss9CombiTable1D_Kr = tableIdOf("gear_wLoss9.combiTable1D_Kr");
constexpr int gear_wLoss9CombiTable1D_Kt = tableIdOf("gear_wLoss9.combiTable1D_Kt");
constexpr int oilSeal1CombiTable1Ds1 = tableIdOf("oilSeal1.combiTable1Ds1");
constexpr int oilSeal1CombiTable1Ds2 = tableIdOf("oilSeal1.combiTable1Ds2");
constexpr int oilSeal2CombiTable1Ds1 = tableIdOf("oilSeal2.combiTable1Ds1");
constexpr int oilSeal2CombiTable1Ds2 = tableIdOf("oilSeal2.combiTable1Ds2");
constexpr int oilSeal3CombiTable1Ds1 = tableIdOf("oilSeal3.combiTable1Ds1");
constexpr int oilSeal3CombiTable1Ds2 = tableIdOf("oilSeal3.combiTable1Ds2");
constexpr int sealRing1CombiTable1Ds2 = tableIdOf("sealRing1.combiTable1Ds2");
constexpr int sealRing1CombiTable2D1 = tableIdOf("sealRing1.combiTable2D1");
constexpr int sealRing2CombiTable1Ds2 = tableIdOf("sealRing2.combiTable1Ds2");
constexpr int sealRing2CombiTable2D1 = tableIdOf("sealRing2.combiTable2D1");
constexpr int stirringDFCombiTable1Ds2 = tableIdOf("stirringDF.combiTable1Ds2");
constexpr int stirringDFCombiTable2D1 = tableIdOf("stirringDF.combiTable2D1");
constexpr int stirringIP1CombiTable1Ds2 = tableIdOf("stirringIP1.combiTable1Ds2");
constexpr int stirringIP1CombiTable2D1 = tableIdOf("stirringIP1.combiTable2D1");
constexpr int bRG_RadialNeedle1CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle1.combiTable1Ds2");
constexpr int bRG_RadialNeedle1CombiTable2D1 = tableIdOf("bRG_RadialNeedle1.combiTable2D1");
constexpr int bRG_RadialNeedle1CombiTable2D2 = tableIdOf("bRG_RadialNeedle1.combiTable2D2");
constexpr int bRG_RadialNeedle6CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle6.combiTable1Ds2");
constexpr int bRG_RadialNeedle6CombiTable2D1 = tableIdOf("bRG_RadialNeedle6.combiTable2D1");
constexpr int bRG_RadialNeedle6CombiTable2D2 = tableIdOf("bRG_RadialNeedle6.combiTable2D2");
constexpr int bRG_RadialNeedle7CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle7.combiTable1Ds2");
constexpr int bRG_RadialNeedle7CombiTable2D1 = tableIdOf("bRG_RadialNeedle7.combiTable2D1");
constexpr int bRG_RadialNeedle7CombiTable2D2 = tableIdOf("bRG_RadialNeedle7.combiTable2D2");
constexpr int bRG_RadialNeedle8CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle8.combiTable1Ds2");
constexpr int bRG_RadialNeedle8CombiTable2D1 = tableIdOf("bRG_RadialNeedle8.combiTable2D1");
constexpr int bRG_RadialNeedle8CombiTable2D2 = tableIdOf("bRG_RadialNeedle8.combiTable2D2");
constexpr int bRG_RadialNeedle9CombiTable1Ds2 = tableIdOf("bRG_RadialNeedle9.combiTable1Ds2");
constexpr int bRG_RadialNeedle9CombiTable2D1 = tableIdOf("bRG_RadialNeedle9.combiTable2D1");
constexpr int bRG_RadialNeedle9CombiTable2D2 = tableIdOf("bRG_RadialNeedle9.combiTable2D2");
constexpr int bRG_ThrustNeedle1CombiTable1Ds2 = tableIdOf("bRG_ThrustNeedle1.combiTable1Ds2");
constexpr int bRG_ThrustNeedle1CombiTable2D1 = tableIdOf("bRG_ThrustNeedle1.combiTable2D1");
constexpr int bRG_ThrustNeedle1CombiTable2D2 = tableIdOf("bRG_ThrustNeedle1.combiTable2D2");
constexpr int bRG_ThrustNeedle2CombiTable1Ds2 = tableIdOf("bRG_ThrustNeedle2.combiTable1Ds2");
constexpr int bRG_ThrustNeedle2CombiTable2D1 = tableIdOf("bRG_ThrustNeedle2.combiTable2D1");
constexpr int bRG_ThrustNeedle2CombiTable2D2 = tableIdOf("bRG_ThrustNeedle2.combiTable2D2");
constexpr int bRG_ThrustNeedle3CombiTable1Ds2 = tableIdOf("bRG_ThrustNeedle3.combiTable1Ds2");
constexpr int bRG_ThrustNeedle3CombiTable2D1 = tableIdOf("bRG_ThrustNeedle3.combiTable2D1");
constexpr int bRG_ThrustNeedle3CombiTable2D2 = tableIdOf("bRG_ThrustNeedle3.combiTable2D2");
constexpr int Stirring3DCL1CombiTable3D1CombiTable2D1 = tableIdOf("Stirring3DCL1.combiTable3D1.combiTable2D1[1]");
constexpr int Stirring3DCL2CombiTable3D1CombiTable2D1 = tableIdOf("Stirring3DCL2.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem3BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem3.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem3BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem3.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem3Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem3.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem3Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem3.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem3Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem3.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem3SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem3.synchronizer.combiTable1Ds1");
constexpr int gear_Subsystem6BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem6.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem6BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem6.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem6Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem6.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem6Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem6.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem6Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem6.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem6SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem6.synchronizer.combiTable1Ds1");
constexpr int gear_Subsystem7BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem7.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem7BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem7.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem7Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem7.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem7Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem7.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem7Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem7.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem7SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem7.synchronizer.combiTable1Ds1");
constexpr int gear_Subsystem8BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem8.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem8BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem8.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem8Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem8.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem8Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem8.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem8Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem8.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem8SynchronizerCombiTable1Ds1 = tableIdOf("gear_Subsystem8.synchronizer.combiTable1Ds1");
constexpr int gear_Subsystem_Lower1Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.stirring2D.combiTable2D1");
constexpr int gear_Subsystem_Lower2Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.stirring2D.combiTable2D1");
constexpr int gear_Subsystem_Lower4Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.stirring2D.combiTable2D1");
constexpr int gear_Subsystem_Lower5Stirring2DCombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.stirring2D.combiTable2D1");
constexpr int gear_Subsystem3BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem3.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem6BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem6.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem7BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem7.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem8BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem8.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem_Lower1BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower1.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem_Lower1Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem_Lower1Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower1.stirring2D.combiTable1Ds2");
constexpr int gear_Subsystem_Lower1Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower1.synchronizer1.combiTable1Ds1");
constexpr int gear_Subsystem_Lower2BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower2.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem_Lower2Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem_Lower2Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower2.stirring2D.combiTable1Ds2");
constexpr int gear_Subsystem_Lower2Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower2.synchronizer1.combiTable1Ds1");
constexpr int gear_Subsystem_Lower4BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower4.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem_Lower4Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem_Lower4Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower4.stirring2D.combiTable1Ds2");
constexpr int gear_Subsystem_Lower4Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower4.synchronizer1.combiTable1Ds1");
constexpr int gear_Subsystem_Lower5BRG_RadialNeedleCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable1Ds2");
constexpr int gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable2D1");
constexpr int gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D2 = tableIdOf("gear_Subsystem_Lower5.bRG_RadialNeedle.combiTable2D2");
constexpr int gear_Subsystem_Lower5Gear_wLossCombiTable1D_Ka = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Ka");
constexpr int gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kr = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Kr");
constexpr int gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kt = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.combiTable1D_Kt");
constexpr int gear_Subsystem_Lower5Stirring2DCombiTable1Ds2 = tableIdOf("gear_Subsystem_Lower5.stirring2D.combiTable1Ds2");
constexpr int gear_Subsystem_Lower5Synchronizer1CombiTable1Ds1 = tableIdOf("gear_Subsystem_Lower5.synchronizer1.combiTable1Ds1");
constexpr int gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem3.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem6SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem6.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem7SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem7.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem8.synchronizer.combiTable3D1.combiTable2D1[1]");
constexpr int gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_wLoss10.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_wLoss11.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_wLoss9.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.synchronizer1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower2Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.synchronizer1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower4Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.synchronizer1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower5Synchronizer1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.synchronizer1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem3Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem3.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem6Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem6.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem7Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem7.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem8Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem8.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower1Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower1.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower2Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower2.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower4Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower4.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");
constexpr int gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = tableIdOf("gear_Subsystem_Lower5.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[1]");

}  // namespace table_id

}  // namespace plant
