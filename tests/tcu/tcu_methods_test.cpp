// The control unit's methods as the test host drives them: lifecycle, flag dispatch, diagnostics,
// initial and reset values, parameter-rate outputs, the calibration fetch and hostile host input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "tcu_unit_fixture.h"

namespace {

using tcu::TcuStates;

// Put into output buffers before a call, so that a port still holding it afterwards was not
// written. It differs from -1000, the value expected at output 8.
constexpr float kSentinel = 77.0f;

// Builds the complete status text that errorStatus is compared with. Callers pass only the last
// part of the id, because the Simulink:SFunctions: prefix is added here. Neither argument is
// escaped, so both must be free of XML markup characters.
std::string diagnostic(const std::string& id, const std::string& argument) {
    return "<diag_root><diag id=\"Simulink:SFunctions:" + id + "\"><arguments><arg type=\"string\">" + argument +
           "</arg></arguments></diag></diag_root>";
}

// The unit-delay states without the memory of the downshift search loop, as two byte ranges of TcuStates.
struct ByteRange {
    // Offset of the first byte in the range. The end is one past the last byte, so the length is
    // end - begin.
    std::size_t begin;
    std::size_t end;
};
// The first range stops just before outerLoop_UnitDelay and the second just before
// outerLoopRanMarker, so neither of those fields is covered. The borders follow the declaration
// order of TcuStates: a field moved across one of them changes what the reset checks cover without
// any compile error.
const ByteRange kResetRanges[] = {
    {offsetof(TcuStates, shiftSchedule_cUnitDelay10), offsetof(TcuStates, outerLoop_UnitDelay)},
    {offsetof(TcuStates, shiftSchedule_cUnitDelay11), offsetof(TcuStates, outerLoopRanMarker)},
};

// Compares raw bytes, so padding inside the ranges has to hold the value as well. For 0 this is
// stricter than comparing floats: a state of -0.0f equals zero as a number but fails here because
// of its sign bit.
bool rangesHold(const TcuStates& states, unsigned char value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&states);
    for (const ByteRange& range : kResetRanges) {
        for (std::size_t i = range.begin; i < range.end; ++i) {
            if (bytes[i] != value) return false;
        }
    }
    return true;
}

// Writes exactly the bytes that rangesHold reads, since both walk kResetRanges. With 0x11 no byte
// in the ranges is zero, so a state that a reset skips cannot pass for a cleared one.
void fillRanges(TcuStates& states, unsigned char value) {
    auto* bytes = reinterpret_cast<unsigned char*>(&states);
    for (const ByteRange& range : kResetRanges) std::memset(bytes + range.begin, value, range.end - range.begin);
}

// Takes one instance through its phases by hand, and each block of checks builds on the state left
// by the one before. It tells apart the zeros after set-up, the -1 from system initialise and the
// partial clear of a reset.
TEST_F(TcuUnitTest, LifecycleInOrderWithInitialAndResetValues) {
    sizeAndAllocate();
    tcuCallFlag(session, simhost::kFlagInitializeSampleTimes);
    tcuCallFlag(session, simhost::kFlagSetWorkWidths);
    // Drops the calls recorded by the earlier phases, so that the list compared below holds those
    // of the set-up method alone.
    host().serviceCalls.clear();
    tcuCallFlag(session, simhost::kFlagSetupRuntimeResources);
    EXPECT_EQ(serviceCodes(), (std::vector<int>{95, 96, 64}));
    EXPECT_EQ(host().pluginEvents, std::vector<std::string>{"QORVA_DCT_AT:START_OF_SIM_MODEL_MODELREF_ACCEL_EVENT"});
    EXPECT_EQ(host().topTidQueries, (std::vector<std::pair<int, int>>{{1, 1}, {0, 0}}));
    EXPECT_EQ(host().mappingRecord, &instance().model.mapping);
    EXPECT_EQ(instance().model.block, &S());
    EXPECT_EQ(instance().model.mapping.version, 1);
    // The address map has to point into this instance's own record. Entry 35 is a single state,
    // while entry 8 is the address of an array's first element.
    EXPECT_EQ(instance().model.stateAddressMap[35], &instance().rtdw.outerLoop_UnitDelay);
    EXPECT_EQ(instance().model.stateAddressMap[8], &instance().rtdw.clutchControl_cUnitDelay1[0]);
    EXPECT_TRUE(rangesHold(instance().rtdw, 0));
    EXPECT_EQ(instance().rtdw.outerLoop_UnitDelay, 0);  // 0, not -1, until system initialise

    host().serviceCalls.clear();
    // With every port marked, start has to bring -1000 to output 8 itself, and the sentinel left
    // in output 7 shows that its neighbour was not written.
    fillOutputs(kSentinel);
    tcuCallFlag(session, simhost::kFlagStart);
    EXPECT_EQ(output(8), -1000.0f);
    EXPECT_EQ(output(7), kSentinel);
    // Has to be an ASSERT: the loops below index 219 entries and would run past the end of a
    // shorter list.
    ASSERT_EQ(host().serviceCalls.size(), 219u);
    for (int i = 0; i < 219; ++i) EXPECT_EQ(host().serviceCalls[size_t(i)].code, 57);
    // Together with the codes checked above, this fixes one service 57 call for each index from 0
    // to 218, in ascending order.
    for (int i = 0; i < 219; ++i) EXPECT_EQ(host().serviceCalls[size_t(i)].value, i);

    // Given a value other than 0 so that the zero found after system initialise must have been
    // written by it.
    instance().rtb.searchGear = 4;
    simHostOutput<float>(host(), 8)[0] = kSentinel;
    S().modelRef.systemInitialize(&S());
    EXPECT_TRUE(rangesHold(instance().rtdw, 0));
    EXPECT_EQ(instance().rtdw.outerLoop_UnitDelay, -1);
    EXPECT_EQ(instance().rtb.searchGear, 0);
    EXPECT_EQ(output(8), -1000.0f);

    for (int step = 0; step < 3; ++step) {
        // Marked again before each step, so each of the three steps has to write output 8 and
        // cannot profit from the one before.
        simHostOutput<float>(host(), 8)[0] = kSentinel;
        tcuStep(session);
        EXPECT_EQ(output(8), -1000.0f);
    }

    // As if the steps had moved every state: a reset clears 35 of them and output 8, nothing else.
    fillRanges(instance().rtdw, 0x11);
    // These fields lie outside the cleared ranges and get values that neither set-up nor system
    // initialise gives them: 3 is neither 0 nor -1, and searchGear becomes 2 rather than 0. A
    // reset that touched them would show.
    instance().rtdw.outerLoop_UnitDelay = 3;
    instance().rtdw.outerLoopRanMarker = 1;
    instance().rtdw.outerLoopStarted = true;
    instance().rtb.searchGear = 2;
    simHostOutput<float>(host(), 8)[0] = kSentinel;
    tcuSystemReset(session);
    EXPECT_TRUE(rangesHold(instance().rtdw, 0));
    EXPECT_EQ(instance().rtdw.outerLoop_UnitDelay, 3);
    EXPECT_EQ(instance().rtdw.outerLoopRanMarker, 1);
    EXPECT_TRUE(instance().rtdw.outerLoopStarted);
    EXPECT_EQ(instance().rtb.searchGear, 2);
    EXPECT_EQ(output(8), -1000.0f);

    tcuShutDown(session);
    EXPECT_EQ(host().pluginEvents.back(), "QORVA_DCT_AT:SIMSTATUS_TERMINATING_MODELREF_ACCEL_EVENT");
    EXPECT_EQ(S().errorStatus, nullptr);
}

