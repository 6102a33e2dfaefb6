// The plant's variables by name: a value reference for every position the equations, the start values and
// the tests use. Named variables carry the words of their name in the variable table (inputShaft1.w is
// inputShaft1W); the algebraic variables the table leaves unnamed get a role name inside the component
// they belong to. variable_names_check.cpp holds every name against the table.
#pragma once

#include "plant_layout.h"

namespace plant {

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
constexpr int kFirstUpper = algebraic(199);
constexpr int kUpperStride = 34;
constexpr int kFirstLower = algebraic(334);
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
constexpr int direction = algebraic(182);
constexpr int torque = algebraic(183);
constexpr int capacityCommandLimited = algebraic(534);
}  // namespace clutch1
namespace clutch2 {
constexpr int direction = algebraic(184);
constexpr int torque = algebraic(185);
constexpr int capacityCommandLimited = algebraic(535);
}  // namespace clutch2

// The clutch stirring maps: input speed in rpm, six slices over the viscosity, their value at the viscosity,
// and the direction factor over the slip.
namespace Stirring3DCL1 {
constexpr int reduced = algebraic(45);
constexpr int speedRpm = algebraic(58);
constexpr int firstSlice = algebraic(59);
constexpr int direction = algebraic(65);
}  // namespace Stirring3DCL1
namespace Stirring3DCL2 {
constexpr int reduced = algebraic(46);
constexpr int speedRpm = algebraic(66);
constexpr int firstSlice = algebraic(67);
constexpr int direction = algebraic(73);
}  // namespace Stirring3DCL2

// The value of each gear subsystem's gear-loss map at the viscosity.
constexpr int kFirstGearLossReduced = algebraic(47);
constexpr int gearLossReduced(int gear) { return kFirstGearLossReduced + gear; }

// The angular pair on the shaft of inputShaft1.w: loads, the map arguments |radial| and |axial|, the
// load-map value, the total loss (load plus drag), the direction factor and the drag torque; each bearing's
// share of every gear's mesh forces and the directions of the upper and lower gear groups.
namespace bRG_Angular1 {
constexpr int axialLoad = algebraic(74);
constexpr int radialLoad = algebraic(75);
constexpr int speedRpm = algebraic(76);
constexpr int radialLoadMagnitude = algebraic(77);
constexpr int axialLoadMagnitude = algebraic(78);
constexpr int load = algebraic(79);
constexpr int loss = algebraic(80);
constexpr int direction = algebraic(81);
constexpr int torque = algebraic(194);
constexpr int shareLower1 = algebraic(138);
constexpr int shareLower2 = algebraic(140);
constexpr int shareSubsystem3 = algebraic(142);
constexpr int shareLower4 = algebraic(144);
constexpr int shareLower5 = algebraic(146);
constexpr int shareSubsystem6 = algebraic(148);
constexpr int shareSubsystem7 = algebraic(150);
constexpr int upperDirection = algebraic(152);
constexpr int lowerDirection = algebraic(154);
}  // namespace bRG_Angular1
namespace bRG_Angular2 {
constexpr int axialLoad = algebraic(82);
constexpr int radialLoad = algebraic(83);
constexpr int speedRpm = algebraic(84);
constexpr int radialLoadMagnitude = algebraic(85);
constexpr int axialLoadMagnitude = algebraic(86);
constexpr int load = algebraic(87);
constexpr int loss = algebraic(88);
constexpr int direction = algebraic(89);
constexpr int shareLower1 = algebraic(139);
constexpr int shareLower2 = algebraic(141);
constexpr int shareSubsystem3 = algebraic(143);
constexpr int shareLower4 = algebraic(145);
constexpr int shareLower5 = algebraic(147);
constexpr int shareSubsystem6 = algebraic(149);
constexpr int shareSubsystem7 = algebraic(151);
constexpr int upperDirection = algebraic(153);
constexpr int lowerDirection = algebraic(155);
}  // namespace bRG_Angular2

