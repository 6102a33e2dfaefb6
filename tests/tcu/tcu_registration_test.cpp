// What the control unit registers with its host in the sizes call and the sample-times method.
#include <cctype>
#include <cmath>
#include <set>
#include <functional>
#include <limits>
#include <optional>

#include "tcu_unit_fixture.h"

namespace {

// What must be declared for one input; the table below holds one entry per port, in port order.
// Feedthrough is false for inputs 5, 9, 13 and 15.
struct InputExpectation {
    int type;
    int width;
    bool feedthrough;
};
// Types: 1 single, 4 int16, 8 boolean.
const InputExpectation kInputs[16] = {{8, 1, true},  {1, 1, true}, {1, 1, true},  {1, 10, true},
                                      {1, 1, true},  {1, 1, false}, {1, 1, true}, {4, 1, true},
                                      {1, 1, true},  {1, 1, false}, {1, 1, true}, {1, 1, true},
                                      {1, 1, true},  {1, 1, false}, {1, 1, true}, {1, 1, false}};

// What must be declared for one output, including the values that the host records from services
// 141 and 142 for that port.
struct OutputExpectation {
    int type;
    int width;
    int optim;
    int byte141;
    // Compared byte by byte, so that a failure names the byte that differs.
    std::array<int, 3> bytes142;
    int code;
};
// In port order. Output 8 is the only one with a nonzero service 142 byte, and the boolean output
// 12 the only one with a service 141 byte of 1. Both differences are easy to lose when a port is
// added in the middle.
const OutputExpectation kOutputs[13] = {
    {1, 2, 3, 0, {0, 0, 0}, 3}, {1, 8, 0, 0, {0, 0, 0}, 2}, {1, 1, 3, 0, {0, 0, 0}, 3}, {1, 1, 3, 0, {0, 0, 0}, 3},
    {1, 1, 3, 0, {0, 0, 0}, 3}, {1, 1, 3, 0, {0, 0, 0}, 3}, {1, 1, 3, 0, {0, 0, 0}, 3}, {1, 1, 3, 0, {0, 0, 0}, 3},
    {1, 1, 0, 0, {0, 1, 0}, 3}, {1, 1, 3, 0, {0, 0, 0}, 3}, {1, 1, 3, 0, {0, 0, 0}, 3}, {1, 1, 0, 0, {0, 0, 0}, 2},
    {8, 1, 3, 1, {0, 0, 0}, 2}};

// A labelled pair of numbers. Flags, ids, counts and times all become doubles so that they fit one
// list; a double holds every 32-bit integer exactly, so nothing is lost on the way.
struct Check {
    std::string what;
    double expected;
    double actual;
};

// Reads ports 0 to 15 without looking at the count, so the caller must first make sure that 16 are
// declared.
void addInputChecks(std::vector<Check>& checks, const SimStruct& S) {
    for (int p = 0; p < 16; ++p) {
        const SimInputPort& port = S.inputs[p];
        const InputExpectation& e = kInputs[p];
        // Port number and setting go into the label, because the comparison happens later in one
        // common loop that knows neither.
        const std::string at = "input " + std::to_string(p) + " ";
        checks.push_back({at + "type", double(e.type), double(port.dataTypeId)});
        checks.push_back({at + "width", double(e.width), double(port.width)});
        checks.push_back({at + "dimensions", 1, double(port.numDims)});
        checks.push_back({at + "feedthrough", double(e.feedthrough), double(port.directFeedthrough)});
        // Compared exactly, so the period has to be the double nearest to 0.01; the same number
        // converted from a float would fail.
        checks.push_back({at + "sample time", 0.01, port.sampleTime});
        checks.push_back({at + "offset", 0, port.offsetTime});
        checks.push_back({at + "optimisation", 3, double(port.optimOpts)});
        checks.push_back({at + "contiguous", 1, double(port.requiredContiguous)});
        checks.push_back({at + "overwritable", 0, double(port.overwritable)});
        checks.push_back({at + "dimensions mode", 0, double(port.dimsMode)});
        checks.push_back({at + "frame data", 0, double(port.frameData)});
        checks.push_back({at + "attribute", 1, double(port.attributeSet)});
    }
}

// Takes the whole host and not just the SimStruct, since the bytes from services 141 and 142 are
// kept beside it. The caller must have made sure of 13 outputs.
void addOutputChecks(std::vector<Check>& checks, const SimHost& host) {
    for (int q = 0; q < 13; ++q) {
        const SimOutputPort& port = host.S.outputs[q];
        const OutputExpectation& e = kOutputs[q];
        const std::string at = "output " + std::to_string(q) + " ";
        checks.push_back({at + "type", double(e.type), double(port.dataTypeId)});
        checks.push_back({at + "width", double(e.width), double(port.width)});
        checks.push_back({at + "dimensions", 1, double(port.numDims)});
        checks.push_back({at + "sample time", 0.01, port.sampleTime});
        checks.push_back({at + "offset", 0, port.offsetTime});
        checks.push_back({at + "optimisation", double(e.optim), double(port.optimOpts)});
        checks.push_back({at + "code", double(e.code), double(port.code)});
        checks.push_back({at + "service 141", double(e.byte141), double(host.outputService141[size_t(q)])});
        for (int k = 0; k < 3; ++k)
            checks.push_back({at + "service 142 byte " + std::to_string(k), double(e.bytes142[size_t(k)]),
                              double(host.outputService142[size_t(q)][size_t(k)])});
        // Joins both attributes in one check: an actual value of 1 means that at least one of them
        // is set.
        checks.push_back({at + "attributes cleared", 0, double(port.attributeA || port.attributeB)});
        checks.push_back({at + "dimensions mode", 0, double(port.dimsMode)});
    }
}

// Collects the settings that belong to the block as a whole. Yes-or-no facts are entered as 1
// against the condition, so they fit the same list as the numbers.
void addBlockChecks(std::vector<Check>& checks, const SimHost& host, const std::vector<double>& sizes) {
    const SimStruct& S = host.S;
    // Without a data-work element the type is -1, so the checks on it fail and nothing is read
    // from an element that is not there. An id of 100 or more counts as one that the unit
    // registered itself.
    const int instanceType = S.numDWork >= 1 ? S.dwork[0].dataTypeId : -1;
    const auto dataTypeSize = [&](int id) { return double(simHostDataTypeSize(host, id)); };
    // Entries that depend on something optional fall back to a value that cannot match: the sizes
    // entries give -1 unless the vector has its full 40 elements, so a short result fails without
    // being read past its end.
    const std::vector<Check> block = {
        {"input ports", 16, double(S.numInputPorts)},
        {"output ports", 13, double(S.numOutputPorts)},
        {"sample times", 2, double(S.numSampleTimes)},
        {"period 0", 0.01, S.sampleTimePeriods[0]},
        {"offset 0", 0, S.sampleTimeOffsets[0]},
        {"period 1", std::numeric_limits<double>::infinity(), S.sampleTimePeriods[1]},
        {"offset 1", 0, S.sampleTimeOffsets[1]},
        {"options", double(0x68000822u), double(S.options)},
        {"sim state compliance", 3, double(S.simStateCompliance)},
        {"dialog parameters", 0, double(S.numDialogParams)},
        {"continuous states", 0, double(S.numContStates)},
        {"discrete states", 0, double(S.numDiscStates)},
        {"real work", 0, double(S.numRWork)},
        {"integer work", 0, double(S.numIWork)},
        {"pointer work", 0, double(S.numPWork)},
        {"modes", 0, double(S.numModes)},
        {"data work elements", 1, double(S.numDWork)},
        {"data work width", 1, double(S.numDWork >= 1 ? S.dwork[0].width : -1)},
        {"data work type is new", 1, double(instanceType >= 100)},
        {"data work type size", double(sizeof(tcu::TcuInstance)), dataTypeSize(instanceType)},
        {"fixed-point region flag", 1, double(S.regionCompliant)},
        {"symbolic dimensions", 1, double(S.symbolicDimsSupported)},
        {"port data vectors in", 16, double(S.modelRef.numInputPortDataVectors)},
        {"port data vectors out", 13, double(S.modelRef.numOutputPortDataVectors)},
        {"system initialise registered", 1, double(S.modelRef.systemInitialize != nullptr)},
        {"system reset registered", 1, double(S.modelRef.systemReset != nullptr)},
        {"periodic update registered", 1, double(S.modelRef.periodicOutputUpdate != nullptr)},
        {"checksum model", 1, double(S.modelRef.checksumModel && std::string(S.modelRef.checksumModel) == "QORVA_DCT_AT")},
        {"block attribute 0", 2, double(S.blockAttributes[0])},
        {"block attribute 1", 2, double(S.blockAttributes[1])},
        {"block attribute 2", 2, double(S.blockAttributes[2])},
        {"block attribute 3", 1, double(S.blockAttributes[3])},
        {"block flag", 1, double(S.blockFlagSet)},
        {"version texts", 1, double(host.versionTexts.size())},
        {"version 9.2", 1, double(!host.versionTexts.empty() && host.versionTexts[0] == "9.2")},
        {"identifier count", 45, double(host.identifiers.size())},
        {"identifier model", 1, double(host.identifierModel == "QORVA_DCT_AT")},
        {"sizes length", 40, double(sizes.size())},
        {"sizes inputs", 16, sizes.size() == 40 ? sizes[simhost::kSizesInputPorts] : -1},
        {"sizes outputs", 13, sizes.size() == 40 ? sizes[simhost::kSizesOutputPorts] : -1},
        {"sizes sample times", 2, sizes.size() == 40 ? sizes[simhost::kSizesSampleTimes] : -1},
        {"sizes data work", 1, sizes.size() == 40 ? sizes[simhost::kSizesDWork] : -1},
        {"sizes options", double(0x68000822u), sizes.size() == 40 ? sizes[simhost::kSizesOptions] : -1},
    };
    checks.insert(checks.end(), block.begin(), block.end());
}

TEST_F(TcuUnitTest, RegistersPortsSampleTimesAndBlockSettings) {
    const std::vector<double> sizes = tcuSizesCall(session);
    // Comes after the sizes call, because the periods and offsets checked below are set by this
    // method.
    tcuCallFlag(session, simhost::kFlagInitializeSampleTimes);
    // Both counts are asserted before the port tables are walked, as those loops use fixed limits
    // of 16 and 13.
    ASSERT_EQ(S().numInputPorts, 16);
    ASSERT_EQ(S().numOutputPorts, 13);
    std::vector<Check> checks;
    addInputChecks(checks, S());
    addOutputChecks(checks, host());
    addBlockChecks(checks, host(), sizes);
    // Goes through the whole list even after a mismatch, so that one run shows every setting that
    // differs.
    for (const Check& check : checks) EXPECT_EQ(check.expected, check.actual) << check.what;
    EXPECT_EQ(S().errorStatus, nullptr);
}

// The 45 identifiers are recognised by position: 0 to 20 and 22 to 30 are model records, 21 is the
// model's own name, 31 to 42 are the twelve support functions and 43 and 44 carry the model name
// as a prefix.
TEST_F(TcuUnitTest, RegistersTheIdentifierList) {
    tcuSizesCall(session);
    const auto& ids = host().identifiers;
    ASSERT_EQ(ids.size(), 45u);
    const char* support[] = {"mr_QORVA_DCT_AT_GetSimStateDisallowedBlocks",
                             "mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset",
                             "mr_QORVA_DCT_AT_cacheBitFieldToCellArrayWithOffset",
                             "mr_QORVA_DCT_AT_restoreDataFromMxArrayWithOffset",
                             "mr_QORVA_DCT_AT_cacheDataToMxArrayWithOffset",
                             "mr_QORVA_DCT_AT_extractBitFieldFromMxArray",
                             "mr_QORVA_DCT_AT_cacheBitFieldToMxArray",
                             "mr_QORVA_DCT_AT_restoreDataFromMxArray",
                             "mr_QORVA_DCT_AT_cacheDataAsMxArray",
                             "mr_QORVA_DCT_AT_RegisterSimStateChecksum",
                             "mr_QORVA_DCT_AT_SetDWork",
                             "mr_QORVA_DCT_AT_GetDWork"};
    // A set drops repeated names, so its size of 45 at the end shows that no name was registered
    // twice.
    std::set<std::string> names;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& id = ids[i];
        names.insert(id.name);
        const bool modelRecord = i <= 20 || (i >= 22 && i <= 30);
        if (modelRecord) {
            EXPECT_EQ(id.kind, i == 0 ? 16 : 17);
            EXPECT_EQ(id.value, -1);
            EXPECT_EQ(id.owner, std::optional<std::string>("QORVA_DCT_AT"));
            // The names of the model records are not spelled out; only their form is fixed, 10 or
            // 11 lower-case letters or digits.
            EXPECT_TRUE(id.name.size() == 10 || id.name.size() == 11);
            // The cast is needed because passing a negative char to islower or isdigit is
            // undefined.
            for (char ch : id.name) EXPECT_TRUE(std::islower(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)));
        } else if (i == 21) {
            EXPECT_EQ(id.name, "QORVA_DCT_AT");
            EXPECT_EQ(id.kind, 17);
            EXPECT_EQ(id.value, 0);
            EXPECT_EQ(id.owner, std::nullopt);
        } else if (i <= 42) {
            // Position 31 takes the first name in the table and position 42 the last, so a record
            // inserted earlier in the list moves this offset as well.
            EXPECT_EQ(id.name, support[i - 31]);
            EXPECT_EQ(id.kind, 20);
            EXPECT_EQ(id.value, -1);
            EXPECT_EQ(id.owner, std::optional<std::string>("QORVA_DCT_AT"));
        } else {
            EXPECT_EQ(id.kind, 13);
            EXPECT_EQ(id.value, -1);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // test for the prefix.
            EXPECT_EQ(id.name.rfind("QORVA_DCT_AT.", 0), 0u);
            // Of the last two, the first has no owner, like the model's own name at 21, and the
            // second belongs to the model.
            EXPECT_EQ(id.owner, i == 43 ? std::nullopt : std::optional<std::string>("QORVA_DCT_AT"));
        }
    }
    EXPECT_EQ(names.size(), 45u);
}