// Four host calls must leave these twelve phase names in this order, with the parameter outputs
// between start and system initialise. Other tests lean on tcuStartUp, so a change in its order
// shows here first.
TEST_F(TcuUnitTest, TestHostRunsThePhasesInOrder) {
    ASSERT_TRUE(tcuStartUp(session));
    tcuStep(session);
    tcuSystemReset(session);
    tcuShutDown(session);
    const std::vector<std::string> expected = {"sizes", "sampleTimes", "workWidths", "setupRuntimeResources", "start",
                                               "parameterOutputs", "systemInitialize", "outputs", "update",
                                               "systemReset", "terminate", "cleanupRuntimeResources"};
    EXPECT_EQ(session.lifecycle, expected);
    // One event comes from set-up and one from termination; the step and the reset add none.
    EXPECT_EQ(host().pluginEvents.size(), 2u);
}

TEST_F(TcuUnitTest, WorkWidthsServices) {
    sizeAndAllocate();
    host().serviceCalls.clear();
    // With no interception the method asks for services 148, 74 and 73. The second half repeats
    // the call with a host that answers 0 to 74, and 73 must then not be asked for.
    tcuCallFlag(session, simhost::kFlagSetWorkWidths);
    EXPECT_EQ(serviceCodes(), (std::vector<int>{148, 74, 73}));
    host().serviceCalls.clear();
    host().interceptService = [](int code, int, void*) -> std::optional<int> {
        // Answers only service 74. The call is still recorded, which is why the expected list ends
        // with 74 instead of 148.
        if (code == 74) return 0;
        return std::nullopt;
    };
    tcuCallFlag(session, simhost::kFlagSetWorkWidths);
    EXPECT_EQ(serviceCodes(), (std::vector<int>{148, 74}));
}

TEST_F(TcuUnitTest, ApiVersion) {
    // Both start at 0, so the expected numbers can only come from the call. The later call with
    // null pointers has no expectation of its own: it passes by returning.
    int release = 0;
    int level = 0;
    session.unit.apiVersion(&release, &level);
    EXPECT_EQ(release, 131467);
    EXPECT_EQ(level, 0x08000000);
    session.unit.apiVersion(nullptr, nullptr);  // nothing to write into
}

// One flag sent to the dispatcher and the exact status text that it must leave behind.
struct FlagCase {
    // A double, because the flag reaches the unit as a double array element. Fractions, NaN and
    // infinities can therefore arrive and need a defined answer.
    double flag;
    std::string diagnostic;  // empty: no error status
};