// Radial and thrust needles: speed in rpm, drag map, total loss, direction factor, drag torque.
namespace bRG_RadialNeedle6 {
constexpr int speedRpm = algebraic(90);
constexpr int drag = algebraic(91);
constexpr int loss = algebraic(92);
constexpr int direction = algebraic(93);
constexpr int torque = algebraic(195);
}  // namespace bRG_RadialNeedle6
namespace bRG_RadialNeedle7 {
constexpr int speedRpm = algebraic(94);
constexpr int drag = algebraic(95);
constexpr int loss = algebraic(96);
constexpr int direction = algebraic(97);
constexpr int torque = algebraic(196);
}  // namespace bRG_RadialNeedle7
namespace bRG_RadialNeedle8 {
constexpr int speedRpm = algebraic(98);
constexpr int drag = algebraic(99);
constexpr int loss = algebraic(100);
constexpr int direction = algebraic(101);
constexpr int torque = algebraic(102);
}  // namespace bRG_RadialNeedle8
namespace bRG_RadialNeedle9 {
constexpr int speedRpm = algebraic(103);
constexpr int drag = algebraic(104);
constexpr int loss = algebraic(105);
constexpr int direction = algebraic(106);
constexpr int torque = algebraic(107);
}  // namespace bRG_RadialNeedle9
namespace bRG_ThrustNeedle2 {
constexpr int speedRpm = algebraic(128);
constexpr int drag = algebraic(129);
constexpr int loss = algebraic(130);
constexpr int direction = algebraic(131);
constexpr int torque = algebraic(132);
}  // namespace bRG_ThrustNeedle2
namespace bRG_ThrustNeedle3 {
constexpr int speedRpm = algebraic(133);
constexpr int drag = algebraic(134);
constexpr int loss = algebraic(135);
constexpr int direction = algebraic(136);
constexpr int torque = algebraic(137);
}  // namespace bRG_ThrustNeedle3

// The taper bearings of both output shafts: loss inputs (speed in rpm, |lagged radial|, |lagged axial|),
// load-map value and total loss; radial and axial loads; each bearing's share of the gears' mesh forces,
// the direction of the gear group and that of the share of the shaft's gear with losses.
namespace bRG_Taper1 {
constexpr int speedRpm = algebraic(108);
constexpr int radialLoadMagnitude = algebraic(109);
constexpr int axialLoadMagnitude = algebraic(110);
constexpr int load = algebraic(111);
constexpr int loss = algebraic(112);
constexpr int shareSubsystem3 = algebraic(156);
constexpr int shareSubsystem6 = algebraic(158);
constexpr int shareSubsystem7 = algebraic(160);
constexpr int shareLoss9 = algebraic(162);
constexpr int groupDirection = algebraic(164);
constexpr int loss9Direction = algebraic(166);
constexpr int radialLoad = algebraic(186);
constexpr int axialLoad = algebraic(188);
}  // namespace bRG_Taper1
namespace bRG_Taper2 {
constexpr int speedRpm = algebraic(113);
constexpr int radialLoadMagnitude = algebraic(114);
constexpr int axialLoadMagnitude = algebraic(115);
constexpr int load = algebraic(116);
constexpr int loss = algebraic(117);
constexpr int shareSubsystem3 = algebraic(157);
constexpr int shareSubsystem6 = algebraic(159);
constexpr int shareSubsystem7 = algebraic(161);
constexpr int shareLoss9 = algebraic(163);
constexpr int groupDirection = algebraic(165);
constexpr int loss9Direction = algebraic(167);
constexpr int radialLoad = algebraic(187);
constexpr int axialLoad = algebraic(189);
constexpr int torque = algebraic(197);
}  // namespace bRG_Taper2
namespace bRG_Taper3 {
constexpr int speedRpm = algebraic(118);
constexpr int radialLoadMagnitude = algebraic(119);
constexpr int axialLoadMagnitude = algebraic(120);
constexpr int load = algebraic(121);
constexpr int loss = algebraic(122);
constexpr int shareLoss10 = algebraic(168);
constexpr int shareLower1 = algebraic(170);
constexpr int shareLower2 = algebraic(172);
constexpr int shareLower4 = algebraic(174);
constexpr int shareLower5 = algebraic(176);
constexpr int groupDirection = algebraic(178);
constexpr int loss10Direction = algebraic(180);
constexpr int axialLoad = algebraic(192);
constexpr int radialLoad = algebraic(193);
constexpr int torque = algebraic(198);
}  // namespace bRG_Taper3
namespace bRG_Taper4 {
constexpr int speedRpm = algebraic(123);
constexpr int radialLoadMagnitude = algebraic(124);
constexpr int axialLoadMagnitude = algebraic(125);
constexpr int load = algebraic(126);
constexpr int loss = algebraic(127);
constexpr int shareLoss10 = algebraic(169);
constexpr int shareLower1 = algebraic(171);
constexpr int shareLower2 = algebraic(173);
constexpr int shareLower4 = algebraic(175);
constexpr int shareLower5 = algebraic(177);
constexpr int groupDirection = algebraic(179);
constexpr int loss10Direction = algebraic(181);
constexpr int axialLoad = algebraic(190);
constexpr int radialLoad = algebraic(191);
}  // namespace bRG_Taper4