TEST_F(TcuUnitTest, SizesServicesInOrder) {
    SimHostConfig config = unitHostConfig();
    config.optionalEntrySet = true;
    load(config);
    tcuSizesCall(session);
    // Three calls come first, then two for each input, four for each output and eight at the end:
    // 3 + 32 + 52 + 8 = 95. The whole list is compared, so an extra, missing or moved call fails.
    std::vector<int> expected = {280, 362, 302};
    for (int p = 0; p < 16; ++p) expected.insert(expected.end(), {106, 327});
    for (int q = 0; q < 13; ++q) expected.insert(expected.end(), {107, 327, 141, 142});
    expected.insert(expected.end(), {323, 229, 197, 207, 239, 72, 132, 299});
    EXPECT_EQ(serviceCodes(), expected);
    // The second call is service 362, which must be asked with -1.
    EXPECT_EQ(host().serviceCalls.at(1).value, -1);
}

TEST_F(TcuUnitTest, CommandLineQueryAnswersSizesWithoutTheHost) {
    std::vector<mxArray*> args = {simHostCreateDoubleMatrix(&host().lib, 0, 0), simHostCreateDoubleMatrix(&host().lib, 0, 0),
                                  simHostCreateDoubleMatrix(&host().lib, 0, 0), simHostCreateDoubleMatrix(&host().lib, 1, 1)};
    const mxArray* prhs[4] = {args[0], args[1], args[2], args[3]};
    mxArray* plhs[1] = {nullptr};
    // Announces no result, yet one is expected in plhs[0]: MATLAB always provides that place, so
    // that a call without an assignment can still show its answer.
    session.unit.mexFunction(0, plhs, 4, prhs);
    ASSERT_NE(plhs[0], nullptr);
    const double* sizes = mxGetPr(plhs[0]);
    ASSERT_EQ(mxGetNumberOfElements(plhs[0]), 40u);
    EXPECT_EQ(sizes[simhost::kSizesInputPorts], 16);
    EXPECT_EQ(sizes[simhost::kSizesOutputPorts], 13);
    EXPECT_EQ(sizes[simhost::kSizesSampleTimes], 2);
    // Here the count is 0, whereas a sizes call made through the host reports 1. The other sizes
    // are the same both ways.
    EXPECT_EQ(sizes[simhost::kSizesDWork], 0);
    EXPECT_EQ(sizes[simhost::kSizesOptions], double(0x68000822u));
    EXPECT_TRUE(host().serviceCalls.empty());
    EXPECT_EQ(S().numInputPorts, 0);  // the host's own SimStruct is not touched
    for (mxArray* a : args) simHostDestroyArray(a);
    simHostDestroyArray(plhs[0]);
}