// Sends each flag to the same started session, so later cases run on whatever earlier ones left
// behind. There are three kinds of outcome: no status, a known flag that the unit does not
// support, and an invalid flag.
TEST_F(TcuUnitTest, FlagDispatchAndDiagnostics) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string invalid = diagnostic("SimStructInvalidFlagInSimulinkC", "QORVA_DCT_AT_msf");
    const std::string unexpected = "SimStructUnexpectedFunctionCall";
    // For unsupported flags the argument is usually the method's name, but 103 and 108 carry the
    // S-function's name. NaN, the infinities and 3e9 in either sign do not fit a 32-bit int, where
    // a plain conversion is undefined in C++, so they have to be sorted out as invalid before any
    // such conversion.
    const FlagCase cases[] = {
        {101, ""},
        {103, diagnostic("SimStructNoMdlGetTimeOfNextVarHit", "QORVA_DCT_AT_msf")},
        {108, diagnostic("SimStructNoMdlZeroCrossings", "QORVA_DCT_AT_msf")},
        {104, ""}, {104.9, ""}, {105, ""}, {107, ""}, {111, ""}, {117, ""}, {118, ""}, {144, ""}, {145, ""},
        {151, ""}, {152, ""},
        {112, diagnostic(unexpected, "mdlCheckParameters")},
        {113, diagnostic(unexpected, "mdlSetInputPortDataType")},
        {114, diagnostic(unexpected, "mdlSetOutputPortDataType")},
        {115, diagnostic(unexpected, "mdlSetInputPortWidth")},
        {116, diagnostic(unexpected, "mdlSetOutputPortWidth")},
        {120, diagnostic(unexpected, "mdlSetInputPortComplexSignal")},
        {121, diagnostic(unexpected, "mdlSetOutputPortComplexSignal")},
        {122, diagnostic(unexpected, "mdlSetInputPortSampleTime")},
        {123, diagnostic(unexpected, "mdlSetOutputPortSampleTime")},
        {126, diagnostic(unexpected, "mdlSetInputPortDimensionInfo")},
        {127, diagnostic(unexpected, "mdlSetOutputPortDimensionInfo")},
        {128, diagnostic(unexpected, "mdlSetDefaultPortDimensionInfo")},
        {131, diagnostic(unexpected, "mdlSetDefaultPortDataTypes")},
        {132, diagnostic(unexpected, "mdlSetDefaultPortComplexSignals")},
        {133, diagnostic(unexpected, "mdlSetInputPortFrameData")},
        {142, diagnostic(unexpected, "mdlSetInputPortDimensionsModeFcn")},
        {149, diagnostic(unexpected, "mdlSetInputPortSymbolicDimensions")},
        {150, diagnostic(unexpected, "mdlSetOutputPortSymbolicDimensions")},
        {0, invalid}, {-1, invalid}, {99, invalid}, {102, invalid}, {106, invalid}, {119, invalid}, {124, invalid},
        {999, invalid}, {nan, invalid}, {inf, invalid}, {-inf, invalid}, {3e9, invalid}, {-3e9, invalid},
    };
    ASSERT_TRUE(tcuStartUp(session));
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.flag);
        // The text of the previous case would otherwise still be there and fail a case that
        // expects none.
        S().errorStatus = nullptr;
        tcuCallFlag(session, c.flag);
        if (c.diagnostic.empty()) {
            EXPECT_EQ(S().errorStatus, nullptr);
        } else {
            // Stops here on null, since building a std::string from a null pointer or measuring it
            // is undefined.
            ASSERT_NE(S().errorStatus, nullptr);
            EXPECT_EQ(std::string(S().errorStatus), c.diagnostic);
            // 1023 characters and the terminator make 1024 bytes, the most that a status text may
            // take.
            EXPECT_LE(std::strlen(S().errorStatus), 1023u);
        }
    }
}

// Tells the methods apart by one visible effect each: a sample time, a plugin event, 219 service
// calls, service 152 or output 8. The dispatch table above looks only at the status, so it would
// still pass if an accepted flag went to the wrong method. Plugin events are not cleared in
// between, so their count goes from 1 to 2.
TEST_F(TcuUnitTest, FlagsReachTheirMethods) {
    sizeAndAllocate();
    tcuCallFlag(session, 101);
    // Infinity is the period that Simulink uses for a constant sample time, so this second entry
    // belongs to values that do not change from step to step.
    EXPECT_EQ(S().sampleTimePeriods[1], std::numeric_limits<double>::infinity());
    tcuCallFlag(session, 151);
    EXPECT_EQ(host().pluginEvents.size(), 1u);
    host().serviceCalls.clear();
    tcuCallFlag(session, 118);
    EXPECT_EQ(host().serviceCalls.size(), 219u);
    host().serviceCalls.clear();
    tcuCallFlag(session, 144);
    EXPECT_EQ(serviceCodes(), std::vector<int>{152});
    fillOutputs(kSentinel);
    tcuCallFlag(session, 104.9);  // truncated to 104
    EXPECT_EQ(output(8), -1000.0f);
    tcuCallFlag(session, 107);
    EXPECT_EQ(host().pluginEvents.size(), 2u);
}