// The gears with losses of the output shafts (gear_wLoss10 on the lower, gear_wLoss9 on the upper, and
// gear_wLoss11 on the input side), each a block: mesh torque, its magnitude, six slices of the loss map,
// the shaft speed in rpm and its limited value, the direction factor, the limited loss and the loss torque;
// gear_wLoss10 and gear_wLoss9 go on to their tangential, radial and axial mesh forces. The maps' values at
// the viscosity (reduced) lie apart.
namespace gear_wLoss10 {
constexpr int reduced = algebraic(55);
constexpr int meshTorque = algebraic(486);
constexpr int torqueMagnitude = algebraic(487);
constexpr int firstSlice = algebraic(488);
constexpr int shaftRpm = algebraic(494);
constexpr int limitedSpeed = algebraic(495);
constexpr int direction = algebraic(496);
constexpr int limitedLoss = algebraic(497);
constexpr int lossTorque = algebraic(498);
constexpr int tangentialForce = algebraic(499);
constexpr int radialForce = algebraic(500);
constexpr int axialForce = algebraic(501);
}  // namespace gear_wLoss10
namespace gear_wLoss11 {
constexpr int reduced = algebraic(56);
constexpr int meshTorque = algebraic(502);
constexpr int torqueMagnitude = algebraic(503);
constexpr int firstSlice = algebraic(504);
constexpr int shaftRpm = algebraic(510);
constexpr int limitedSpeed = algebraic(511);
constexpr int direction = algebraic(512);
constexpr int limitedLoss = algebraic(513);
constexpr int lossTorque = algebraic(514);
}  // namespace gear_wLoss11
namespace gear_wLoss9 {
constexpr int reduced = algebraic(57);
constexpr int meshTorque = algebraic(515);
constexpr int torqueMagnitude = algebraic(516);
constexpr int firstSlice = algebraic(517);
constexpr int shaftRpm = algebraic(523);
constexpr int limitedSpeed = algebraic(524);
constexpr int direction = algebraic(525);
constexpr int limitedLoss = algebraic(526);
constexpr int lossTorque = algebraic(527);
constexpr int tangentialForce = algebraic(528);
constexpr int radialForce = algebraic(529);
constexpr int axialForce = algebraic(530);
}  // namespace gear_wLoss9

// Torque sums of the input shafts: inputShaft1's, and inputShaft2's on its clutch side and its gear side.
constexpr int inputShaft1TorqueSum = algebraic(531);
constexpr int inputShaft2ClutchSideTorque = algebraic(532);
constexpr int inputShaft2GearSideTorque = algebraic(533);

}  // namespace var