TEST_F(TcuUnitTest, SizesOnlyModeWithoutServiceFunctionSkipsHostSettings) {
    SimHostConfig config = unitHostConfig();
    // This mode and the missing service function go together here: ports, callbacks and options
    // are still declared, but data types and identifiers are not.
    config.simulationMode = 1;
    config.withServiceFunction = false;
    config.withDWorkCountFunction = false;  // as the template's own command-line SimStruct
    load(config);
    tcuSizesCall(session);
    ASSERT_EQ(S().numInputPorts, 16);
    // 0 is Simulink's id for double, so even the boolean and int16 inputs are left without their
    // declared type.
    for (int p = 0; p < 16; ++p) EXPECT_EQ(S().inputs[p].dataTypeId, 0);
    EXPECT_TRUE(host().identifiers.empty());
    EXPECT_NE(S().modelRef.systemInitialize, nullptr);
    EXPECT_EQ(S().options, 0x68000822u);
}

// Where the host refuses, the sizes method ends and leaves every later setting undeclared.
struct RefusalCase {
    const char* name;
    // Sees each service request. A number returned is taken as the answer, while an empty result
    // leaves the request alone.
    std::function<std::optional<int>(int code, int value, void* data)> intercept;
    int inputPorts;
    int outputPorts;
    // This flag and the three after it say how far the method got. They are compared for equality,
    // so a setting made after the refusal fails the case just like one that is missing.
    bool sampleTimes;
    bool identifiers;
    bool dataWork;
    bool callbacks;
};