// Calls the outputs under four selections: no task in the task word, the parameter task -5, the
// periodic callback with task 1 and the same callback with task 0. Only the last may change output
// 8.
TEST_F(TcuUnitTest, OutputsByTaskId) {
    ASSERT_TRUE(tcuStartUp(session));
    // A copy by value, because a reference would compare the block outputs with themselves.
    const tcu::TcuBlockOutputs before = instance().rtb;
    fillOutputs(kSentinel);
    S().taskWord = simhost::kTaskWordNone;
    tcuCallFlag(session, simhost::kFlagOutputs);
    EXPECT_EQ(output(8), kSentinel);
    EXPECT_EQ(std::memcmp(&before, &instance().rtb, sizeof before), 0);
    // Set back before the direct calls, so that an untouched port below is due to the task id
    // passed in and not to the empty task word.
    S().taskWord = 0;

    S().methods.outputs(&S(), -5);
    EXPECT_EQ(output(8), kSentinel);  // no output port is written
    S().modelRef.periodicOutputUpdate(&S(), 1);
    EXPECT_EQ(output(8), kSentinel);
    S().modelRef.periodicOutputUpdate(&S(), 0);
    EXPECT_EQ(output(8), -1000.0f);
}

// Inputs of a drive that accelerates in gear with the selector in drive; `unread` goes to the inputs
// that the unit declares without direct feedthrough (5, 9, 13 and 15).
void setDriveInputs(SimHost& host, int k, float unread) {
    // Depends on k alone, so replaying the same k gives the same drive. At k = 299 the speed is
    // 29.9, which makes input 1 equal to 119.8 and input 2 equal to 239.2.
    const float speed = 0.1f * static_cast<float>(k);
    *simHostInput<bool>(host, 0) = false;
    *simHostInput<float>(host, 1) = 60.0f + 2.0f * speed;
    *simHostInput<float>(host, 2) = 8.0f * speed;
    // Port 3 is the one input with more than one element; it has ten, and each must be set or the
    // unit would read leftovers.
    for (int i = 0; i < 10; ++i) simHostInput<float>(host, 3)[i] = 0.0f;
    *simHostInput<float>(host, 4) = 353.15f;
    *simHostInput<float>(host, 6) = 40.0f;
    *simHostInput<std::int16_t>(host, 7) = 1;
    *simHostInput<float>(host, 8) = speed;
    *simHostInput<float>(host, 10) = 90.0f + 2.0f * speed;
    *simHostInput<float>(host, 11) = 80.0f;
    *simHostInput<float>(host, 12) = 150.0f;
    *simHostInput<float>(host, 14) = -40.0f;
    for (int port : {5, 9, 13, 15}) *simHostInput<float>(host, port) = unread;
}

// The bytes of the states record up to its last field (no trailing padding).
std::vector<std::uint8_t> stateBytes(const TcuStates& states) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&states);
    // Relies on outerLoopStarted being the last field. A field declared after it would drop out of
    // the state comparisons unnoticed.
    return {bytes, bytes + offsetof(TcuStates, outerLoopStarted) + sizeof states.outerLoopStarted};
}

// Every output byte of the block, port after port.
std::vector<std::uint8_t> outputBytes(SimHost& host) {
    std::vector<std::uint8_t> all;
    for (int q = 0; q < host.S.numOutputPorts; ++q) {
        const auto* data = simHostOutput<std::uint8_t>(host, q);
        // Width times element size gives the bytes of a port: output 1 with eight singles adds 32,
        // the boolean output 12 adds one. Comparing bytes also lets a NaN match the same NaN,
        // which comparing floats would not.
        all.insert(all.end(), data, data + host.S.outputs[q].width * simHostDataTypeSize(host, host.S.outputs[q].dataTypeId));
    }
    return all;
}

// Two runs of the same drive from the same saved state: outputs then update (the update with a task id
// it must ignore), and the periodic callback with task id 0 while the unread inputs hold other values.
// Both give the same outputs in every step and leave the same instance.
TEST_F(TcuUnitTest, PeriodicCallbackIsOutputsThenUpdateAndUnreadInputsChangeNothing) {
    ASSERT_TRUE(tcuStartUp(session));
    // Saved after start-up and before the first step, so that both runs begin from the same
    // instance.
    MxArrayPtr start = tcuGetSimState(session);
    ASSERT_NE(start, nullptr);
    constexpr int kSteps = 300;  // far enough to shift up through the first gears
    std::vector<std::vector<std::uint8_t>> separate;
    for (int k = 0; k < kSteps; ++k) {
        setDriveInputs(host(), k, 0.0f);
        tcuCallFlag(session, simhost::kFlagOutputs);
        S().methods.update(&S(), 7);
        // Kept for each step, so that the second run can be compared as it goes and a difference
        // is reported with its step number.
        separate.push_back(outputBytes(host()));
    }
    // Both are copies, as restoring the saved state and running again overwrite the block outputs
    // and states that they were taken from.
    const std::vector<std::uint8_t> blockOutputsAfter = bytesOf(instance().rtb);
    const std::vector<std::uint8_t> statesAfter = stateBytes(instance().rtdw);
    // Guards the test itself: if the drive never left first gear, equal results would say little
    // about the shift logic.
    ASSERT_GT(instance().rtb.targetGear, 1);

    tcuSetSimState(session, start.get());
    // If the restore failed, the second run would go on from the end of the first, and the
    // comparisons below would mean nothing.
    ASSERT_EQ(S().errorStatus, nullptr);
    // Rotates with k % 4, so step 5 uses 1e30. NaN spreads through arithmetic and the huge values
    // push comparisons both ways, so reading one of these inputs is likely to show in the outputs
    // or the final state.
    const float unread[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 12345.0f};
    for (int k = 0; k < kSteps; ++k) {
        setDriveInputs(host(), k, unread[k % 4]);
        S().modelRef.periodicOutputUpdate(&S(), 0);
        // Stops at the first differing step, since the steps after it start from different states
        // and would mostly repeat the failure.
        ASSERT_EQ(outputBytes(host()), separate[size_t(k)]) << "step " << k;
    }
    EXPECT_EQ(bytesOf(instance().rtb), blockOutputsAfter);
    EXPECT_EQ(stateBytes(instance().rtdw), statesAfter);
}

