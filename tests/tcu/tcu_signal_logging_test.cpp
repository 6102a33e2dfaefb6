// Logging of gear_ratio and flag_shift through the test host's signal repository and logging to file:
// set-up per host configuration, the step's writes through the log hook, and clean-up.
#include <algorithm>
#include <functional>
#include <optional>

#include "tcu_unit_fixture.h"

namespace {

using tcu::TcuLoggedSignal;

// The quotes are part of both path constants, because the recorded calls show string arguments in
// quotes. The label'...' form shows the bare text, so where a label is expected for flag_shift the
// first and last character are cut off again.
const std::string kGearPath = "\"QORVA_DCT_AT/TCU_Main/GearControl\"";
const std::string kFlagPath = "\"QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/TCU_Clutch_Control/flag_shift\"";

// Drives the unit's signal logging from outside and reads back what the host saw. startWith loads
// and starts the unit; the logging calls made on the way appear as text in host().loggingCalls,
// and the handles they returned lie in the instance's rtdw. write then goes through the model's
// log hook, and what arrives ends up in host().signalWrites. The tests compare those two records
// with the handle names the host gives out.
class TcuLoggingTest : public TcuUnitTest {
protected:
    // Loads the unit into a host with the given logging configuration and runs it up to the start.
    void startWith(const std::function<void(SimHostConfig&)>& configure) {
        // The configuration must be complete before load, which takes it as its argument. A test
        // that has to change the loaded host before start-up cannot use this helper.
        SimHostConfig config = unitHostConfig();
        configure(config);
        load(config);
        // A fatal assertion inside a helper leaves only the helper, so after a failed start the
        // calling test still runs on.
        ASSERT_TRUE(tcuStartUp(session));
    }

    // Returns a reference to the host's own list, so clearing host().loggingCalls or making
    // further calls shows here at once.
    const std::vector<std::string>& calls() { return host().loggingCalls; }