TEST_F(TcuUnitTest, RefusalsEndTheSizesMethod) {
    const auto refuse = [](int refusedCode) {
        // Captures the code by value, because the returned function is used after refuse has
        // returned.
        return [refusedCode](int code, int, void*) -> std::optional<int> {
            if (code == refusedCode) return 0;
            return std::nullopt;
        };
    };
    // Unlike refuse, this reports success and hands back an invalid id, so the unit has to look at
    // the id as well as at the answer. A port of -1 matches any value.
    const auto invalidId = [](int refusedCode, int port) {
        return [refusedCode, port](int code, int value, void* data) -> std::optional<int> {
            if (code != refusedCode || (port >= 0 && value != port)) return std::nullopt;
            // The two services return their id in different places: 327 through a pointer inside
            // its request, 132 straight into the data argument.
            if (code == 327) *static_cast<simhost::SymbolicDimsRequest*>(data)->id = simhost::kInvalidId;
            if (code == 132) *static_cast<std::int32_t*>(data) = simhost::kInvalidId;
            return 1;
        };
    };
    // Ordered by how late the refusal comes. Service 362 leaves no ports, an invalid symbolic
    // dimension id leaves inputs but no outputs, and the last two leave ports and sample times but
    // neither data work nor callbacks.
    const RefusalCase cases[] = {
        {"service 362", refuse(362), 0, 0, false, false, false, false},
        {"symbolic dims of input 3", invalidId(327, -1), 16, 0, false, false, false, false},
        {"identifier list", refuse(72), 16, 13, true, true, false, false},
        {"data type id", invalidId(132, -1), 16, 13, true, true, false, false},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(unitHostConfig());
        // Set after load, which replaces the host and with it any earlier interception.
        host().interceptService = c.intercept;
        tcuSizesCall(session);
        EXPECT_EQ(S().numInputPorts, c.inputPorts);
        EXPECT_EQ(S().numOutputPorts, c.outputPorts);
        EXPECT_EQ(S().simStateCompliance == 3, true);  // set by the template before the method runs
        EXPECT_EQ(S().numSampleTimes == 2, c.sampleTimes);
        // Refusing service 72 is the special case: the method got as far as the list, but the
        // refused list was never recorded, so it is expected empty although the flag is true.
        EXPECT_EQ(host().identifiers.empty(), !c.identifiers || std::string(c.name) == "identifier list");
        EXPECT_EQ(S().numDWork == 1 && S().dwork[0].dataTypeId >= 100, c.dataWork);
        EXPECT_EQ(S().modelRef.systemInitialize != nullptr, c.callbacks);
        EXPECT_EQ(host().versionTexts.empty(), !c.callbacks);
    }
}