// The parameter task writes the six parameter-rate block outputs and nothing else.
TEST_F(TcuUnitTest, ParameterTaskWritesOnlyTheParameterRateOutputs) {
    ASSERT_TRUE(tcuStartUp(session));
    // Fifty steps give the states and outputs running values, so that a stray write by the
    // parameter task has something to disturb.
    for (int k = 0; k < 50; ++k) {
        setDriveInputs(host(), k, 0.0f);
        tcuStep(session);
    }
    tcu::TcuBlockOutputs& rtb = instance().rtb;
    // Start-up has already filled these six, so they are zeroed to make the call below write them
    // again.
    rtb.reverseRatio = rtb.pedalOffThreshold = rtb.torqueOffThreshold = 0.0f;
    rtb.vehicleInertia = rtb.actuatorStepUp = rtb.actuatorStepDown = 0.0f;
    // Copied after the zeroing and then changed in the six fields only. Comparing it byte for byte
    // therefore checks both the six new values and that every other block output stayed as it was.
    tcu::TcuBlockOutputs expected = rtb;
    expected.reverseRatio = -12.806557f;
    expected.pedalOffThreshold = 5.0f;
    expected.torqueOffThreshold = 15.0f;
    expected.vehicleInertia = 141.41115f;
    expected.actuatorStepUp = 10.0f;
    expected.actuatorStepDown = 10.0f;
    const std::vector<std::uint8_t> statesBefore = stateBytes(instance().rtdw);
    const std::vector<std::uint8_t> outputsBefore = outputBytes(host());
    S().methods.outputs(&S(), -5);
    EXPECT_EQ(bytesOf(rtb), bytesOf(expected));
    EXPECT_EQ(stateBytes(instance().rtdw), statesBefore);
    EXPECT_EQ(outputBytes(host()), outputsBefore);
}

// The six parameter-rate outputs, so that a test can give its expectation as one braced list. All
// are floats, so two values in the wrong order still compile.
struct ParameterOutputs {
    float reverseRatio, pedalOff, torqueOff, inertia, stepUp, stepDown;
};

// The order here must follow the fields of ParameterOutputs, as the list is matched by position.
ParameterOutputs parameterOutputs(const tcu::TcuBlockOutputs& rtb) {
    return {rtb.reverseRatio, rtb.pedalOffThreshold, rtb.torqueOffThreshold, rtb.vehicleInertia, rtb.actuatorStepUp,
            rtb.actuatorStepDown};
}

void expectParameterOutputs(const tcu::TcuBlockOutputs& rtb, const ParameterOutputs& e) {
    // Compares with exact equality and no tolerance. A failure names the field but not the calling
    // case, which is why the tests that loop over cases set a SCOPED_TRACE first.
    const ParameterOutputs a = parameterOutputs(rtb);
    EXPECT_EQ(a.reverseRatio, e.reverseRatio);
    EXPECT_EQ(a.pedalOff, e.pedalOff);
    EXPECT_EQ(a.torqueOff, e.torqueOff);
    EXPECT_EQ(a.inertia, e.inertia);
    EXPECT_EQ(a.stepUp, e.stepUp);
    EXPECT_EQ(a.stepDown, e.stepDown);
}

// The results when the host delivers no usable calibration. The pedal-off threshold of 5 is the
// compiled on threshold 10 less the hysteresis 5.
const ParameterOutputs kBuiltParameterOutputs = {-12.806557f, 5.0f, 15.0f, 141.41115f, 10.0f, 10.0f};

TEST_F(TcuUnitTest, ParameterRateOutputsFromCompiledCalibration) {
    // Goes no further than allocation, because tcuStartUp already runs the parameter outputs and
    // would hide the zeros expected after flag 151. The values may appear only after flag 117 and
    // the parameter-rate call.
    sizeAndAllocate();
    tcuCallFlag(session, 151);
    expectParameterOutputs(instance().rtb, {0, 0, 0, 0, 0, 0});
    tcuCallFlag(session, 117);
    tcuParameterOutputs(session);
    expectParameterOutputs(instance().rtb, kBuiltParameterOutputs);
}

// Reverse is the last of twelve ratios. The other eleven stay 0, which suits a test that looks
// only at the parameter-rate outputs.
std::array<float, 12> ratiosWithReverse(float reverse) {
    std::array<float, 12> ratios{};
    ratios[11] = reverse;
    return ratios;
}

