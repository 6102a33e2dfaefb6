// The calibration as compiled into the unit, checked entry by entry against an independent
// second copy of its table (name, element type, shape, byte size and every element's value), and the
// fetch that refreshes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tcu_calibration.h"

namespace {

using namespace tcu;

// One entry of the table: its values in storage order, as text, a matrix one line per value of its slower
// index (gear matrices: a row per gear slot; 8 x 12: a line per point; maps: a line per speed or engine
// speed index); "v*n" stands for n elements of value v. A decimal stands for the nearest value of the
// element type.
struct ExpectedEntry {
    // Repeats the entry's position in kExpected. EveryEntryHoldsItsExpectedValues checks the two
    // against each other, so a row that is inserted, dropped or moved in this table stops the test
    // at the first row out of step instead of comparing unrelated entries.
    int index;
    // Compared as text with the name the unit's own entry list gives, so renaming an entry there
    // means changing it here too.
    const char* name;
    // Decides how the texts in values are converted and how many bytes each element takes; see
    // elementMatches and elementWidth.
    CalType type;
    // The slower index of a matrix. A vector has its length here and 1 in cols, and a scalar is 1
    // by 1, so rows * cols is the element count in each case: 12 x 11 gives 132, 21 x 1 gives 21.
    int rows;
    // The faster index, which is also the stride between two lines of a matrix: element (r, c) is
    // at r * cols + c.
    int cols;
    // Tokens are separated by white space, and adjacent string literals are joined without any.
    // Each line of a matrix except the last therefore ends in a space: without it "0*11" followed
    // by "0 1 0*9" would be read as "0*110 1 0*9", that is 110 zeros, and the element count would
    // no longer fit.
    const char* values;
};

// clang-format off
const ExpectedEntry kExpected[kCalibrationEntryCount] = {
    {0, "gearActuatorTable", CalType::Double, 12, 11,
     "0*11 "
     "0 1 0*9 "
     "0*2 1 0*8 "
     "0*3 1 0*7 "
     "0*4 1 0*6 "
     "0*5 1 0*5 "
     "0*6 1 0*4 "
     "0*7 1 0*3 "
     "0*11 "
     "0*11 "
     "0*11 "
     "0*10 1"},
    {1, "openPedalThreshold", CalType::Single, 1, 1, "2"},
    {2, "pedalOnThreshold", CalType::Single, 1, 1, "10"},
    {3, "pedalHysteresis", CalType::Single, 1, 1, "5"},
    {4, "vehicleMass", CalType::Single, 1, 1, "1471.5"},
    {5, "ratioScale", CalType::Single, 1, 1, "1"},
    {6, "actuatorRateDown", CalType::Single, 1, 1, "1000"},
    {7, "actuatorEngagedCommand", CalType::Single, 1, 1, "100"},
    {8, "actuatorRateUp", CalType::Single, 1, 1, "1000"},
    {9, "shiftInertia", CalType::Single, 1, 1, "0.2"},
    {10, "engineInertia", CalType::Single, 1, 1, "0.4"},
    {11, "upshiftReductionFactor", CalType::Single, 1, 1, "0.8"},
    {12, "syncBandOther", CalType::Single, 1, 1, "30"},
    {13, "syncBandFromNeutral", CalType::Single, 1, 1, "30"},
    {14, "syncBandLoadedDown", CalType::Single, 1, 1, "30"},
    {15, "syncBandUpshift", CalType::Single, 1, 1, "30"},
    {16, "actuatorSpeedTolerance", CalType::Single, 1, 1, "10"},
    {17, "wheelRadius", CalType::Single, 1, 1, "0.31"},
    {18, "minimumClutchTorque", CalType::Single, 1, 1, "3"},
    {19, "closedClutchTorqueMargin", CalType::Single, 1, 1, "10"},
    {20, "minOncomingTorque", CalType::Single, 1, 1, "10"},
    {21, "loadedDownshiftTorque", CalType::Single, 1, 1, "50"},
    {22, "torqueOnThreshold", CalType::Single, 1, 1, "20"},
    {23, "torqueHysteresis", CalType::Single, 1, 1, "5"},
    {24, "fromNeutralShiftTorque", CalType::Single, 1, 1, "0"},
    {25, "toReverseShiftTorque", CalType::Single, 1, 1, "0"},
    {26, "syncCheckDelay", CalType::Single, 1, 1, "300"},
    {27, "shiftEndDelay", CalType::Single, 1, 1, "30"},
    {28, "downshiftDelay", CalType::Single, 1, 1, "150"},
    {29, "openVehicleSpeed", CalType::Single, 1, 1, "0"},
    {30, "stepPeriodMs", CalType::Single, 1, 1, "10"},
    {31, "clutchTorqueFactors", CalType::Single, 12, 11,
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9 "
     "1 1 0*9"},
    {32, "gearFactors", CalType::Single, 12, 1, "1.2 1.21714 1.23692 1.23518 1.24227 1.24378 1.25239 1.26537 2 3 4 1.2"},
    {33, "gearRatios", CalType::Single, 12, 1, 
     "0 15.942857 10.0380955 6.9267397 4.915315 3.6056738 2.7713099 2.232406 0.5 0.4 0.3 -12.806557"},
    {34, "piValue", CalType::Single, 1, 1, "3.141592"},
    {35, "engineSpeedBreakpoints", CalType::Single, 6, 1, "0 1000 2000 3000 4000 5000"},
    {36, "engineSpeedIndex", CalType::Single, 6, 1, "0 1 2 3 4 5"},
    {37, "slipSpeedBreakpointsDefault", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {38, "slipSpeedIndexDefault", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {39, "slipSpeedBreakpointsGear1", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {40, "slipSpeedIndexGear1", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {41, "slipSpeedBreakpointsGear2", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {42, "slipSpeedIndexGear2", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {43, "slipSpeedBreakpointsGear3", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {44, "slipSpeedIndexGear3", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {45, "slipSpeedBreakpointsGear4", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {46, "slipSpeedIndexGear4", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {47, "slipSpeedBreakpointsGear5", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {48, "slipSpeedIndexGear5", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {49, "slipSpeedBreakpointsGear6", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {50, "slipSpeedIndexGear6", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {51, "slipSpeedBreakpointsGear7", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {52, "slipSpeedIndexGear7", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {53, "slipSpeedBreakpointsGear8", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {54, "slipSpeedIndexGear8", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {55, "slipSpeedBreakpointsGear9", CalType::Single, 9, 1, "0 250 500 750 1000 2000 3000 4000 10000"},
    {56, "slipSpeedIndexGear9", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {57, "temperatureBreakpoints", CalType::Single, 5, 1, "0 40 80 100 120"},
    {58, "temperatureIndex", CalType::Single, 5, 1, "0 1 2 3 4"},
    {59, "slipTorqueBreakpointsDefault", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {60, "slipTorqueIndexDefault", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {61, "slipTorqueBreakpointsGear1", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {62, "slipTorqueIndexGear1", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {63, "slipTorqueBreakpointsGear2", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {64, "slipTorqueIndexGear2", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {65, "slipTorqueBreakpointsGear3", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {66, "slipTorqueIndexGear3", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {67, "slipTorqueBreakpointsGear4", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {68, "slipTorqueIndexGear4", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {69, "slipTorqueBreakpointsGear5", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {70, "slipTorqueIndexGear5", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {71, "slipTorqueBreakpointsGear6", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {72, "slipTorqueIndexGear6", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {73, "slipTorqueBreakpointsGear7", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {74, "slipTorqueIndexGear7", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {75, "slipTorqueBreakpointsGear8", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {76, "slipTorqueIndexGear8", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {77, "slipTorqueBreakpointsGear9", CalType::Single, 9, 1, "-200 -100 -50 -25 0 50 100 200 500"},
    {78, "slipTorqueIndexGear9", CalType::Single, 9, 1, "0 1 2 3 4 5 6 7 8"},
    {79, "capacitySpeedRatioBreakpoints", CalType::Single, 21, 1, 
     "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9 2"},
    {80, "capacityFactor", CalType::Single, 21, 1, "0*21"},
    {81, "speedRatioBreakpoints", CalType::Single, 21, 1, 
     "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9 2"},
    {82, "torqueRatio", CalType::Single, 21, 1, "1*21"},
    {83, "gearTorqueBreakpoints", CalType::Single, 8, 12,
     "0*12 "
     "50*12 "
     "80*12 "
     "150*12 "
     "200*12 "
     "250*12 "
     "300*12 "
     "900*12"},
    {84, "gearTorqueCurve", CalType::Single, 8, 12,
     "540*12 "
     "540*12 "
     "540*12 "
     "672.745*12 "
     "805.49*12 "
     "938.235*12 "
     "1070.98*12 "
     "2663.92*12"},
    {85, "tempCurveBBreakpoints", CalType::Single, 8, 1, "0 20 40 60 80 100 120 200"},
    {86, "tempCurveB", CalType::Single, 8, 1, "0.2*3 0.8 0.2 0.3*3"},
    {87, "tempCurveABreakpoints", CalType::Single, 8, 1, "0 20 40 60 80 100 120 200"},
    {88, "tempCurveA", CalType::Single, 8, 1, "12.5*5 13*3"},
    {89, "slipErrorBreakpoints", CalType::Single, 5, 1, "-1000 -500 0 500 1000"},
    {90, "slipCorrection", CalType::Single, 5, 1, "-200 -100 0 100 200"},
    {91, "reductionWindowBreakpoints12", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {92, "reductionWindow12", CalType::Single, 5, 1, "200*5"},
    {93, "reductionWindowBreakpoints23", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {94, "reductionWindow23", CalType::Single, 5, 1, "100*5"},
    {95, "reductionWindowBreakpoints34", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {96, "reductionWindow34", CalType::Single, 5, 1, "100*5"},
    {97, "reductionWindowBreakpoints45", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {98, "reductionWindow45", CalType::Single, 5, 1, "100*5"},
    {99, "reductionWindowBreakpoints56", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {100, "reductionWindow56", CalType::Single, 5, 1, "100*5"},
    {101, "reductionWindowBreakpoints67", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {102, "reductionWindow67", CalType::Single, 5, 1, "100*5"},
    {103, "reductionWindowBreakpoints78", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {104, "reductionWindow78", CalType::Single, 5, 1, "100*5"},
    {105, "reductionWindowBreakpoints89", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {106, "reductionWindow89", CalType::Single, 5, 1, "100*5"},
    {107, "reductionWindowBreakpointsOther", CalType::Single, 5, 1, "1000 2000 3000 4000 10000"},
    {108, "reductionWindowOther", CalType::Single, 5, 1, "100*5"},
    {109, "durationBreakpointsUnloadedDown", CalType::Single, 5, 1, "1000 2000 3000 5000 10000"},
    {110, "durationUnloadedDown", CalType::Single, 5, 1, "400*5"},
    {111, "durationBreakpointsLoadedDown", CalType::Single, 5, 1, "1000 2000 3000 5000 10000"},
    {112, "durationLoadedDown", CalType::Single, 5, 1, "300*5"},
    {113, "durationBreakpointsUpshift", CalType::Single, 5, 1, "1000 2000 3000 5000 10000"},
    {114, "durationUpshift", CalType::Single, 5, 1, "500*5"},
    {115, "upLine2Pedal", CalType::Single, 10, 1, "0 10 90 94 95 96 97 98 99 100"},
    {116, "upLine2Speed", CalType::Single, 10, 1, "12 12 48*8"},
    {117, "downLine2Pedal", CalType::Single, 10, 1, "0 50 90 91 95 96 97 98 99 100"},
    {118, "downLine2Speed", CalType::Single, 10, 1, "1 1 20 30*7"},
    {119, "upLine3Pedal", CalType::Single, 10, 1, "0 3 10 90 95 96 97 98 99 100"},
    {120, "upLine3Speed", CalType::Single, 10, 1, "20 20 30 77*7"},
    {121, "downLine3Pedal", CalType::Single, 10, 1, "0 30 90 91 95 96 97 98 99 100"},
    {122, "downLine3Speed", CalType::Single, 10, 1, "22 22 37 47*7"},
    {123, "upLine4Pedal", CalType::Single, 10, 1, "0 5 10 15 30 90 97 98 99 100"},
    {124, "upLine4Speed", CalType::Single, 10, 1, "34 34 40 45 55 111*5"},
    {125, "downLine4Pedal", CalType::Single, 10, 1, "0 30 90 91 95 96 97 98 99 100"},
    {126, "downLine4Speed", CalType::Single, 10, 1, "32 32 55 68*7"},
    {127, "upLine5Pedal", CalType::Single, 10, 1, "0 1.9 2 4 4.1 11 97 98 99 100"},
    {128, "upLine5Speed", CalType::Single, 10, 1, "45*3 50 50 60 157*4"},
    {129, "downLine5Pedal", CalType::Single, 10, 1, "0 1 1.1 10 30 91 97 98 99 100"},
    {130, "downLine5Speed", CalType::Single, 10, 1, "42*5 96*5"},
    {131, "upLine6Pedal", CalType::Single, 10, 1, "0 1.9 2 6 10 90 97 98 99 100"},
    {132, "upLine6Speed", CalType::Single, 10, 1, "60*4 70 214*5"},
    {133, "downLine6Pedal", CalType::Single, 10, 1, "0 1 1.1 10 30 91 97 98 99 100"},
    {134, "downLine6Speed", CalType::Single, 10, 1, "58*5 132*5"},
    {135, "upLine7Pedal", CalType::Single, 10, 1, "0 2 2.1 3 7 90 97 98 99 100"},
    {136, "upLine7Speed", CalType::Single, 10, 1, "90*5 279*5"},
    {137, "downLine7Pedal", CalType::Single, 10, 1, "0 1 1.1 20 90 96 97 98 99 100"},
    {138, "downLine7Speed", CalType::Single, 10, 1, "72*4 171*6"},
    {139, "upLine8Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {140, "upLine8Speed", CalType::Single, 10, 1, "500*10"},
    {141, "downLine8Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {142, "downLine8Speed", CalType::Single, 10, 1, "500*10"},
    {143, "upLine9Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {144, "upLine9Speed", CalType::Single, 10, 1, "500*10"},
    {145, "downLine9Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {146, "downLine9Speed", CalType::Single, 10, 1, "500*10"},
    {147, "upLine10Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {148, "upLine10Speed", CalType::Single, 10, 1, "500*10"},
    {149, "downLine10Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {150, "downLine10Speed", CalType::Single, 10, 1, "500*10"},
    {151, "preDownLine10Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {152, "preDownLine10Speed", CalType::Single, 10, 1, "500*10"},
    {153, "preUpLine10Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {154, "preUpLine10Speed", CalType::Single, 10, 1, "500*10"},
    {155, "preDownLine1Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 97 98 99 100"},
    {156, "preDownLine1Speed", CalType::Single, 10, 1, "0*10"},
    {157, "preUpLine1Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 97 98 99 100"},
    {158, "preUpLine1Speed", CalType::Single, 10, 1, "0*10"},
    {159, "preDownLine2Pedal", CalType::Single, 10, 1, "0 30 90 91 95 96 97 98 99 100"},
    {160, "preDownLine2Speed", CalType::Single, 10, 1, "0*10"},
    {161, "preUpLine2Pedal", CalType::Single, 10, 1, "0 10 90 94 95 96 97 98 99 100"},
    {162, "preUpLine2Speed", CalType::Single, 10, 1, "200*10"},
    {163, "preDownLine3Pedal", CalType::Single, 10, 1, "0 30 90 91 95 96 97 98 99 100"},
    {164, "preDownLine3Speed", CalType::Single, 10, 1, "0*10"},
    {165, "preUpLine3Pedal", CalType::Single, 10, 1, "10 15 20 25 40 96 97 98 99 100"},
    {166, "preUpLine3Speed", CalType::Single, 10, 1, "200*10"},
    {167, "preDownLine4Pedal", CalType::Single, 10, 1, "0 1 1.1 10 30 91 97 98 99 100"},
    {168, "preDownLine4Speed", CalType::Single, 10, 1, "0*10"},
    {169, "preUpLine4Pedal", CalType::Single, 10, 1, "0 5 10 15 30 90 97 98 99 100"},
    {170, "preUpLine4Speed", CalType::Single, 10, 1, "200*10"},
    {171, "preDownLine5Pedal", CalType::Single, 10, 1, "0 1 1.1 10 30 91 97 98 99 100"},
    {172, "preDownLine5Speed", CalType::Single, 10, 1, "0*10"},
    {173, "preUpLine5Pedal", CalType::Single, 10, 1, "0 2 2.1 4 5 11 97 98 99 100"},
    {174, "preUpLine5Speed", CalType::Single, 10, 1, "200*10"},
    {175, "preDownLine6Pedal", CalType::Single, 10, 1, "0 1 1.1 20 90 96 97 98 99 100"},
    {176, "preDownLine6Speed", CalType::Single, 10, 1, "0*10"},
    {177, "preUpLine6Pedal", CalType::Single, 10, 1, "0 2 2.1 6 10 90 97 98 99 100"},
    {178, "preUpLine6Speed", CalType::Single, 10, 1, "200*10"},
    {179, "preDownLine7Pedal", CalType::Single, 10, 1, "0 2 2.1 3 7 90 97 98 99 100"},
    {180, "preDownLine7Speed", CalType::Single, 10, 1, "0*10"},
    {181, "preUpLine7Pedal", CalType::Single, 10, 1, "0 2 2.1 3 7 90 97 98 99 100"},
    {182, "preUpLine7Speed", CalType::Single, 10, 1, "200*10"},
    {183, "preDownLine8Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {184, "preDownLine8Speed", CalType::Single, 10, 1, "500*10"},
    {185, "preUpLine8Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {186, "preUpLine8Speed", CalType::Single, 10, 1, "500*10"},
    {187, "preDownLine9Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {188, "preDownLine9Speed", CalType::Single, 10, 1, "500*10"},
    {189, "preUpLine9Pedal", CalType::Single, 10, 1, "0 10 20 30 40 50 60 85 90 100"},
    {190, "preUpLine9Speed", CalType::Single, 10, 1, "500*10"},
    {191, "tempSpeedMap", CalType::Single, 5, 6, "0*30"},
    {192, "slipMapGear1", CalType::Single, 9, 9,
     "-50 -50 -25 -12.5 0 847.285 894.57 989.14 1272.85 "
     "-50 -50 -25 -12.5 0 647.285 694.57 789.14 1072.85 "
     "-50 -50 -25 -12.5 0 447.285 494.57 589.14 872.85 "
     "-50 -50 -25 -12.5 0 247.285 294.57 389.14 472.85 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 1891.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14"},
    {193, "slipMapDefault", CalType::Single, 9, 9,
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9"},
    {194, "slipMapGear2", CalType::Single, 9, 9,
     "-50 -50 -25 -12.5 0 847.285 894.57 989.14 1272.85 "
     "-50 -50 -25 -12.5 0 647.285 694.57 789.14 1072.85 "
     "-50 -50 -25 -12.5 0 447.285 494.57 589.14 872.85 "
     "-50 -50 -25 -12.5 0 247.285 294.57 389.14 472.85 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14 "
     "-50 -50 -25 -12.5 0 45 90*3 "
     "-50 -50 -25 -12.5 0 45 90*3 "
     "-50 -50 -25 -12.5 0 45 90*3 "
     "-50 -50 -25 -12.5 0 45 90*3"},
    {195, "slipMapGear3", CalType::Single, 9, 9,
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3 "
     "-50 -50 -25 -12.5 0 15 30*3"},
    {196, "slipMapGear4", CalType::Single, 9, 9,
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3 "
     "-20 -15 -12 -10 0 11 22*3"},
    {197, "slipMapGear5", CalType::Single, 9, 9,
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3 "
     "-20 -15 -12 -10 0 5 10*3"},
    {198, "slipMapGear6", CalType::Single, 9, 9,
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5 "
     "-20 -18 -17 -14 0*5"},
    {199, "slipMapGear7", CalType::Single, 9, 9,
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5 "
     "-20 -18 -17 -16 0*5"},
    {200, "slipMapGear8", CalType::Single, 9, 9,
     "-50 -50 -25 -12.5 0 847.285 894.57 989.14 1272.85 "
     "-50 -50 -25 -12.5 0 647.285 694.57 789.14 1072.85 "
     "-50 -50 -25 -12.5 0 447.285 494.57 589.14 872.85 "
     "-50 -50 -25 -12.5 0 247.285 294.57 389.14 472.85 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 1891.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14 "
     "-50 -50 -25 -12.5 0 47.285 94.57 189.14 189.14"},
    {201, "slipMapGear9", CalType::Single, 9, 9,
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9 "
     "0*9"},
    {202, "preselectPedalThreshold", CalType::Int16, 1, 1, "20"},
    {203, "maxDownshiftSpan", CalType::Int16, 1, 1, "3"},
    {204, "minTorqueBasis", CalType::Int16, 1, 1, "30"},
    {205, "maxShiftTime", CalType::Int16, 1, 1, "2000"},
    {206, "minShiftTime", CalType::Int16, 1, 1, "100"},
    {207, "clutchPhaseDurationOther", CalType::Int16, 1, 1, "50"},
    {208, "clutchPhaseDurationFromNeutral", CalType::Int16, 1, 1, "300"},
    {209, "clutchPhaseDurationToReverse", CalType::Int16, 1, 1, "300"},
    {210, "clutchPhaseDurationLoadedDown", CalType::Int16, 1, 1, "150"},
    {211, "clutchPhaseDurationUpshift", CalType::Int16, 1, 1, "150"},
    {212, "directGear", CalType::Int16, 1, 1, "0"},
    {213, "preselectHoldTime", CalType::Int16, 11, 1, "0 100 200 300 400 500 600 700 100*3"},
    {214, "shiftTypeUnloadedDown", CalType::Int16, 1, 1, "2"},
    {215, "shiftTypeFromNeutral", CalType::Int16, 1, 1, "4"},
    {216, "shiftTypeToReverse", CalType::Int16, 1, 1, "5"},
    {217, "shiftTypeLoadedDown", CalType::Int16, 1, 1, "3"},
    {218, "onValue", CalType::Boolean, 1, 1, "1"},
};
// clang-format on

// The expected elements of an entry as the texts they were written as, one per element.
std::vector<std::string> expandValues(const char* text) {
    // Texts are kept instead of numbers because the element type is not known here; elementMatches
    // converts each one in the entry's own type and can quote it in its message. As an example,
    // "0.2*3 0.8 0.2 0.3*3" becomes 3 + 1 + 1 + 3 = 8 texts.
    std::vector<std::string> elements;
    std::istringstream tokens(text);
    std::string token;
    while (tokens >> token) {
        const std::size_t star = token.find('*');
        // A token without a star counts once. With one, the digits after it are the repeat count,
        // so "0*21" gives 21 elements; std::stoi throws when no number follows the star, which
        // ends the test with an exception.
        const int repeat = star == std::string::npos ? 1 : std::stoi(token.substr(star + 1));
        // When there is no star, star is npos and substr(0, npos) yields the whole token, so both
        // forms go through the same line.
        elements.insert(elements.end(), static_cast<std::size_t>(repeat), token.substr(0, star));
    }
    return elements;
}

// Address of an entry's first byte within the given block. The offset counts bytes from the start
// of the structure, so the same entry description serves both the compiled calibration and the
// block under test. The pointer is valid only as long as that block is, and entry.byteSize bytes
// may be read from it.
const unsigned char* entryBytes(const TcuCalibration& values, const CalibrationEntryInfo& entry) {
    return reinterpret_cast<const unsigned char*>(&values) + entry.offset;
}

// Bytes per element as the calibration stores them, written out here as plain numbers so that the
// expected byte size of an entry does not come from the unit's own list.
std::size_t elementWidth(CalType type) {
    switch (type) {
    case CalType::Double: return 8;
    case CalType::Single: return 4;
    case CalType::Int16: return 2;
    case CalType::Boolean: return 1;
    }
    // Reached only by a value outside the four enumerators. A width of 0 makes the expected size
    // 0, so an entry that has any bytes fails the size check.
    return 0;
}

// States the layout of the list a third time, by ranges of the index: one double, 201 singles (1
// to 201), 16 int16 entries (202 to 217) and one boolean (218), 219 together. An entry added in
// the middle shifts these limits, and they must be changed along with kExpected.
CalType typeByIndex(int index) {
    if (index == 0) return CalType::Double;
    if (index <= 201) return CalType::Single;
    if (index <= 217) return CalType::Int16;
    return CalType::Boolean;
}

// Element k of an entry compared with its expected text, in the entry's own element type; the message
// names the entry and the element.
::testing::AssertionResult elementMatches(const ExpectedEntry& expected, const unsigned char* bytes, std::size_t k,
                                          const std::string& text) {
    // The type of the argument chooses the type that is read from the block, so each case of the
    // switch below only has to convert the text to the right type. The comparison is exact,
    // without a tolerance, because both sides are the nearest value of the same type.
    const auto compare = [&](auto wanted) -> ::testing::AssertionResult {
        decltype(wanted) actual{};
        // Copying the bytes out avoids reading them through a pointer of another type, which would
        // need correct alignment and break the aliasing rules. The offset is in whole elements:
        // element 3 of a single entry begins at byte 12.
        std::memcpy(&actual, bytes + k * sizeof actual, sizeof actual);
        if (actual == wanted) return ::testing::AssertionSuccess();
        std::ostringstream message;
        // Nine significant digits are enough to tell any two different singles apart; with the
        // default of six, the expected and the actual value could be printed alike in a failure.
        message.precision(9);
        // The unary plus turns the std::uint8_t used for booleans into an int; without it the
        // stream would write the byte as a character.
        message << "entry " << expected.index << " " << expected.name << " element " << k << ": expected " << +wanted
                << " (written " << text << "), holds " << +actual;
        return ::testing::AssertionFailure() << message.str();
    };
    switch (expected.type) {
    case CalType::Double: return compare(std::strtod(text.c_str(), nullptr));
    // Converted straight to single precision, as the compiler does for a literal with the f
    // suffix. Going through a double first would round twice, which can in rare cases end on the
    // neighbouring value.
    case CalType::Single: return compare(std::strtof(text.c_str(), nullptr));
    case CalType::Int16: return compare(static_cast<std::int16_t>(std::stol(text)));
    // Compared as a byte and not as a bool, so the entry has to hold exactly 1; another nonzero
    // byte would not pass.
    case CalType::Boolean: return compare(static_cast<std::uint8_t>(std::stol(text)));
    }
    // An enumerator without a case above ends here as a failure, so a new element type cannot pass
    // unchecked.
    return ::testing::AssertionFailure() << "unknown element type";
}

// Walks both tables side by side: first the description of each entry (name, type, shape), then
// its size, then its elements one by one. Checks that guard a later array access are fatal or skip
// the entry; the others let the loop go on, so one run reports as many differences as possible.
TEST(TcuCalibration, EveryEntryHoldsItsExpectedValues) {
    const auto entries = calibrationEntries();
    // Fatal, because the loop indexes entries up to kCalibrationEntryCount. The literal also pins
    // the count itself: changing the constant and the unit's list together still fails here until
    // the test is adapted.
    ASSERT_EQ(entries.size(), 219u);
    std::size_t totalBytes = 0;
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        const CalibrationEntryInfo& entry = entries[static_cast<std::size_t>(i)];
        const ExpectedEntry& expected = kExpected[i];
        // Adds the index and name to each failure reported in this pass of the loop, which the
        // plain comparisons below do not mention on their own.
        SCOPED_TRACE("entry " + std::to_string(i) + " " + expected.name);
        ASSERT_EQ(expected.index, i);
        EXPECT_STREQ(entry.name, expected.name);
        EXPECT_EQ(entry.type, expected.type);
        // Repeats the type check against the index ranges, which do not depend on the type column
        // of kExpected; the same mistake in that column and in the unit's list would still show.
        EXPECT_EQ(entry.type, typeByIndex(i));
        EXPECT_EQ(entry.rows, expected.rows);
        EXPECT_EQ(entry.cols, expected.cols);
        const std::size_t count = static_cast<std::size_t>(expected.rows) * static_cast<std::size_t>(expected.cols);
        const std::vector<std::string> values = expandValues(expected.values);
        // A failure here points at the text in kExpected, not at the calibration. It has to be
        // fatal, since values[k] is read below for each k under count.
        ASSERT_EQ(values.size(), count) << "the expected values of entry " << i << " has the wrong element count";
        // Added before the size check, so an entry of the wrong size also shows in the total at
        // the end.
        totalBytes += entry.byteSize;
        // Reading the elements is only meaningful, and only stays inside the entry, when type and
        // size are as expected. For the 12 x 11 double table the size must be 132 * 8 = 1056
        // bytes; on a mismatch the elements are skipped and the next entry is checked.
        if (entry.type != expected.type || entry.byteSize != count * elementWidth(expected.type)) {
            ADD_FAILURE() << "entry " << i << " holds " << entry.byteSize << " bytes, not " << count << " elements";
            continue;
        }
        for (std::size_t k = 0; k < count; ++k) {
            EXPECT_TRUE(elementMatches(expected, entryBytes(kCompiledCalibration, entry), k, values[k]));
        }
    }
    // 132 doubles; singles: 31 scalars, 76 x 10, 2 x 12, 132, 4 x 21, 28 x 5, 30, 2 x 6, 4 x 8, 2 x 96, 40 x 9,
    // 10 x 81; int16: 15 scalars and 11; one boolean.
    const std::size_t singles = 31 + 76 * 10 + 2 * 12 + 132 + 4 * 21 + 28 * 5 + 30 + 2 * 6 + 4 * 8 + 2 * 96 + 40 * 9 + 10 * 81;
    // The singles come to 2607 elements, so the total is 1056 + 10428 + 52 + 1 = 11537 bytes. It
    // is the sum of the entries' own sizes and leaves out any padding between them, so it need not
    // equal sizeof(TcuCalibration).
    EXPECT_EQ(totalBytes, 8u * 132u + 4u * singles + 2u * 26u + 1u);
}

// Reads elements through the named members instead of through offsets, which ties the member names
// and the storage order to the values: a list whose offsets and names agreed with kExpected but
// not with the structure would show here. Matrix positions are written as stride times slower
// index plus faster index.
TEST(TcuCalibration, SpotValues) {
    const TcuCalibration& c = kCompiledCalibration;
    EXPECT_EQ(c.gearActuatorTable[11 * 11 + 10], 1.0);
    EXPECT_EQ(c.gearActuatorTable[11 * 7 + 7], 1.0);
    EXPECT_EQ(c.gearActuatorTable[11 * 7 + 6], 0.0);
    EXPECT_EQ(c.clutchTorqueFactors[11 * 5 + 1], 1.0f);
    EXPECT_EQ(c.clutchTorqueFactors[11 * 5 + 2], 0.0f);
    // Slot 11 is the last one and holds the only negative ratio; slot 0 holds 0, so the first
    // ratio that is not zero is at index 1.
    EXPECT_EQ(c.gearRatios[11], -12.806557f);
    EXPECT_EQ(c.gearRatios[1], 15.942857f);
    EXPECT_EQ(c.piValue, 3.141592f);
    // The calibrated value is the six-decimal 3.141592, not the single nearest to pi. The two are
    // about three representable steps apart, so putting a library constant in its place would
    // change results and fail here.
    EXPECT_NE(c.piValue, 3.1415927f);
    EXPECT_EQ(c.wheelRadius, 0.31f);
    EXPECT_EQ(c.gearTorqueCurve[12 * 7 + 3], 2663.92f);
    EXPECT_EQ(c.gearTorqueBreakpoints[12 * 3 + 11], 150.0f);
    EXPECT_EQ(c.slipMapGear1[8 + 9 * 5], 1891.14f);
    EXPECT_EQ(c.slipMapGear1[8 + 9 * 4], 189.14f);
    EXPECT_EQ(c.slipMapGear1[5 + 9 * 0], 847.285f);
    EXPECT_EQ(c.slipMapGear2[6 + 9 * 6], 90.0f);
    EXPECT_EQ(c.slipMapGear2[6 + 9 * 3], 294.57f);
    EXPECT_EQ(c.slipMapGear7[3 + 9 * 8], -16.0f);
    EXPECT_EQ(c.upLine5Pedal[1], 1.9f);
    // Unlike the other pedal axes in the table, this one starts at 10 and not at 0.
    EXPECT_EQ(c.preUpLine3Pedal[0], 10.0f);
    EXPECT_EQ(c.preselectHoldTime[7], 700);
    EXPECT_EQ(c.preselectHoldTime[10], 100);
    EXPECT_EQ(c.shiftTypeLoadedDown, 3);
    EXPECT_EQ(c.maxShiftTime, 2000);
    EXPECT_TRUE(c.onValue);

    // Indices of the entries whose expected text consists of zeros only. When one of them is
    // calibrated to something else, its index has to leave this list as well as its text change in
    // kExpected.
    const int allZero[] = {24, 25, 29, 80, 156, 158, 160, 164, 168, 172, 176, 180, 191, 193, 201, 212};
    for (int index : allZero) {
        const CalibrationEntryInfo& entry = calibrationEntries()[static_cast<std::size_t>(index)];
        const std::vector<unsigned char> zeros(entry.byteSize, 0);
        // Compares bytes and not numbers, which is stricter than the element test: -0.0f equals
        // 0.0f as a number but has its sign bit set and would fail here.
        EXPECT_EQ(std::memcmp(entryBytes(kCompiledCalibration, entry), zeros.data(), entry.byteSize), 0) << index;
    }
}

// A host copy of the calibration: one buffer per entry, answered by index.
struct FakeHost {
    // Must hold one buffer per entry, in index order, each with the entry's exact byte size; fetch
    // hands out pointers into these buffers.
    std::vector<std::vector<unsigned char>> values;
    // One flag per entry. False means that the fetch succeeds but leaves the data pointer and the
    // size as the caller set them. It starts out empty and fetch indexes it without a check, so it
    // has to be filled before the host is used.
    std::vector<bool> deliver;
    // First index for which fetch returns false. The default lies one past the last index, so
    // nothing is refused.
    int refuseFrom = kCalibrationEntryCount;
    int sizeOffset = 0;  // added to every stated size

    // A static function with an untyped context, so that it can be passed together with the host's
    // address as the pair processParameters takes. It has three outcomes: refused (false),
    // accepted without data (true, outputs untouched), and accepted with a pointer and a size.
    static bool fetch(void* context, int index, const void** data, std::uint64_t* byteSize) {
        auto* host = static_cast<FakeHost*>(context);
        // Tested first, so a refused index touches neither the flags nor the outputs.
        if (index >= host->refuseFrom) return false;
        if (host->deliver[static_cast<std::size_t>(index)]) {
            // A reference, not a copy: the pointer handed out has to point into the host's buffer,
            // since a local vector would be gone on return. A negative sizeOffset works although
            // the size is unsigned, because the addition wraps around: 4 with an offset of -1
            // gives 3.
            const auto& value = host->values[static_cast<std::size_t>(index)];
            *data = value.data();
            *byteSize = value.size() + static_cast<std::uint64_t>(static_cast<std::int64_t>(host->sizeOffset));
        }
        return true;
    }
};

// The calibration of the block under test.
TcuCalibration& calibration() {
    // Initialised from the compiled values on the first call, and the same object from then on.
    // The tests in this process share it, so a test that changes it has to put it back;
    // TcuCalibrationFetch does so after each of its tests.
    static TcuCalibration block = kCompiledCalibration;
    return block;
}

// Every byte of every entry different from the compiled one (booleans: 0).
FakeHost changedHost() {
    FakeHost host;
    for (const CalibrationEntryInfo& entry : calibrationEntries()) {
        std::vector<unsigned char> value(entryBytes(kCompiledCalibration, entry), entryBytes(kCompiledCalibration, entry) + entry.byteSize);
        // Exclusive or with a constant that is not zero changes each byte, whatever it was: 0x00
        // becomes 0x5A and 0x5A becomes 0x00. A byte that the fetch fails to copy is therefore
        // visible. The results need not be sensible numbers, and some may not be numbers at all,
        // so they are compared only as bytes.
        for (unsigned char& byte : value) byte = static_cast<unsigned char>(byte ^ 0x5A);
        // The pattern would not do for a boolean: 1 ^ 0x5A is 0x5B, which is nonzero and would be
        // stored as true again, the same as the compiled value. Only 0 gives a visible change.
        if (entry.type == CalType::Boolean) value = {0};
        host.values.push_back(value);
    }
    host.deliver.assign(kCalibrationEntryCount, true);
    return host;
}

// Brings the shared block back by fetching the compiled values through processParameters instead
// of assigning them, so each use is also a test of a complete fetch. It returns void because
// ASSERT_EQ can only be used in such a function.
void restoreCompiled() {
    FakeHost host;
    for (const CalibrationEntryInfo& entry : calibrationEntries())
        host.values.emplace_back(entryBytes(kCompiledCalibration, entry), entryBytes(kCompiledCalibration, entry) + entry.byteSize);
    // Needed although everything is delivered: the flags are empty in a new host.
    host.deliver.assign(kCalibrationEntryCount, true);
    processParameters({FakeHost::fetch, &host}, calibration());
    // Compares the whole structure, so a block that is not fully restored is reported in the test
    // that left it so, and not as a puzzling failure in a later one.
    ASSERT_EQ(std::memcmp(&calibration(), &kCompiledCalibration, sizeof(TcuCalibration)), 0);
}

// Looks at the block under test, not at the compiled calibration. The caller's buffer must hold at
// least entry.byteSize bytes. Comparing bytes keeps the result right for the changed patterns,
// where a value that is not a number would differ even from itself.
bool entryEquals(const CalibrationEntryInfo& entry, const unsigned char* bytes) {
    return std::memcmp(entryBytes(calibration(), entry), bytes, entry.byteSize) == 0;
}

// For tests that write to the shared block. They may assume that it holds the compiled values at
// the start, which is true as long as each of them uses this fixture.
class TcuCalibrationFetch : public ::testing::Test {
protected:
    // Runs after a failed test body too, so one failure does not carry its values into the next
    // test.
    void TearDown() override { restoreCompiled(); }
};

// Entries 0 to 99 must arrive from the host and 100 to 218 must keep their compiled values. The
// host refuses each index from 100 on, so the result is the same whether the fetch stops at the
// first refusal or goes on asking.
TEST_F(TcuCalibrationFetch, RefusalKeepsTheRestFromThatIndexOn) {
    FakeHost host = changedHost();
    host.refuseFrom = 100;
    processParameters({FakeHost::fetch, &host}, calibration());
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        const CalibrationEntryInfo& entry = calibrationEntries()[static_cast<std::size_t>(i)];
        // The changed and the compiled bytes differ in each entry, so both sides of the limit are
        // really tested: entry 99 left alone or entry 100 overwritten would fail.
        const unsigned char* expected = i < 100 ? host.values[static_cast<std::size_t>(i)].data() : entryBytes(kCompiledCalibration, entry);
        EXPECT_TRUE(entryEquals(entry, expected)) << i;
    }
}

// Two ways in which an accepted fetch must still change nothing: no data given, or a stated size
// other than the entry's. The host holds changed values throughout, so anything copied by mistake
// shows in the comparison with the compiled block.
TEST_F(TcuCalibrationFetch, NullValuesAndWrongSizesKeepTheCurrentValues) {
    FakeHost host = changedHost();
    host.deliver.assign(kCalibrationEntryCount, false);
    processParameters({FakeHost::fetch, &host}, calibration());
    EXPECT_EQ(std::memcmp(&calibration(), &kCompiledCalibration, sizeof(TcuCalibration)), 0);
    // Data is handed out again, so that in the loop the size is the only thing wrong.
    host.deliver.assign(kCalibrationEntryCount, true);
    // One byte too few and one too many: the 1056 bytes of entry 0 are stated as 1055 and 1057,
    // the single byte of entry 218 as 0 and 2. Both directions matter, because a check for only
    // too little or only too much data would let the other through.
    for (int offset : {-1, 1}) {
        host.sizeOffset = offset;
        processParameters({FakeHost::fetch, &host}, calibration());
        EXPECT_EQ(std::memcmp(&calibration(), &kCompiledCalibration, sizeof(TcuCalibration)), 0) << offset;
    }
}

// A second fetch works on what the first one left, not on the compiled values: entries it delivers
// are replaced, the others keep the first fetch's contents.
TEST_F(TcuCalibrationFetch, SecondFetchWinsAndBooleanTakesOneByte) {
    FakeHost first = changedHost();
    processParameters({FakeHost::fetch, &first}, calibration());
    FakeHost second = changedHost();
    // Only the two entries switched on below are delivered; for the remaining 217 the fetch
    // succeeds without data.
    second.deliver.assign(kCalibrationEntryCount, false);
    second.deliver[2] = true;
    // The bytes of a single in little-endian order: 0x41A00000 is 20.0. The compiled value is 10,
    // and the first fetch left a changed pattern, so 20 can only come from this fetch.
    second.values[2] = {0, 0, 0xA0, 0x41};  // 20.0f
    second.deliver[218] = true;
    // Neither 0 nor 1, to show that the byte is turned into a truth value and not copied as it is.
    // The first fetch had set the entry to 0.
    second.values[218] = {2};
    processParameters({FakeHost::fetch, &second}, calibration());
    EXPECT_EQ(calibration().pedalOnThreshold, 20.0f);
    // Entry 3 was delivered by the first fetch only. Finding those bytes here shows that the
    // second fetch did not reset it to the compiled value.
    EXPECT_TRUE(entryEquals(calibrationEntries()[3], first.values[3].data()));
    unsigned char stored = 0xFF;
    // The stored byte is read directly, because a test of the bool itself could not tell 1 from
    // another nonzero byte.
    std::memcpy(&stored, &calibration().onValue, 1);
    EXPECT_EQ(stored, 1u);  // any nonzero byte is stored as true
}

}  // namespace