TEST_F(TcuUnitTest, RefusedSecondOutputDimensionsLeaveTheRestUndeclared) {
    // A static member function, because the SimStruct holds a plain function pointer and there is
    // no place for captured state.
    struct Refuser {
        static int dims(SimStruct* S, int port, const SimDimsInfo* info) {
            if (port == 1) return 0;
            // Replaces the host's own function, so it has to store the width for an accepted port
            // itself.
            S->outputs[port].width = info->width;
            return 1;
        }
    };
    tcuSizesCall(session);  // the ports first, so that the refusing function can be installed over the host's
    load(unitHostConfig());
    S().setOutputPortDimensionInfo = Refuser::dims;
    tcuSizesCall(session);
    EXPECT_EQ(S().outputs[0].sampleTime, 0.01);
    // Output 0 was finished before the refusal and has its 0.01. From output 1, whose dimensions
    // were refused, the sample times must still be 0.
    for (int q = 1; q < 13; ++q) EXPECT_EQ(S().outputs[q].sampleTime, 0.0) << q;
    EXPECT_EQ(S().numSampleTimes, 0);
    EXPECT_TRUE(host().identifiers.empty());
    EXPECT_EQ(S().numDWork, 0);
    EXPECT_EQ(S().modelRef.systemInitialize, nullptr);
}

// A missing data-work count function is not a refusal: the element is left out, but the method
// goes on to register the callbacks and the version text.
TEST_F(TcuUnitTest, HostWithoutDataWorkCountStillGetsCallbacksAndVersion) {
    SimHostConfig config = unitHostConfig();
    config.withDWorkCountFunction = false;
    load(config);
    tcuSizesCall(session);
    EXPECT_EQ(S().numDWork, 0);
    EXPECT_NE(S().modelRef.periodicOutputUpdate, nullptr);
    EXPECT_EQ(host().versionTexts, std::vector<std::string>{"9.2"});
}

}  // namespace