TEST_F(TcuUnitTest, HostCalibrationReplacesCompiledValues) {
    host().parameters[2] = bytesOf(30.0f);   // pedalOnThreshold
    host().parameters[3] = bytesOf(40.0f);   // pedalHysteresis: a negative off threshold is not limited
    host().parameters[30] = bytesOf(20.0f);  // stepPeriodMs
    host().parameters[33] = bytesOf(ratiosWithReverse(-9.5f));
    ASSERT_TRUE(tcuStartUp(session));
    // The pedal-off threshold is 30 - 40 = -10, and the one step period of 20 sets both actuator
    // steps. Nothing was delivered for 15 and 141.41115, so they keep their compiled values.
    expectParameterOutputs(instance().rtb, {-9.5f, -10.0f, 15.0f, 141.41115f, 20.0f, 20.0f});

    // A second fetch wins for what it delivers; the outputs follow at the next parameter-rate call.
    host().parameters[2] = bytesOf(12.0f);
    // Withdrawn from the host, so that the second fetch delivers nothing for this entry.
    host().parameters.erase(3);
    tcuCallFlag(session, simhost::kFlagProcessParameters);
    EXPECT_EQ(instance().rtb.pedalOffThreshold, -10.0f);
    tcuParameterOutputs(session);
    EXPECT_EQ(instance().rtb.pedalOffThreshold, -28.0f);  // 12 - 40: entry 3 keeps the first fetch's value
}

// Two blocks of the unit in one process (one loaded library): each has the calibration its own host
// delivered; a fetch by one never changes what the other reads.
TEST_F(TcuUnitTest, EachBlockKeepsItsOwnCalibration) {
    TcuSession other;
    other.unit = session.unit;  // the same loaded library
    other.host = simHostCreate(unitHostConfig());
    host().parameters[2] = bytesOf(30.0f);  // pedalOnThreshold of this block only
    ASSERT_TRUE(tcuStartUp(session));
    // Both blocks start before the first check. The second one's fetch has then had its chance to
    // replace the 30 of the first with its own compiled 10.
    ASSERT_TRUE(tcuStartUp(other));
    // The fixture's instance() belongs to the test's own session, so the other instance is taken
    // from data-work element 0 of its host, which exists only after start-up.
    auto& otherInstance = *static_cast<tcu::TcuInstance*>(other.host->S.dwork[0].data);
    EXPECT_EQ(instance().rtb.pedalOffThreshold, 25.0f);     // 30 - 5
    EXPECT_EQ(otherInstance.rtb.pedalOffThreshold, 5.0f);  // as built: 10 - 5
    other.host->parameters[2] = bytesOf(60.0f);
    tcuCallFlag(other, simhost::kFlagProcessParameters);
    tcuParameterOutputs(other);
    // Recomputed for both blocks before either is checked. If they shared their calibration, this
    // block would now show 60 - 5 = 55 instead of 25.
    tcuParameterOutputs(session);
    EXPECT_EQ(otherInstance.rtb.pedalOffThreshold, 55.0f);
    EXPECT_EQ(instance().rtb.pedalOffThreshold, 25.0f);
    other.unit = TcuUnit{};  // unloaded with this test's session
}