// The table-id reals of the table blocks, by the full name of their block; the six slices of a
// three-dimensional map follow their first at stride 1.
namespace table_id {

constexpr int clutch1CombiTable1Ds1 = 571;
constexpr int clutch2CombiTable1Ds1 = 572;
constexpr int Stirring3DCL1CombiTable1Ds2 = 573;
constexpr int Stirring3DCL2CombiTable1Ds2 = 574;
constexpr int bRG_Angular1CombiTable1Ds2 = 575;
constexpr int bRG_Angular1CombiTable2D1 = 576;
constexpr int bRG_Angular1CombiTable2D2 = 577;
constexpr int bRG_Angular2CombiTable1Ds2 = 578;
constexpr int bRG_Angular2CombiTable2D1 = 579;
constexpr int bRG_Angular2CombiTable2D2 = 580;
constexpr int bRG_Taper1CombiTable1Ds2 = 581;
constexpr int bRG_Taper1CombiTable2D1 = 582;
constexpr int bRG_Taper1CombiTable2D2 = 583;
constexpr int bRG_Taper2CombiTable1Ds2 = 584;
constexpr int bRG_Taper2CombiTable2D1 = 585;
constexpr int bRG_Taper2CombiTable2D2 = 586;
constexpr int bRG_Taper3CombiTable1Ds2 = 587;
constexpr int bRG_Taper3CombiTable2D1 = 588;
constexpr int bRG_Taper3CombiTable2D2 = 589;
constexpr int bRG_Taper4CombiTable1Ds2 = 590;
constexpr int bRG_Taper4CombiTable2D1 = 591;
constexpr int bRG_Taper4CombiTable2D2 = 592;
constexpr int bRG_Taper5CombiTable1Ds2 = 593;
constexpr int bRG_Taper5CombiTable2D1 = 594;
constexpr int bRG_Taper5CombiTable2D2 = 595;
constexpr int bRG_Taper6CombiTable1Ds2 = 596;
constexpr int bRG_Taper6CombiTable2D1 = 597;
constexpr int bRG_Taper6CombiTable2D2 = 598;
constexpr int gear_wLoss10CombiTable1D_Ka = 599;
constexpr int gear_wLoss10CombiTable1D_Kr = 600;
constexpr int gear_wLoss10CombiTable1D_Kt = 601;
constexpr int gear_wLoss11CombiTable1D_Ka = 602;
constexpr int gear_wLoss11CombiTable1D_Kr = 603;
constexpr int gear_wLoss11CombiTable1D_Kt = 604;
constexpr int gear_wLoss9CombiTable1D_Ka = 605;
constexpr int gear_wLoss9CombiTable1D_Kr = 606;
constexpr int gear_wLoss9CombiTable1D_Kt = 607;
constexpr int oilSeal1CombiTable1Ds1 = 608;
constexpr int oilSeal1CombiTable1Ds2 = 609;
constexpr int oilSeal2CombiTable1Ds1 = 610;
constexpr int oilSeal2CombiTable1Ds2 = 611;
constexpr int oilSeal3CombiTable1Ds1 = 612;
constexpr int oilSeal3CombiTable1Ds2 = 613;
constexpr int sealRing1CombiTable1Ds2 = 614;
constexpr int sealRing1CombiTable2D1 = 615;
constexpr int sealRing2CombiTable1Ds2 = 616;
constexpr int sealRing2CombiTable2D1 = 617;
constexpr int stirringDFCombiTable1Ds2 = 618;
constexpr int stirringDFCombiTable2D1 = 619;
constexpr int stirringIP1CombiTable1Ds2 = 620;
constexpr int stirringIP1CombiTable2D1 = 621;
constexpr int bRG_RadialNeedle1CombiTable1Ds2 = 622;
constexpr int bRG_RadialNeedle1CombiTable2D1 = 623;
constexpr int bRG_RadialNeedle1CombiTable2D2 = 624;
constexpr int bRG_RadialNeedle6CombiTable1Ds2 = 625;
constexpr int bRG_RadialNeedle6CombiTable2D1 = 626;
constexpr int bRG_RadialNeedle6CombiTable2D2 = 627;
constexpr int bRG_RadialNeedle7CombiTable1Ds2 = 628;
constexpr int bRG_RadialNeedle7CombiTable2D1 = 629;
constexpr int bRG_RadialNeedle7CombiTable2D2 = 630;
constexpr int bRG_RadialNeedle8CombiTable1Ds2 = 631;
constexpr int bRG_RadialNeedle8CombiTable2D1 = 632;
constexpr int bRG_RadialNeedle8CombiTable2D2 = 633;
constexpr int bRG_RadialNeedle9CombiTable1Ds2 = 634;
constexpr int bRG_RadialNeedle9CombiTable2D1 = 635;
constexpr int bRG_RadialNeedle9CombiTable2D2 = 636;
constexpr int bRG_ThrustNeedle1CombiTable1Ds2 = 637;
constexpr int bRG_ThrustNeedle1CombiTable2D1 = 638;
constexpr int bRG_ThrustNeedle1CombiTable2D2 = 639;
constexpr int bRG_ThrustNeedle2CombiTable1Ds2 = 640;
constexpr int bRG_ThrustNeedle2CombiTable2D1 = 641;
constexpr int bRG_ThrustNeedle2CombiTable2D2 = 642;
constexpr int bRG_ThrustNeedle3CombiTable1Ds2 = 643;
constexpr int bRG_ThrustNeedle3CombiTable2D1 = 644;
constexpr int bRG_ThrustNeedle3CombiTable2D2 = 645;
constexpr int Stirring3DCL1CombiTable3D1CombiTable2D1 = 646;
constexpr int Stirring3DCL2CombiTable3D1CombiTable2D1 = 652;
constexpr int gear_Subsystem3BRG_RadialNeedleCombiTable2D1 = 658;
constexpr int gear_Subsystem3BRG_RadialNeedleCombiTable2D2 = 659;
constexpr int gear_Subsystem3Gear_wLossCombiTable1D_Ka = 660;
constexpr int gear_Subsystem3Gear_wLossCombiTable1D_Kr = 661;
constexpr int gear_Subsystem3Gear_wLossCombiTable1D_Kt = 662;
constexpr int gear_Subsystem3SynchronizerCombiTable1Ds1 = 663;
constexpr int gear_Subsystem6BRG_RadialNeedleCombiTable2D1 = 664;
constexpr int gear_Subsystem6BRG_RadialNeedleCombiTable2D2 = 665;
constexpr int gear_Subsystem6Gear_wLossCombiTable1D_Ka = 666;
constexpr int gear_Subsystem6Gear_wLossCombiTable1D_Kr = 667;
constexpr int gear_Subsystem6Gear_wLossCombiTable1D_Kt = 668;
constexpr int gear_Subsystem6SynchronizerCombiTable1Ds1 = 669;
constexpr int gear_Subsystem7BRG_RadialNeedleCombiTable2D1 = 670;
constexpr int gear_Subsystem7BRG_RadialNeedleCombiTable2D2 = 671;
constexpr int gear_Subsystem7Gear_wLossCombiTable1D_Ka = 672;
constexpr int gear_Subsystem7Gear_wLossCombiTable1D_Kr = 673;
constexpr int gear_Subsystem7Gear_wLossCombiTable1D_Kt = 674;
constexpr int gear_Subsystem7SynchronizerCombiTable1Ds1 = 675;
constexpr int gear_Subsystem8BRG_RadialNeedleCombiTable2D1 = 676;
constexpr int gear_Subsystem8BRG_RadialNeedleCombiTable2D2 = 677;
constexpr int gear_Subsystem8Gear_wLossCombiTable1D_Ka = 678;
constexpr int gear_Subsystem8Gear_wLossCombiTable1D_Kr = 679;
constexpr int gear_Subsystem8Gear_wLossCombiTable1D_Kt = 680;
constexpr int gear_Subsystem8SynchronizerCombiTable1Ds1 = 681;
constexpr int gear_Subsystem_Lower1Stirring2DCombiTable2D1 = 682;
constexpr int gear_Subsystem_Lower2Stirring2DCombiTable2D1 = 683;
constexpr int gear_Subsystem_Lower4Stirring2DCombiTable2D1 = 684;
constexpr int gear_Subsystem_Lower5Stirring2DCombiTable2D1 = 685;
constexpr int gear_Subsystem3BRG_RadialNeedleCombiTable1Ds2 = 686;
constexpr int gear_Subsystem6BRG_RadialNeedleCombiTable1Ds2 = 687;
constexpr int gear_Subsystem7BRG_RadialNeedleCombiTable1Ds2 = 688;
constexpr int gear_Subsystem8BRG_RadialNeedleCombiTable1Ds2 = 689;
constexpr int gear_Subsystem_Lower1BRG_RadialNeedleCombiTable1Ds2 = 690;
constexpr int gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D1 = 691;
constexpr int gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D2 = 692;
constexpr int gear_Subsystem_Lower1Gear_wLossCombiTable1D_Ka = 693;
constexpr int gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kr = 694;
constexpr int gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kt = 695;
constexpr int gear_Subsystem_Lower1Stirring2DCombiTable1Ds2 = 696;
constexpr int gear_Subsystem_Lower1Synchronizer1CombiTable1Ds1 = 697;
constexpr int gear_Subsystem_Lower2BRG_RadialNeedleCombiTable1Ds2 = 698;
constexpr int gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D1 = 699;
constexpr int gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D2 = 700;
constexpr int gear_Subsystem_Lower2Gear_wLossCombiTable1D_Ka = 701;
constexpr int gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kr = 702;
constexpr int gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kt = 703;
constexpr int gear_Subsystem_Lower2Stirring2DCombiTable1Ds2 = 704;
constexpr int gear_Subsystem_Lower2Synchronizer1CombiTable1Ds1 = 705;
constexpr int gear_Subsystem_Lower4BRG_RadialNeedleCombiTable1Ds2 = 706;
constexpr int gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D1 = 707;
constexpr int gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D2 = 708;
constexpr int gear_Subsystem_Lower4Gear_wLossCombiTable1D_Ka = 709;
constexpr int gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kr = 710;
constexpr int gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kt = 711;
constexpr int gear_Subsystem_Lower4Stirring2DCombiTable1Ds2 = 712;
constexpr int gear_Subsystem_Lower4Synchronizer1CombiTable1Ds1 = 713;
constexpr int gear_Subsystem_Lower5BRG_RadialNeedleCombiTable1Ds2 = 714;
constexpr int gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D1 = 715;
constexpr int gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D2 = 716;
constexpr int gear_Subsystem_Lower5Gear_wLossCombiTable1D_Ka = 717;
constexpr int gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kr = 718;
constexpr int gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kt = 719;
constexpr int gear_Subsystem_Lower5Stirring2DCombiTable1Ds2 = 720;
constexpr int gear_Subsystem_Lower5Synchronizer1CombiTable1Ds1 = 721;
constexpr int gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1 = 722;
constexpr int gear_Subsystem6SynchronizerCombiTable3D1CombiTable2D1 = 728;
constexpr int gear_Subsystem7SynchronizerCombiTable3D1CombiTable2D1 = 734;
constexpr int gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1 = 740;
constexpr int gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1 = 746;
constexpr int gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1 = 752;
constexpr int gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1 = 758;
constexpr int gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1 = 764;
constexpr int gear_Subsystem_Lower2Synchronizer1CombiTable3D1CombiTable2D1 = 770;
constexpr int gear_Subsystem_Lower4Synchronizer1CombiTable3D1CombiTable2D1 = 776;
constexpr int gear_Subsystem_Lower5Synchronizer1CombiTable3D1CombiTable2D1 = 782;
constexpr int gear_Subsystem3Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 788;
constexpr int gear_Subsystem6Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 794;
constexpr int gear_Subsystem7Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 800;
constexpr int gear_Subsystem8Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 806;
constexpr int gear_Subsystem_Lower1Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 812;
constexpr int gear_Subsystem_Lower2Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 818;
constexpr int gear_Subsystem_Lower4Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 824;
constexpr int gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1 = 830;

}  // namespace table_id

}  // namespace plant