    // rfind with position 0 can match only at the start of a call, so "rtwGetAccessor" finds
    // "rtwGetAccessor(descriptor1,sdiIntervals)" whatever its arguments are. The empty prefix
    // matches any recorded call.
    bool called(const std::string& prefix) {
        return std::any_of(calls().begin(), calls().end(),
                           [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }

    std::string handle(const void* pointer) { return simHostHandleName(host(), pointer); }

    // The value travels as an untyped pointer, so the caller must pass the type that belongs to
    // the signal: float for gearRatio, bool for flagShift.
    void write(TcuLoggedSignal signal, const void* value) {
        const tcu::TcuSignalLogHook& hook = instance().model.signalLog;
        // Stops before calling through an empty function pointer, which would crash the test
        // program instead of failing one test.
        ASSERT_NE(hook.write, nullptr);
        hook.write(hook.context, signal, value);
    }
};

// Pins down the complete call sequence for gear_ratio under the default configuration, then checks
// for flag_shift only the calls whose arguments differ.
TEST_F(TcuLoggingTest, SetUpOfGearRatioCallsTheHostInOrder) {
    startWith([](SimHostConfig&) {});
    // The sequence has two halves. The first builds the queue for the repository: seven labels are
    // taken, used for the queue and its export name, and then all seven are freed. The second,
    // from rtwIsLoggingToFile on, builds the tree, descriptor and accessor for logging to file.
    // The "single" leaf and type1 belong to this signal; flag_shift has "logical" and type8.
    const std::vector<std::string> gearRatio = {
        "sdiGetSlioCatalogue(null)",
        "rtwDisableStreamingToRepository(catalogue1)",
        "sdiGetLabelFromChars(\"\")",
        "sdiGetLabelFromChars(\"\")",
        "sdiGetLabelFromChars(\"gear_ratio\")",
        "sdiGetLabelFromChars(" + kGearPath + ")",
        "sdiGetLabelFromChars(\"\")",
        "sdiGetLabelFromChars(\"\")",
        "sdiGetLabelFromChars(\"gear_ratio\")",
        "sdiAsyncRepoGetBuiltInDataTypeHandle(1)",
        "slSigLogGetForEachDimsForRefModel(32)",
        "sdiAsyncRepoCreateAsyncioQueue(type1,{[1],label'QORVA_DCT_AT/TCU_Main/GearControl',label'',label'',2,"
        "label'gear_ratio',null},null,\"3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a6c94\",0,[1],0,1,\"\")",
        "sdiSetSignalSampleTimeString(queue1,\"0.01\",0.01,0.25)",
        "sdiSetRunStartTime(queue1,0)",
        "sdiAsyncRepoSetSignalExportSettings(queue1,1,0)",
        "sdiAsyncRepoSetSignalExportName(queue1,label'',label'',label'gear_ratio')",
        "sdiFreeLabel(label'gear_ratio')",
        "sdiFreeLabel(label'')",
        "sdiFreeLabel(label'')",
        "sdiFreeLabel(label'gear_ratio')",
        "sdiFreeLabel(label'QORVA_DCT_AT/TCU_Main/GearControl')",
        "sdiFreeLabel(label'')",
        "sdiFreeLabel(label'')",
        "rtwIsLoggingToFile(catalogue1)",
        "slSigLogGetForEachDimsForRefModel(32)",
        "rtwGetTreeVector()",
        "rtwAddLeafNode(1,\"\",\"zoh\",0,[1 1],\"single\",\"\",\"0.01\",0.01,0.25,tree1)",
        "rtwGetSignalDescriptor(tree1,1,1,0,1,\"\",\"gear_ratio\",null," + kGearPath + ",2,0,catalogue1,null,0,0,0)",
        "sdiSlioIsLoggingSignal(null," + kGearPath + ",2,\"\")",
        "rtwLoggingOverride(descriptor1,catalogue1)",
        "sdiGetLoggingIntervals(null)",
        "rtwGetAccessor(descriptor1,sdiIntervals)",
        "rtwAddR2Client(accessor1,descriptor1,catalogue1,\"\",1)",
    };
    // Both signals make the same number of calls, 33 each, so 66 in all. The fatal check also
    // keeps the iterator ranges below inside the list.
    ASSERT_EQ(calls().size(), 2 * gearRatio.size());
    EXPECT_EQ(std::vector<std::string>(calls().begin(), calls().begin() + long(gearRatio.size())), gearRatio);

    // flag_shift: the same sequence with its own column.
    const std::vector<std::string> flagShiftLines = {
        "sdiGetLabelFromChars(" + kFlagPath + ")",
        "sdiAsyncRepoGetBuiltInDataTypeHandle(8)",
        "sdiAsyncRepoCreateAsyncioQueue(type8,{[1],label'" + kFlagPath.substr(1, kFlagPath.size() - 2) +
            "',label'',label'',1,label'test123',null},null,\"a71e09d3-2c5f-4b8e-b6a4-0f93d1c7e258\",0,[1],0,1,\"\")",
        "sdiAsyncRepoSetSignalExportName(queue2,label'test123',label'test123',label'')",
        "rtwAddLeafNode(8,\"test123\",\"zoh\",0,[1 1],\"logical\",\"\",\"0.01\",0.01,0.25,tree2)",
        "rtwGetSignalDescriptor(tree2,1,1,0,1,\"test123\",\"\",null," + kFlagPath + ",1,0,catalogue2,null,0,0,0)",
        "sdiSlioIsLoggingSignal(null," + kFlagPath + ",1,\"test123\")",
        "rtwAddR2Client(accessor2,descriptor2,catalogue2,\"\",1)",
    };
    // The search starts behind the 33 calls of gear_ratio, so a line can be satisfied only by the
    // second signal's calls. Their order among themselves is left open here.
    for (const std::string& line : flagShiftLines)
        EXPECT_NE(std::find(calls().begin() + long(gearRatio.size()), calls().end(), line), calls().end()) << line;

    // Zero shows that each label taken during set-up was given back, for both signals.
    EXPECT_EQ(host().liveLabels, 0);
    // The host numbers each kind of handle separately, and gear_ratio is set up first, so it holds
    // number 1 and flag_shift number 2.
    EXPECT_EQ(handle(instance().rtdw.gearRatioQueue), "queue1");
    EXPECT_EQ(handle(instance().rtdw.gearRatioAccessor), "accessor1");
    EXPECT_EQ(handle(instance().rtdw.flagShiftQueue), "queue2");
    EXPECT_EQ(handle(instance().rtdw.flagShiftAccessor), "accessor2");
    // The hook gets this pointer back with each write. It must be the instance itself, since that
    // is where the handles are kept.
    EXPECT_EQ(instance().model.signalLog.context, &instance());
}

// One host configuration and what set-up must make of it. The handles are compared by name; the
// call prefixes are looked up without regard to their order.
struct LoggingCase {
    const char* name;
    // Applied to a fresh default configuration, so a case states only what differs from the
    // default.
    std::function<void(SimHostConfig&)> configure;
    const char* queue;     // handle names of gear_ratio after set-up
    const char* accessor;
    std::vector<std::string> present;  // call prefixes made
    // An empty string in this list demands that no logging call was made, because it is a prefix
    // of every call.
    std::vector<std::string> absent;   // call prefixes not made
};

// Queue and accessor are set up independently: either can be "null" while the other exists. Only
// the two mode settings suppress both, and then no logging call is made at all.
TEST_F(TcuLoggingTest, SetUpPerHostConfiguration) {
    // Each case stops the sequence at a different point. With loggingOverride at 0, for instance,
    // rtwLoggingOverride is still called, but the intervals, the accessor and the client are not,
    // so the accessor stays "null" while queue1 exists.
    const LoggingCase cases[] = {
        {"streaming to the repository off", [](auto& c) { c.logging.disableStreaming = 1; }, "null", "accessor1",
         {"rtwAddR2Client(accessor1"}, {"sdiGetLabelFromChars", "sdiAsyncRepoCreateAsyncioQueue"}},
        {"no catalogue", [](auto& c) { c.logging.catalogue = false; }, "queue1", "null",
         {"sdiAsyncRepoCreateAsyncioQueue(type1,{[1],label'QORVA_DCT_AT/TCU_Main/GearControl'"},
         {"rtwDisableStreamingToRepository", "rtwIsLoggingToFile", "rtwGetTreeVector"}},
        {"no queue made", [](auto& c) { c.logging.queueCreated = false; }, "null", "accessor1",
         {"sdiFreeLabel", "rtwGetAccessor"}, {"sdiSetSignalSampleTimeString", "sdiSetRunStartTime",
                                             "sdiAsyncRepoSetSignalExportSettings", "sdiAsyncRepoSetSignalExportName"}},
        {"not logging to file", [](auto& c) { c.logging.loggingToFile = 0; }, "queue1", "null", {},
         {"rtwGetTreeVector", "sdiSlioIsLoggingSignal"}},
        {"logging overridden", [](auto& c) { c.logging.loggingOverride = 0; }, "queue1", "null",
         {"sdiSlioIsLoggingSignal", "rtwLoggingOverride"}, {"rtwGetAccessor", "rtwAddR2Client", "sdiGetLoggingIntervals"}},
        {"logging record", [](auto& c) { c.logging.loggingRecord = true; }, "queue1", "accessor1",
         {"rtwGetAccessor(descriptor1,recordIntervals)", "rtwAddR2Client(accessor1,descriptor1,catalogue1,\"tmp_raccel_logsout\",1)"},
         {"sdiGetLoggingIntervals"}},
        // "" prefixes every call: no logging call at all
        {"simulation mode 3", [](auto& c) { c.simulationMode = 3; }, "null", "null", {}, {""}},
        {"second mode word 4", [](auto& c) { c.logging.secondModeWord = 4; }, "null", "null", {}, {""}},
        {"inside a for-each subsystem", [](auto& c) { c.logging.forEachDims = {3, 2}; }, "queue1", "accessor1",
         {"sdiCreateForEachParent({[1],label'QORVA_DCT_AT/TCU_Main/GearControl',label'',label'',2,label'gear_ratio',"
          "null},null,0,label'',label'',label'gear_ratio',[3 2])",
          "sdiUpdateForEachLeafName(parent1,", "sdiAttachForEachIterationToParent(parent1,queue1,0)",
          "sdiFreeName(name1)",
          "rtwGetSignalDescriptor(tree1,1,1,0,1,\"\",\"gear_ratio\",null,\"QORVA_DCT_AT/TCU_Main/GearControl\",2,0,"
          "catalogue1,[3 2],2,0,0)"},
         {}},
        {"for-each without a queue", [](auto& c) {
             // The for-each parent and its name are created before it matters whether a queue
             // exists. Without one only the attachment is left out, and the name must still be
             // freed.
             c.logging.forEachDims = {4};
             c.logging.queueCreated = false;
         }, "null", "accessor1", {"sdiCreateForEachParent", "sdiFreeName(name1)"}, {"sdiAttachForEachIterationToParent"}},
    };
    for (const LoggingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the unit anew for each case, so handle numbers start at 1 again and no call of an
        // earlier case can match.
        startWith(c.configure);
        EXPECT_EQ(handle(instance().rtdw.gearRatioQueue), c.queue);
        EXPECT_EQ(handle(instance().rtdw.gearRatioAccessor), c.accessor);
        for (const std::string& prefix : c.present) EXPECT_TRUE(called(prefix)) << prefix;
        for (const std::string& prefix : c.absent) EXPECT_FALSE(called(prefix)) << prefix;
        // Labels and names must balance on each path, including those where no queue was made or
        // set-up ended early.
        EXPECT_EQ(host().liveLabels, 0);
        EXPECT_EQ(host().liveNames, 0);
    }
}

// The steps of startWith are written out here because the intercept has to be installed after
// load, when the host exists, and before start-up, when the logging calls are made.
TEST_F(TcuLoggingTest, AFullPathFilledByTheHostReachesTheLoggingCalls) {
    SimHostConfig config = unitHostConfig();
    load(config);
    host().interceptService = [](int code, int, void* data) -> std::optional<int> {
        // Data can be null for a request with this code, so it is tested before the cast. The
        // lambda only fills in the path and returns no answer of its own.
        if (code == 64 && data) static_cast<tcu::TcuMappingRecord*>(data)->fullPath = "Top/Controller";
        return std::nullopt;
    };
    ASSERT_TRUE(tcuStartUp(session));
    // In the default set-up these five calls show null in the place where the path stands here.
    for (const char* prefix :
         {"sdiGetSlioCatalogue(\"Top/Controller\")",
          "sdiAsyncRepoCreateAsyncioQueue(type1,{[1],label'QORVA_DCT_AT/TCU_Main/GearControl',label'',label'',2,"
          "label'gear_ratio',null},\"Top/Controller\",",
          "rtwGetSignalDescriptor(tree1,1,1,0,1,\"\",\"gear_ratio\",\"Top/Controller\",",
          "sdiSlioIsLoggingSignal(\"Top/Controller\",", "sdiGetLoggingIntervals(\"Top/Controller\")"})
        EXPECT_TRUE(called(prefix)) << prefix;
}

// Counterpart to the for-each cases above: without dimensions, not even the name handling may run.
TEST_F(TcuLoggingTest, NoForEachMeansNoForEachCalls) {
    startWith([](SimHostConfig&) {});
    for (const char* name : {"sdiCreateForEachParent", "sdiUpdateForEachLeafName", "sdiAttachForEachIterationToParent",
                             "sdiFreeName"})
        EXPECT_FALSE(called(name)) << name;
}

// Checks which time a write carries. The top task id is an index into rootSampleTimeTasks, and the
// entry found there is an index into rootTaskTimes.
TEST_F(TcuLoggingTest, StepWritesGoToTheHandlesAtTheTaskTime) {
    startWith([](SimHostConfig&) {});
    const float ratio = 3.25f;
    const bool shifting = true;
    simHostSetTaskTimes(host(), 0.0);
    host().rootTaskTimes = {0.5, 0.75};
    host().rootSampleTimeTasks = {1, 5};
    simHostSetTaskTimes(host(), 0.0);
    struct ClockCase {
        std::int32_t topTaskId;
        double time;
    };
    // Id 0 gives task 1 and so time 0.75. Id 1 gives task 5, which has no entry among the two
    // times; ids 2 and -1 lie outside the task table. All three are expected to fall back to the
    // first time, 0.5.
    for (const ClockCase& c : {ClockCase{0, 0.75}, ClockCase{1, 0.5}, ClockCase{2, 0.5}, ClockCase{-1, 0.5}}) {
        SCOPED_TRACE(c.topTaskId);
        host().rootTaskTimes[0] = 0.5;
        host().rootTaskTimes[1] = 0.75;
        instance().model.topTaskIds[0] = c.topTaskId;
        // Emptied for each case, so that entries 0 and 1 are the two writes made just below.
        host().signalWrites.clear();
        write(TcuLoggedSignal::gearRatio, &ratio);
        write(TcuLoggedSignal::flagShift, &shifting);
        ASSERT_EQ(host().signalWrites.size(), 2u);
        const SimSignalWrite& gear = host().signalWrites[0];
        EXPECT_EQ(gear.queue, "queue1");
        EXPECT_EQ(gear.accessor, "accessor1");
        EXPECT_EQ(gear.flags, 0);
        EXPECT_EQ(gear.time, c.time);
        // 3.25 has an exact float representation, so the recorded double can be compared for
        // equality.
        EXPECT_EQ(gear.value, 3.25);
        const SimSignalWrite& flag = host().signalWrites[1];
        EXPECT_EQ(flag.queue, "queue2");
        EXPECT_EQ(flag.accessor, "accessor2");
        // The host records values as numbers, so a true flag arrives as 1.0.
        EXPECT_EQ(flag.value, 1.0);
    }
}

// Three situations in turn: handles but the output switch off, no handles at all, and an accessor
// without a queue. Only the last may produce a write, as one handle is enough.
TEST_F(TcuLoggingTest, WritesNeedAHandleAndTheLogOutputSwitch) {
    const float ratio = 1.5f;
    startWith([](SimHostConfig& c) { c.logging.logOutput = 0; });
    write(TcuLoggedSignal::gearRatio, &ratio);
    EXPECT_TRUE(host().signalWrites.empty());

    startWith([](SimHostConfig& c) { c.simulationMode = 3; });
    write(TcuLoggedSignal::gearRatio, &ratio);
    EXPECT_TRUE(host().signalWrites.empty());

    startWith([](SimHostConfig& c) { c.logging.disableStreaming = 1; });
    write(TcuLoggedSignal::gearRatio, &ratio);
    ASSERT_EQ(host().signalWrites.size(), 1u);
    EXPECT_EQ(host().signalWrites[0].queue, "null");
    EXPECT_EQ(host().signalWrites[0].accessor, "accessor1");
    EXPECT_EQ(host().signalWrites[0].value, 1.5);
}

// Clean-up must also clear the handles, as that is what makes a second clean-up and a late write
// harmless.
TEST_F(TcuLoggingTest, CleanUpEndsEveryHandleOnceAndClearsThem) {
    startWith([](SimHostConfig&) {});
    // Drops the set-up calls, so the comparison below sees clean-up alone.
    host().loggingCalls.clear();
    tcuShutDown(session);
    // For each signal the queue ends before the accessor. The queue is handed over by address,
    // which the host shows as "&queue1", while the accessor is passed as it is.
    EXPECT_EQ(calls(), (std::vector<std::string>{"sdiTerminateStreaming(&queue1)", "rtwDestructAccessorPointer(accessor1)",
                                                  "sdiTerminateStreaming(&queue2)", "rtwDestructAccessorPointer(accessor2)"}));
    for (const void* h : {instance().rtdw.gearRatioQueue, instance().rtdw.gearRatioAccessor,
                          instance().rtdw.flagShiftQueue, instance().rtdw.flagShiftAccessor})
        EXPECT_EQ(h, nullptr);
    host().loggingCalls.clear();
    // Asks for the same clean-up a second time. If a handle were still set, it would be ended
    // twice.
    tcuCallFlag(session, simhost::kFlagCleanupRuntimeResources);
    EXPECT_TRUE(calls().empty());
    const float ratio = 2.0f;
    // The hook is still in place after clean-up, so the missing handles are what stops this write.
    write(TcuLoggedSignal::gearRatio, &ratio);
    EXPECT_TRUE(host().signalWrites.empty());
}

// Handles that were never made must not be ended, whether both are missing or only the queues.
TEST_F(TcuLoggingTest, CleanUpWithoutHandlesCallsNothing) {
    for (const auto& configure : std::vector<std::function<void(SimHostConfig&)>>{
             [](SimHostConfig& c) { c.simulationMode = 3; }, [](SimHostConfig& c) { c.logging.secondModeWord = 4; }}) {
        startWith(configure);
        tcuShutDown(session);
        // The list was not cleared after the start, so this covers set-up as well as clean-up.
        EXPECT_TRUE(calls().empty());
    }
    // With streaming off only the accessors exist, so clean-up has two calls instead of four.
    startWith([](SimHostConfig& c) { c.logging.disableStreaming = 1; });
    host().loggingCalls.clear();
    tcuShutDown(session);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rtwDestructAccessorPointer(accessor1)",
                                                  "rtwDestructAccessorPointer(accessor2)"}));
}

}  // namespace

namespace {

// Through whole steps of the loaded unit: every step logs gear_ratio and flag_shift once, and from the
// second step on the downshift search reports to the host that it reset its loop memory.
TEST_F(TcuLoggingTest, StepsLogBothSignalsAndRaiseTheStateResetFlag) {
    startWith([](SimHostConfig&) {});
    // Leaves only the writes of the steps, so the counts 2 and 4 below mean one write per signal
    // and step.
    host().signalWrites.clear();
    tcuStep(session);
    EXPECT_EQ(host().signalWrites.size(), 2u);
    EXPECT_EQ(host().S.modelInfo.stateResetRequested, 0);
    tcuStep(session);
    EXPECT_EQ(host().signalWrites.size(), 4u);
    EXPECT_EQ(host().S.modelInfo.stateResetRequested, 1);
}

}  // namespace