TEST_F(TcuUnitTest, RefusalAndMissingValuesKeepCompiledCalibration) {
    struct Case {
        const char* name;
        // Index of the first entry that the host refuses; -1 refuses none.
        int refuseFrom;
        // When false, the host holds no values, so a fetch can succeed and still bring nothing.
        bool deliver;
        ParameterOutputs expected;
    };
    // Refused from entry 3, only entry 2 arrives: 30 less the compiled hysteresis 5 gives 25. Had
    // the later entries been taken too, the threshold would be 30 - 1 = 29 and the actuator steps
    // 50.
    const Case cases[] = {
        {"refused from entry 3", 3, true, {-12.806557f, 25.0f, 15.0f, 141.41115f, 10.0f, 10.0f}},
        {"refused from entry 0", 0, true, kBuiltParameterOutputs},
        {"success without values", -1, false, kBuiltParameterOutputs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads afresh for each case, so that neither host settings nor values fetched in one case
        // reach the next.
        load(unitHostConfig());
        if (c.deliver) {
            host().parameters[2] = bytesOf(30.0f);
            host().parameters[3] = bytesOf(1.0f);
            host().parameters[30] = bytesOf(50.0f);
        }
        host().refuseParameterFrom = c.refuseFrom;
        ASSERT_TRUE(tcuStartUp(session));
        expectParameterOutputs(instance().rtb, c.expected);
    }
}

// The three entries are too long, too short and one element short. Each has to be turned down
// whole, as a partly copied value would change an output compared here.
TEST_F(TcuUnitTest, CalibrationOfTheWrongSizeIsNotCopied) {
    host().parameters[2] = bytesOf(30.0);  // a double where the entry is a single
    host().parameters[3] = std::vector<std::uint8_t>(2, 0);
    // Eleven floats make 44 bytes, where the full set of twelve ratios takes 48.
    host().parameters[33] = bytesOf(std::array<float, 11>{});
    ASSERT_TRUE(tcuStartUp(session));
    expectParameterOutputs(instance().rtb, kBuiltParameterOutputs);
}

TEST_F(TcuUnitTest, FetchWithoutServiceFunctionChangesNothing) {
    host().parameters[2] = bytesOf(30.0f);
    ASSERT_TRUE(tcuStartUp(session));
    // Shows that the fetch works while the service function is there: 30 - 5.
    EXPECT_EQ(instance().rtb.pedalOffThreshold, 25.0f);
    host().parameters[2] = bytesOf(50.0f);
    host().serviceCalls.clear();
    // Removed only after start-up. The 50 now waiting at the host would give 45 if it were
    // fetched, so a steady 25 shows that the earlier values were kept.
    S().hostServiceCall = nullptr;
    tcuCallFlag(session, simhost::kFlagProcessParameters);
    tcuParameterOutputs(session);
    EXPECT_EQ(instance().rtb.pedalOffThreshold, 25.0f);
    EXPECT_TRUE(host().serviceCalls.empty());
}

// Every method and callback of a unit whose instance cannot be reached: nothing is written, nothing fails.
void runEveryMethod(TcuSession& session) {
    SimStruct& S = session.host->S;
    for (double flag : {101.0, 111.0, 151.0, 117.0, 118.0, 104.0, 105.0, 144.0, 145.0, 107.0, 152.0}) tcuCallFlag(session, flag);
    // The parameter task and the three model-reference callbacks are called directly and not
    // through a flag. Each pointer is tested first, since a sizes call that ended early leaves
    // callbacks unregistered.
    if (S.methods.outputs) S.methods.outputs(&S, -5);
    if (S.modelRef.systemInitialize) S.modelRef.systemInitialize(&S);
    if (S.modelRef.systemReset) S.modelRef.systemReset(&S);
    if (S.modelRef.periodicOutputUpdate) S.modelRef.periodicOutputUpdate(&S, 0);
}

TEST_F(TcuUnitTest, MissingDataWorkMakesEveryMethodReturn) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below must not capture anything; the host to
        // damage comes in as the argument.
        void (*breakIt)(SimHost& host);
    };
    const Case cases[] = {
        {"no data pointer", [](SimHost& h) { h.S.dwork[0].data = nullptr; }},
        {"too small", [](SimHost& h) { h.S.dwork[0].byteSize = 8; }},
        {"misaligned", [](SimHost& h) {
             // Moves the start by one byte and takes one byte off the size, so that the recorded
             // end of the element still matches the end of the real buffer.
             h.S.dwork[0].data = static_cast<char*>(h.S.dwork[0].data) + 1;
             h.S.dwork[0].byteSize -= 1;
         }},
        {"no element", [](SimHost& h) { h.S.numDWork = 0; }},
        {"no element table", [](SimHost& h) { h.S.dwork = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(unitHostConfig());
        // Stops after allocation: there is an element to damage, but set-up has not yet run on the
        // intact instance, which would have left a plugin event and a mapping record.
        sizeAndAllocate();
        c.breakIt(host());
        fillOutputs(kSentinel);
        runEveryMethod(session);
        EXPECT_EQ(output(8), -1000.0f);  // mdlStart needs no instance for the start value
        EXPECT_EQ(output(0), kSentinel);
        // With a reachable instance, set-up records an event and hands over its mapping. Both must
        // be absent, even though every method was called.
        EXPECT_TRUE(host().pluginEvents.empty());
        EXPECT_EQ(host().mappingRecord, nullptr);
    }
}

TEST_F(TcuUnitTest, PortsThatDoNotMatchTheDeclarationAreNotUsed) {
    struct Case {
        const char* name;
        void (*breakIt)(SimHost& host);
        // The error id expected from the host, or null where the outputs are skipped without an
        // error.
        const char* raised;
    };
    const Case cases[] = {
        {"narrow actuator speeds", [](SimHost& h) { h.S.inputs[3].width = 1; }, nullptr},
        {"selector as single", [](SimHost& h) { h.S.inputs[7].dataTypeId = simhost::kDataTypeSingle; }, nullptr},
        {"missing output buffer", [](SimHost& h) { h.S.outputs[12].signal = nullptr; }, nullptr},
        {"fewer inputs", [](SimHost& h) { h.S.numInputPorts = 10; },
         "Simulink:SFunctions:SimStructLevel2InvalidInputPortNumber"},
        {"input without feedthrough", [](SimHost& h) { h.S.inputs[4].directFeedthrough = false; },
         "Simulink:SFunctions:SimStructLevel2InvalidAccessToNonDirectFeedthroughInputSignal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(unitHostConfig());
        ASSERT_TRUE(tcuStartUp(session));
        // Damaged only after a complete start-up, so that registration and start succeed and the
        // mismatch is first met by the step.
        c.breakIt(host());
        fillOutputs(kSentinel);
        tcuStep(session);
        // The callback is a second way into the outputs and has to make the same port checks as
        // the step.
        S().modelRef.periodicOutputUpdate(&S(), 0);
        EXPECT_EQ(output(8), kSentinel);
        // One error for the step and one for the callback, hence two equal entries.
        if (c.raised) EXPECT_EQ(host().raisedErrors, std::vector<std::string>(2, c.raised));
        else EXPECT_TRUE(host().raisedErrors.empty());
    }
}

// Arguments of the sizes call: errors raised through the host, a SimStruct argument that is not one.
struct SizesArguments {
    const char* name;
    int nlhs;
    int nrhs;
    double flag;
    const char* raised;
};

TEST_F(TcuUnitTest, BadSizesCallsRaiseHostErrors) {
    // Each case has one thing wrong. NaN and 1e300 have no int value and must be refused under the
    // same id as 0.5, while 3 is a whole number but not a flag accepted here.
    const SizesArguments cases[] = {
        {"three arguments", 1, 3, 0, "Simulink:SFunctions:SimStructTooFewRHSArguments"},
        {"two results", 2, 4, 0, "Simulink:SFunctions:SimStructTooManyLHSArguments"},
        {"fractional flag", 1, 4, 0.5, "Simulink:SFunctions:SimStructForthRHSArgIsNotInteger"},
        {"NaN flag", 1, 4, std::numeric_limits<double>::quiet_NaN(), "Simulink:SFunctions:SimStructForthRHSArgIsNotInteger"},
        {"huge flag", 1, 4, 1e300, "Simulink:SFunctions:SimStructForthRHSArgIsNotInteger"},
        {"flag 3", 1, 4, 3, "Simulink:SFunctions:SimStructInvalidFlagPassedToSfcn"},
    };
    for (const SizesArguments& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded errors are compared with a list of exactly one entry, so each case needs a
        // new host.
        load(unitHostConfig());
        std::vector<mxArray*> args;
        // Builds four arrays even for the case with three arguments; nrhs alone tells the unit how
        // many of them count.
        for (int i = 0; i < 4; ++i) args.push_back(simHostCreateDoubleMatrix(&host().lib, 1, 1));
        static_cast<double*>(args[3]->data)[0] = c.flag;
        const mxArray* prhs[4] = {args[0], args[1], args[2], args[3]};
        // Two places, because one case announces two results. The first must still be null after
        // an error.
        mxArray* plhs[2] = {nullptr, nullptr};
        session.unit.mexFunction(c.nlhs, plhs, c.nrhs, prhs);
        EXPECT_EQ(host().raisedErrors, std::vector<std::string>{c.raised});
        EXPECT_EQ(plhs[0], nullptr);
        for (mxArray* a : args) simHostDestroyArray(a);
    }
}

TEST_F(TcuUnitTest, SFunctionNameMismatchIsRaised) {
    SimHostConfig config = unitHostConfig();
    // Has to be set before load, which builds the host from this configuration.
    config.sfunctionName = "OTHER_msf";
    load(config);
    EXPECT_TRUE(tcuSizesCall(session).empty());
    EXPECT_EQ(host().raisedErrors, std::vector<std::string>{"Simulink:SFunctions:SimStructSFunctionNameMismatch"});
    // No ports means that the mismatch was noticed before the sizes method declared anything.
    EXPECT_EQ(S().numInputPorts, 0);
}

TEST_F(TcuUnitTest, SimStructArgumentThatIsNotAnAddressIsACommandLineQuery) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each set spoils one element: NaN, a fraction, a negative number, 4294967296, which is one
    // past the largest 32-bit value, and finally a third element other than the marker. None may
    // be turned into a pointer.
    const std::array<double, 3> arguments[] = {
        {nan, 0, simhost::kSimStructMarker}, {0.5, 0, simhost::kSimStructMarker}, {-1, 0, simhost::kSimStructMarker},
        {0, 4294967296.0, simhost::kSimStructMarker}, {1, 0, 8480228.0}};
    for (const auto& values : arguments) {
        mxArray* argument = simHostCreateDoubleMatrix(&host().lib, 1, 3);
        std::memcpy(argument->data, values.data(), sizeof values);
        mxArray* flag = simHostCreateDoubleMatrix(&host().lib, 1, 1);
        // The one flag array fills three argument places, so it is destroyed only once below.
        const mxArray* prhs[4] = {flag, argument, flag, flag};
        mxArray* plhs[1] = {nullptr};
        session.unit.mexFunction(1, plhs, 4, prhs);
        ASSERT_NE(plhs[0], nullptr);
        EXPECT_EQ(mxGetPr(plhs[0])[simhost::kSizesInputPorts], 16);
        // The query has to be answered without the host, so no service call may be recorded.
        EXPECT_TRUE(host().serviceCalls.empty());
        simHostDestroyArray(plhs[0]);
        simHostDestroyArray(argument);
        simHostDestroyArray(flag);
    }
}

TEST_F(TcuUnitTest, MethodCallWithoutSimStructOrFlagDoesNothing) {
    mxArray* flag = simHostCreateDoubleMatrix(&host().lib, 1, 1);
    static_cast<double*>(flag->data)[0] = 104;
    const mxArray* prhs[4] = {flag, flag, flag, flag};
    mxArray* noSimStruct[2] = {nullptr, nullptr};
    // A negative nlhs marks a method call, with the SimStruct travelling in plhs[1]. Here that
    // place is null, and in the next call there is no array at all; both calls pass by returning.
    session.unit.mexFunction(-1, noSimStruct, 4, prhs);
    session.unit.mexFunction(-1, nullptr, 4, prhs);
    mxArray* withSimStruct[2] = {nullptr, reinterpret_cast<mxArray*>(&S())};
    // The value 104 is still there in prhs[3], but nrhs says that only three arguments count. The
    // unit must go by the count and report an invalid flag.
    session.unit.mexFunction(-1, withSimStruct, 3, prhs);  // no flag argument
    EXPECT_EQ(std::string(S().errorStatus), diagnostic("SimStructInvalidFlagInSimulinkC", "QORVA_DCT_AT_msf"));
    simHostDestroyArray(flag);
}

}  // namespace
