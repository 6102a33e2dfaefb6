// Shift schedule, target gear, gear ratio/factor outputs and the temperature, speed and torque lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "control_fixture.h"

namespace tcu::control::testing {
namespace {

// Checks how pedal, speed, selector and stored gears become a schedule gear and then a target
// gear, and how that target selects the ratio, factor and torque curve outputs. Most tests fill
// the inputs and previous-step values of a bench, run one stage and read the block outputs or
// ports. The schedule stage also covers the load relays, the downshift delay and the downshift
// search, so one call exercises them together. The search keeps its own loop memory between steps,
// which is why one of its tests steps a whole unit. The output stages take the target gear from
// the block outputs, so those tests write it there first.
struct ScheduleCase {
    int16_t prevScheduleGear;
    float pedal;
    float kmh;
    int16_t expected;
};

// Returns the schedule gear for one step from a given previous schedule gear. The speed is in the
// input unit, so callers that think in km/h convert it first.
int16_t scheduleGearAt(int16_t prevScheduleGear, float pedal, float vehicleSpeed) {
    StageBench bench;
    bench.prev.scheduleGear = prevScheduleGear;
    bench.in.pedalPosition = pedal;
    bench.in.vehicleSpeed = vehicleSpeed;
    computeShiftSchedule(bench.ctx);
    return bench.rtb().scheduleGear;
}

TEST(ShiftSchedule, HysteresisBetweenUpAndDownLines) {
    // At pedal 50 the up line of gear 4 reads 73.66667, the lines of gear 3 read 53.5 (up) and 27
    // (down), the down line of gear 4 reads 39.666668 and the down line of gear 2 reads 1.
    const ScheduleCase cases[] = {
        {3, 50.0F, 40.0F, 3},
        {3, 50.0F, 74.0F, 4},
        {3, 50.0F, 26.0F, 2},
        {3, 50.0F, 0.5F, 1},
        {4, 50.0F, 60.0F, 4},
        {4, 50.0F, 30.0F, 3},
        {4, 50.0F, 26.0F, 2},
        {2, 50.0F, 53.0F, 2},
        {2, 50.0F, 53.5F, 3},
        {10, 50.0F, 600.0F, 10},
        // Straight after reverse gear 10 is skipped and the gears below are held by their down lines.
        {11, 50.0F, 600.0F, 9},
    };
    for (const ScheduleCase& c : cases) {
        EXPECT_EQ(scheduleGearAt(c.prevScheduleGear, c.pedal, vehicleSpeedReaching(c.kmh)), c.expected)
            << "prev " << c.prevScheduleGear << " at " << c.kmh << " km/h";
    }
}

// A line counts as reached at exactly its value. The single just below must already give the lower
// gear, so a rounding change in the interpolation or the unit conversion shows up here.
TEST(ShiftSchedule, LineValuesAreExactSingles) {
    struct Boundary {
        int16_t prevScheduleGear;
        float lineKmh;
        int16_t atLine;
        int16_t belowLine;
    };
    const Boundary boundaries[] = {
        {3, 73.66667F, 4, 3},   // up line of gear 4
        {4, 39.666668F, 4, 3},  // down line of gear 4
        {4, 27.0F, 3, 2},       // down line of gear 3
        {2, 53.5F, 3, 2},       // up line of gear 3
        {2, 1.0F, 2, 1},        // down line of gear 2
    };
    for (const Boundary& b : boundaries) {
        // The check below the line works only if this is the smallest speed that reaches it; a
        // larger one would leave its lower neighbour on the line too.
        const float v = vehicleSpeedReaching(b.lineKmh);
        EXPECT_EQ(scheduleGearAt(b.prevScheduleGear, 50.0F, v), b.atLine) << b.lineKmh;
        EXPECT_EQ(scheduleGearAt(b.prevScheduleGear, 50.0F, std::nextafter(v, 0.0F)), b.belowLine) << b.lineKmh;
    }
}

// A NaN speed reaches no line, so the schedule falls to gear 1 even from gear 4. Selector -1
// bypasses the lines: schedule and target both become 11 at 20 units of speed.
TEST(ShiftSchedule, NaNSpeedGivesFirstGearAndReverseSelectorGivesSlot11) {
    EXPECT_EQ(scheduleGearAt(4, 50.0F, std::numeric_limits<float>::quiet_NaN()), 1);
    StageBench bench;
    bench.in.selector = -1;
    bench.in.vehicleSpeed = 20.0F;
    computeShiftSchedule(bench.ctx);
    EXPECT_EQ(bench.rtb().scheduleGear, 11);
    EXPECT_EQ(bench.rtb().targetGear, 11);
}

// currentGear is the engaged gear and prevTarget the target of the last step. Keeping them apart
// lets a row show whether the result was held or derived from the engaged gear.
struct TargetCase {
    const char* what;
    int16_t selector;
    int16_t currentGear;
    int16_t prevScheduleGear;
    float pedal;
    float kmh;
    bool heldShift;
    float prevDelayTimer;
    int16_t prevTarget;
    int16_t expectedSchedule;
    int16_t expectedTarget;
};

// Upshifts move one gear from the engaged one, so 2 goes to 3 although the schedule asks for 5. A
// loaded downshift first loads the delay when the schedule changes, then searches the gears of the
// other clutch: from 5 with schedule 3 it takes 4, since 3 shares the clutch of 5. The span limits
// the search, so 6 with schedule 1 stops at 3. Without load the target drops one gear at once, 5
// to 4. With schedule and engaged gear equal, the previous target stays, even 4 against 3.
TEST(TargetGear, RulesInOrder) {
    const TargetCase cases[] = {
        {"neutral selector", 0, 3, 3, 50.0F, 40.0F, false, 0.0F, 3, 3, 0},
        {"engaged neutral follows schedule", 1, 0, 3, 50.0F, 40.0F, false, 0.0F, 0, 3, 3},
        {"engaged reverse follows schedule", 1, 11, 2, 50.0F, 26.0F, false, 0.0F, 11, 2, 2},
        {"held shift keeps target", 1, 2, 5, 50.0F, 100.0F, true, 0.0F, 3, 5, 3},
        {"upshift one gear at a time", 1, 2, 5, 50.0F, 100.0F, false, 0.0F, 2, 5, 3},
        {"loaded downshift waits for the delay", 1, 5, 5, 50.0F, 26.0F, false, 0.0F, 5, 2, 5},
        {"loaded downshift skips to the other clutch", 1, 5, 2, 50.0F, 26.0F, false, 0.0F, 5, 2, 2},
        {"loaded search stays on the other clutch", 1, 5, 3, 50.0F, 40.0F, false, 0.0F, 5, 3, 4},
        {"loaded search limited by the span", 1, 6, 1, 50.0F, 0.5F, false, 0.0F, 6, 1, 3},
        {"unloaded downshift one gear at once", 1, 5, 2, 0.0F, 10.0F, false, 0.0F, 5, 2, 4},
        {"same gear keeps target", 1, 3, 3, 50.0F, 40.0F, false, 0.0F, 4, 3, 4},
    };
    for (const TargetCase& c : cases) {
        StageBench bench;
        bench.in.selector = c.selector;
        bench.in.pedalPosition = c.pedal;
        bench.in.vehicleSpeed = vehicleSpeedReaching(c.kmh);
        bench.prev.currentGear = c.currentGear;
        bench.prev.scheduleGear = c.prevScheduleGear;
        bench.prev.heldShift = c.heldShift;
        bench.prev.downshiftDelayTimer = c.prevDelayTimer;
        // The previous target is held as a float; int16 values convert to single precision
        // exactly.
        bench.prev.targetGear = static_cast<float>(c.prevTarget);
        computeShiftSchedule(bench.ctx);
        EXPECT_EQ(bench.rtb().scheduleGear, c.expectedSchedule) << c.what;
        EXPECT_EQ(bench.rtb().targetGear, c.expectedTarget) << c.what;
    }
}

// A schedule change from 5 to 2 loads 150, and each step takes off 10. The previous values are set
// by hand before each call, so the four parts do not depend on each other's timer results.
TEST(DownshiftDelay, LoadsOnScheduleChangeAndRunsDownWithoutReload) {
    StageBench bench;
    bench.in.pedalPosition = 50.0F;
    bench.in.vehicleSpeed = vehicleSpeedReaching(26.0F);  // schedule 2
    bench.prev.scheduleGear = 5;
    computeShiftSchedule(bench.ctx);
    EXPECT_EQ(bench.rtb().downshiftDelayTimer, 150.0F);

    // The schedule still differs from the previous one here, yet a running timer goes on to 140
    // instead of starting again at 150.
    bench.prev.downshiftDelayTimer = 150.0F;  // a new schedule change while the timer runs
    computeShiftSchedule(bench.ctx);
    EXPECT_EQ(bench.rtb().downshiftDelayTimer, 140.0F);

    // 5 minus 10 stops at 0 and does not go negative. The previous schedule is now equal to the
    // new one, so nothing reloads the timer.
    bench.prev.downshiftDelayTimer = 5.0F;
    bench.prev.scheduleGear = 2;
    computeShiftSchedule(bench.ctx);
    EXPECT_EQ(bench.rtb().downshiftDelayTimer, 0.0F);

    bench.prev.downshiftDelayTimer = 0.0F;
    bench.prev.scheduleGear = 5;
    bench.prev.heldShift = true;  // no reload while a shift is held
    computeShiftSchedule(bench.ctx);
    EXPECT_EQ(bench.rtb().downshiftDelayTimer, 0.0F);
}

struct RelayCase {
    float input;
    bool previous;
    bool expected;
};

// Member pointers select the input, the stored state and the relay output, so both relays share
// one check. The other relay keeps its bench defaults and must stay off, because loadActive is
// expected to follow the tested relay alone.
void checkRelay(std::initializer_list<RelayCase> cases, float InputValues::*input, uint8_t DelayedStates::*previous,
                bool TcuBlockOutputs::*relay) {
    for (const RelayCase& c : cases) {
        StageBench bench;
        bench.in.*input = c.input;
        bench.prev.*previous = c.previous;
        computeShiftSchedule(bench.ctx);
        EXPECT_EQ(bench.rtb().*relay, c.expected) << c.input;
        EXPECT_EQ(bench.rtb().loadActive, c.expected) << c.input;
    }
}

// Both thresholds belong to the on side: 10 switches the pedal relay on, and 5 still holds it.
// Between them the previous state decides, so 9 gives either result. NaN meets neither switching
// condition and also keeps the previous state, shown once for on and once for off.
TEST(LoadRelays, SwitchWithHysteresisAndHoldOnNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pedal relay: on at 10, off below 5. Torque relay: on at 20, off below 15.
    checkRelay({{10.0F, false, true},
                {9.0F, false, false},
                {9.0F, true, true},
                {5.0F, true, true},
                {4.9F, true, false},
                {nan, true, true}},
               &InputValues::pedalPosition, &DelayedStates::pedalActive, &TcuBlockOutputs::pedalActive);
    checkRelay(
        {{20.0F, false, true}, {19.0F, false, false}, {15.0F, true, true}, {14.0F, true, false}, {nan, false, false}},
        &InputValues::engineTorque, &DelayedStates::torqueActive, &TcuBlockOutputs::torqueActive);
}

// Clearing the loop memory raises the host notification, and the first step does neither. Three
// steps therefore give two notifications. Whole steps are needed because the started marker must
// survive from one step to the next.
TEST(DownshiftSearch, FirstStepKeepsLoopMemoryLaterStepsClearItAndNotifyTheHost) {
    int notifications = 0;
    ControlUnit unit;
    unit.hooks.context = &notifications;
    // The counter is reached through the context pointer, since the lambda captures nothing.
    unit.hooks.raiseStateResetFlag = [](void* context) { ++*static_cast<int*>(context); };
    unit.step();
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(unit.rtdw().outerLoopStarted);
    EXPECT_EQ(unit.rtdw().outerLoopRanMarker, 0);  // no iteration from neutral
    unit.step();
    unit.step();
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(unit.rtdw().outerLoop_UnitDelay, -1);
}

// With the started marker off, the first step does not clear the memory, so the stored 0 wins over
// the gear the search would find. The same gears give 2 when the memory is clear.
TEST(DownshiftSearch, MemoryLeftAtZeroByModelInitialiseWinsOnTheFirstStep) {
    StageBench bench;
    bench.instance.rtdw.outerLoop_UnitDelay = 0;
    bench.instance.rtdw.outerLoopStarted = false;
    bench.in.pedalPosition = 50.0F;
    bench.in.vehicleSpeed = vehicleSpeedReaching(26.0F);
    bench.prev.currentGear = 5;
    bench.prev.scheduleGear = 2;
    computeShiftSchedule(bench.ctx);
    EXPECT_EQ(bench.rtb().searchGear, 0);
    // A non-zero marker shows that the loop did run, so the 0 comes from the memory and not from a
    // skipped search.
    EXPECT_EQ(bench.instance.rtdw.outerLoopRanMarker, 2);
}

struct RatioCase {
    int16_t target;
    float ratio;
    float factor;
};

// Neutral has ratio 0 but a factor of 1.2, and slot 11 has a negative ratio with the same factor.
// Both stages depend on the target gear written before them.
TEST(GearRatioOutput, RatioAndFactorOfTheTargetGearAndLogWrite) {
    const RatioCase cases[] = {{0, 0.0F, 1.2F},           {11, -12.806557F, 1.2F},
                               {3, 6.9267397F, 1.23518F}, {2, 10.0380955F, 1.23692F},
                               {1, 15.942857F, 1.21714F}, {7, 2.232406F, 1.26537F}};
    for (const RatioCase& c : cases) {
        StageBench bench;
        // Declared inside the loop so that an address recorded for an earlier row cannot satisfy a
        // later one.
        const float* logged = nullptr;
        bench.hooks.context = &logged;
        bench.hooks.writeLoggedSignal = [](void* context, TcuLoggedSignal signal, const void* value) {
            if (signal == TcuLoggedSignal::gearRatio)
                *static_cast<const float**>(context) = static_cast<const float*>(value);
        };
        bench.rtb().targetGear = c.target;
        computeGearRatioOutput(bench.ctx);
        computeGearFactorOutput(bench.ctx);
        EXPECT_EQ(bench.ports.gearRatioOutput, c.ratio) << c.target;
        EXPECT_EQ(bench.ports.gearFactorOutput, c.factor) << c.target;
        EXPECT_EQ(logged, &bench.ports.gearRatioOutput);
    }
}

// Expected outputs are in the unit of the ports, after the per mille and per minute scaling.
struct TemperatureCase {
    float celsius;
    float curveA;
    float curveB;
};

// A kelvin input for the wanted temperature; inside the curves the difference to 273.15 must be
// exact in single precision, beyond them (clipped) it need not be.
float kelvinFor(float celsius) {
    const float kelvin = celsius + 273.15F;
    // The 250 degree row lies beyond the curves and is clipped, so its rounding error has no
    // effect and is not checked.
    if (celsius < 200.0F) {
        // EXPECT is required here because the ASSERT macros return without a value and do not
        // compile in a function that returns float.
        EXPECT_EQ(kelvin - 273.15F, celsius);
    }
    return kelvin;
}

// Curve values are scaled by 0.001 and then by 1/60. At 60 degrees curve B reads 0.8, which
// becomes 1.3333334e-05; at 50 it lies halfway between 0.2 and 0.8, so 0.5 is scaled. At 250 both
// curves hold their last values, 13 and 0.3. The factors are written in evaluation order for the
// exact comparison.
TEST(OutputLookups, TemperatureCurvesPerMilleAndPerMinute) {
    const TemperatureCase cases[] = {
        {50.0F, 0.00020833335F, ((0.8F - 0.2F) * 0.5F + 0.2F) * 0.001F * 0.016666668F},
        {110.0F, 0.00021666668F, 0.3F * 0.001F * 0.016666668F},
        {60.0F, 12.5F * 0.001F * 0.016666668F, 1.3333334e-05F},
        {250.0F, 13.0F * 0.001F * 0.016666668F, 5.0000003e-06F},
    };
    for (const TemperatureCase& c : cases) {
        StageBench bench;
        bench.in.temperature = kelvinFor(c.celsius);
        computeOutputLookups(bench.ctx);
        EXPECT_EQ(bench.ports.tempCurveAOutput, c.curveA) << c.celsius;
        EXPECT_EQ(bench.ports.tempCurveBOutput, c.curveB) << c.celsius;
    }
}

struct TorqueCurveCase {
    float engineTorque;
    float expected;
};

// The curve value is multiplied by 1000. Torques of 0 and below read the first point, 540000, and
// 900 and 5000 both read the last. The three slots share the same expected values, so the slot
// must not change the result.
TEST(OutputLookups, GearTorqueCurveOfTheTargetGear) {
    const TorqueCurveCase cases[] = {{100.0F, 1000.0F * 577.9271F},
                                     {0.0F, 540000.0F},
                                     {-20.0F, 540000.0F},
                                     {900.0F, 1000.0F * 2663.92F},
                                     {5000.0F, 1000.0F * 2663.92F}};
    for (const int16_t target : {0, 3, 11}) {
        for (const TorqueCurveCase& c : cases) {
            StageBench bench;
            bench.rtb().targetGear = target;
            // At this low engine speed the speed ratio reads 0 although the input shaft turns at
            // 300 rad/s. The input torque then equals the engine torque, and the curve can be
            // checked at a known abscissa.
            bench.in.engineSpeed = 10.0F;  // 95.49298 rpm: ratio 0, torque ratio 1
            bench.in.inputShaftSpeed = 300.0F;
            bench.in.engineTorque = c.engineTorque;
            computeOutputLookups(bench.ctx);
            EXPECT_EQ(bench.values.speedRatio, 0.0F);
            EXPECT_EQ(bench.values.inputTorque, c.engineTorque);
            EXPECT_EQ(bench.ports.gearTorqueCurveOutput, c.expected) << c.engineTorque << " in slot " << target;
        }
    }
}

TEST(OutputLookups, SpeedsInRpmAndTheirRatio) {
    StageBench bench;
    bench.in.engineSpeed = 200.0F;
    bench.in.inputShaftSpeed = 100.0F;
    computeOutputLookups(bench.ctx);
    EXPECT_EQ(bench.values.engineSpeedRpm, 9.549298F * 200.0F);
    EXPECT_EQ(bench.values.inputSpeedRpm, 9.549298F * 100.0F);
    // The ratio is input speed over engine speed, here about 0.5, formed from the converted rpm
    // values and not from the raw inputs, which could round differently.
    EXPECT_EQ(bench.values.speedRatio, (9.549298F * 100.0F) / (9.549298F * 200.0F));
}

// Temperature runs along the first axis and varies fastest in the array: cell (j1, j2) sits at j1
// + 5 * j2.
TEST(OutputLookups, TemperatureSpeedMapIsBilinearOverThePhysicalAxes) {
    StageBench bench;
    bench.in.temperature = kelvinFor(60.0F);
    bench.in.engineSpeed = rpmToRadPerSec(2500.0F);
    computeOutputLookups(bench.ctx);
    EXPECT_EQ(bench.ports.tempSpeedMapOutput, 0.0F);  // all zero as built
    for (int j2 = 0; j2 < 6; ++j2) {
        // The fill is linear in both indices, so bilinear interpolation reproduces it between the
        // cells. The weights 1 and 10 keep the axes apart: indices 1.5 and 2.5 give 26.5, and
        // swapped axes would give another value.
        for (int j1 = 0; j1 < 5; ++j1) bench.cal.tempSpeedMap[j1 + 5 * j2] = static_cast<float>(j1 + 10 * j2);
    }
    computeOutputLookups(bench.ctx);
    // Temperature index 1.5 on the first axis, engine speed index about 2.5 on the second.
    EXPECT_NEAR(bench.ports.tempSpeedMapOutput, 1.5F + 25.0F, 1e-3F);
}

}  // namespace
}  // namespace tcu::control::testing
