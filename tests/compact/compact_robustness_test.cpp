// What every compact library does when things go wrong around it: allocations the master refuses, states moved
// into fresh instances or taken in another copy of the library, refused calls, and blocks the master frees through
// an instance that never handed them out.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "compact_fixture.h"
#include "drive_shaft_variables.h"
#include "fmi2_integer_enums.h"
#include "fmu_state_bytes.h"
#include "oil_pump_variables.h"
#include "plant_layout.h"
#include "scratch_folder.h"

namespace {

struct Library {
    const char* name;
    const char* path;
    std::string guid;
    int nReal;
    RealReference input;      // an input whose change the next evaluation has to take in
    double inputValue;
    RealReference parameter;  // a parameter that is fixed once initialisation ends
    StringReference recordingFileName;
};

void PrintTo(const Library& library, std::ostream* out) { *out << library.name; }

// Ruvesk's estimated output-side speed input and first viscosity node, Quorrel's pressure input and second
// viscosity node, Strevon's external torque and inertia.
std::vector<Library> libraries() {
    return {
        {"Strevon", STREVON_LIBRARY, guidIn(STREVON_MODEL_DESCRIPTION), 29, drive_shaft::kExternalTorque, 0.4,
         drive_shaft::kInertia, drive_shaft::kRecordingFileName},
        {"Quorrel", QUORREL_LIBRARY, guidIn(QUORREL_MODEL_DESCRIPTION), 54, oil_pump::kPressureInput, 35.0,
         oil_pump::kNode2, oil_pump::kRecordingFileName},
        {"Ruvesk", RUVESK_LIBRARY, guidIn(RUVESK_MODEL_DESCRIPTION), 1738, plant::kOutputSideSpeed, 7.5,
         plant::kFirstViscosityNode, plant::kRecordingFileName},
    };
}

constexpr double kStep = 0.01;
// Status kinds and instance types that name no enumerator, as a C caller may pass them.
constexpr int kStrayEnumValues[] = {4, -1, 100, 2, std::numeric_limits<int>::min()};
constexpr size_t kLongestErrorFrame = 2048;  // doubles; an error text has at most 10003 characters

// The fields of a state's instance image that hold addresses in the instance record (the vectors, the strings, the
// name, the GUID, the master's callbacks and environment, the recording file and its name), as offsets from the
// state's first byte and sizes.
struct AddressField {
    const char* what;
    size_t offset;
    size_t size;
};
constexpr size_t kImageAt = 16;
constexpr AddressField kAddressFields[] = {
    {"variable vector", kImageAt + 0, 8},   {"relation bookkeeping", kImageAt + 8, 8},
    {"model-exchange values", kImageAt + 16, 8}, {"strings", kImageAt + 48, 8},
    {"instance name", kImageAt + 56, 8},    {"GUID", kImageAt + 64, 8},
    {"callbacks", kImageAt + 80, 40},       {"recording file", kImageAt + 224, 8},
    {"recording-file name", kImageAt + 232, 8},
};

class CompactRobustness : public CompactInstanceTest, public ::testing::WithParamInterface<Library> {
protected:
    CompactRobustness() : CompactInstanceTest(GetParam().path, GetParam().guid.c_str()) {}

    const Library& lib = GetParam();

    // Every Real, the auxiliary one included, bit for bit.
    std::vector<std::uint64_t> snapshot(fmi2Component c) {
        std::vector<std::uint64_t> bits(size_t(lib.nReal) + 1);
        std::vector<fmi2ValueReference> vr(bits.size());
        for (size_t r = 0; r < vr.size(); ++r) vr[r] = fmi2ValueReference(r);
        std::vector<double> values(bits.size());
        EXPECT_EQ(fmi.fmi2GetReal(c, vr.data(), vr.size(), values.data()), fmi2OK) << allLogged();
        std::memcpy(bits.data(), values.data(), bits.size() * sizeof(double));
        return bits;
    }

    // An instance after three steps, with an input set that the next step takes in: states are taken there.
    fmi2Component takerWithAFreshInput() {
        fmi2Component c = initialized("taker");
        for (int k = 0; k < 3; ++k) EXPECT_EQ(fmi.fmi2DoStep(c, k * kStep, kStep, fmi2True), fmi2OK) << allLogged();
        EXPECT_EQ(setReal(c, lib.input, lib.inputValue), fmi2OK);
        return c;
    }

    // What the master reads from an instance at that point and after each of the two steps that follow.
    std::vector<std::vector<std::uint64_t>> carryOn(fmi2Component instance) {
        std::vector<std::vector<std::uint64_t>> trace{snapshot(instance)};
        for (int k = 3; k < 5; ++k) {
            EXPECT_EQ(fmi.fmi2DoStep(instance, k * kStep, kStep, fmi2True), fmi2OK) << allLogged();
            trace.push_back(snapshot(instance));
        }
        return trace;
    }

    static void expectSameTrace(const std::vector<std::vector<std::uint64_t>>& restored,
                                const std::vector<std::vector<std::uint64_t>>& expected) {
        ASSERT_EQ(restored.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_TRUE(restored[k] == expected[k]) << "after step " << 2 + k;
    }

    // Names the recording file before the experiment is set up, which opens it.
    static void recordInto(Fmi2Library& library, fmi2Component c, StringReference name, fmi2String file) {
        const fmi2ValueReference vr = valueReference(name);
        ASSERT_EQ(library.fmi2SetString(c, &vr, 1, &file), fmi2OK);
        ASSERT_EQ(library.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    }

    fmi2Component instantiateAs(fmi2Type type) {
        return fmi.fmi2Instantiate("failing", type, lib.guid.c_str(), "file:///srv/", &kTestCallbacks, fmi2False,
                                   fmi2False);
    }

    // The master's usual round trip on an instance whose memory may run out anywhere: whatever fails must fail
    // with an error, and everything goes back.
    void exerciseStates(fmi2Component c) {
        fmi2FMUstate state = nullptr;
        if (fmi.fmi2GetFMUstate(c, &state) == fmi2OK) {
            fmi.fmi2SetFMUstate(c, state);
            const std::vector<fmi2Byte> bytes = serialize(c, state);
            fmi2FMUstate copy = nullptr;
            if (fmi.fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &copy) == fmi2OK) {
                EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &copy), fmi2OK);
            }
            EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
        } else {
            EXPECT_TRUE(logged("error", fmi2Error, "fmi2GetFMUstate: Out of memory.")) << allLogged();
        }
        fmi.fmi2FreeInstance(c);
    }
};

}  // namespace

// Instantiation takes several blocks from the master; refusing any one of them refuses the instance and gives
// back the others. An instance that got all of them survives a state round trip whose allocations may fail.
TEST_P(CompactRobustness, EveryFailedAllocationRefusesTheInstanceAndGivesBackTheRest) {
    for (fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
        const std::string refusal =
            std::string("[") + (type == fmi2CoSimulation ? "CoSimulation" : "ModelExchange") + "]: Cannot allocate memory.";
        ledger() = AllocationLedger{};
        fmi.fmi2FreeInstance(instantiateAs(type));
        const int needed = ledger().allocations;
        ASSERT_GE(needed, 4);
        for (int failAt = 1; failAt <= needed + 3; ++failAt) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", allocation " << failAt << " of " << needed);
            ledger() = AllocationLedger{};
            ledger().failAt = failAt;
            loggedLines().clear();
            fmi2Component c = instantiateAs(type);
            if (failAt <= needed) {
                EXPECT_EQ(c, nullptr);
                EXPECT_TRUE(logged("error", fmi2Error, refusal)) << allLogged();
            } else {
                ASSERT_NE(c, nullptr);
                exerciseStates(c);
            }
            EXPECT_TRUE(ledger().outstanding.empty());
            EXPECT_EQ(ledger().foreignFrees, 0);
        }
    }
}

// A state taken after the master set an input, before the step that takes it in, continues in a fresh instance
// (reading the variables first, then stepping) exactly as the instance that took it does.
TEST_P(CompactRobustness, AStateWithAFreshInputContinuesInAFreshInstance) {
    fmi2Component c = takerWithAFreshInput();
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, state);
    ASSERT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
    const auto expected = carryOn(c);

    fmi2Component fresh = instantiate("fresh");
    fmi2FMUstate copy = nullptr;
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(fresh, bytes.data(), bytes.size(), &copy), fmi2OK) << allLogged();
    ASSERT_EQ(fmi.fmi2SetFMUstate(fresh, copy), fmi2OK) << allLogged();
    expectSameTrace(carryOn(fresh), expected);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(fresh, &copy), fmi2OK);
}

// A state holds no address of the process that took it: the same run in two copies of the library loaded at once,
// each with its own instance name, component environment and recording file (all addresses apart), gives the same
// bytes, with zero where the instance record holds addresses.
TEST_P(CompactRobustness, TheSameRunGivesTheSameStateInAnotherCopyOfTheLibrary) {
    const ScratchFolder scratch("compact_copy");
    ASSERT_FALSE(scratch.path.empty());
    const std::string copyPath = scratch.path + "/" + std::filesystem::path(lib.path).filename().string();
    std::filesystem::copy_file(lib.path, copyPath);
    Fmi2Library copy;
    std::string error;
    ASSERT_TRUE(loadFmi2Library(copyPath, copy, error)) << error;
    ASSERT_NE(copy.handle, fmi.handle);
    for (const fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
        SCOPED_TRACE(type == fmi2CoSimulation ? "co-simulation" : "model exchange");
        int environments[2] = {};
        fmi2Component instances[2] = {};
        std::vector<uint8_t> states[2];
        // Both instances live until both states are taken: neither reuses a block of the other.
        for (int k = 0; k < 2; ++k) {
            Fmi2Library& library = k == 0 ? fmi : copy;
            fmi2CallbackFunctions callbacks = kTestCallbacks;
            callbacks.componentEnvironment = &environments[k];
            fmi2Component c = instances[k] = library.fmi2Instantiate(k == 0 ? "first" : "the second", type,
                                                                     lib.guid.c_str(), "", &callbacks, fmi2False,
                                                                     fmi2False);
            ASSERT_NE(c, nullptr);
            recordInto(library, c, lib.recordingFileName, "/dev/null");
            ASSERT_EQ(library.fmi2EnterInitializationMode(c), fmi2OK) << allLogged();
            ASSERT_EQ(library.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
            for (int step = 0; step < 3; ++step)
                ASSERT_EQ(library.fmi2DoStep(c, step * kStep, kStep, fmi2True), fmi2OK) << allLogged();
            ASSERT_EQ(writeVariable(library.fmi2SetReal, c, lib.input, lib.inputValue), fmi2OK);
            states[k] = FmuStateBytes(library, c);
            ASSERT_FALSE(states[k].empty());
        }
        EXPECT_TRUE(states[0] == states[1]) << "the states differ";
        for (const AddressField& field : kAddressFields)
            for (size_t at = field.offset; at < field.offset + field.size; ++at)
                EXPECT_EQ(states[0][at], 0) << field.what << ", byte " << at;
        fmi.fmi2FreeInstance(instances[0]);
        copy.fmi2FreeInstance(instances[1]);
    }
    unloadFmi2Library(copy);
}

// Earlier builds wrote the addresses of the taking instance into the image, in the documented layout alone and
// sealed: such a state goes in as the same state with zeros there does (never taking what those fields hold), and
// continues bit for bit.
TEST_P(CompactRobustness, AStateWithAddressesInItsImageGoesInAsOneWithout) {
    fmi2Component c = takerWithAFreshInput();
    const std::vector<uint8_t> taken = FmuStateBytes(fmi, c);
    ASSERT_FALSE(taken.empty());
    std::vector<uint8_t> addressed = taken;
    unsigned char garbage = 0xa1;
    for (const AddressField& field : kAddressFields) std::memset(&addressed[field.offset], garbage++, field.size);
    const std::vector<uint8_t> documentedAlone(addressed.begin(), addressed.end() - kStateSealBytes);
    const auto expected = carryOn(c);

    for (const auto& [what, bytes] :
         {std::pair{"sealed", Resealed(addressed)}, std::pair{"documented layout alone", documentedAlone}}) {
        SCOPED_TRACE(what);
        // The receiver runs and records, so that its steps write through its own stream.
        fmi2Component fresh = instantiate("fresh");
        recordInto(fmi, fresh, lib.recordingFileName, "/dev/null");
        ASSERT_EQ(fmi.fmi2EnterInitializationMode(fresh), fmi2OK);
        ASSERT_EQ(fmi.fmi2ExitInitializationMode(fresh), fmi2OK) << allLogged();
        ASSERT_EQ(RestoreFmuStateBytes(fmi, fresh, bytes), fmi2OK) << allLogged();
        EXPECT_TRUE(FmuStateBytes(fmi, fresh) == taken) << "the state it gives differs from the one taken";
        // Its steps log under its own name to its own master.
        ASSERT_EQ(fmi.fmi2SetDebugLogging(fresh, fmi2True, 0, nullptr), fmi2OK);
        loggedLines().clear();
        expectSameTrace(carryOn(fresh), expected);
        ASSERT_FALSE(loggedLines().empty());
        for (const LoggedLine& line : loggedLines()) EXPECT_EQ(line.instance, "fresh") << line.text;
        release(fresh);
    }
}

// Every refused call logs a line, not of status fmi2OK, that names the call; the reason follows the name.
TEST_P(CompactRobustness, EveryRefusedCallSaysWhichCallAndWhy) {
    using Video = fmi2Status (*)(fmi2Component, double*);
    using VideoLength = fmi2Status (*)(fmi2Component, int*);
    const auto videoData = reinterpret_cast<Video>(dlsym(fmi.handle, "getBrindlexVideoData"));
    const auto videoLength = reinterpret_cast<VideoLength>(dlsym(fmi.handle, "getBrindlexVideoDataLength"));
    ASSERT_TRUE(videoData && videoLength);
    fmi2Status status;
    double real = 0.0;
    fmi2Integer integer = 0;
    fmi2Boolean boolean = 0;
    fmi2String text = nullptr;
    const fmi2ValueReference outside = fmi2ValueReference(lib.nReal + 2);  // past every variable
    const fmi2ValueReference string = valueReference(lib.recordingFileName);
    unsigned char notAState[64] = {};
    fmi2FMUstate foreign = notAState;

    struct Case {
        const char* call;
        fmi2Status result;
        std::function<fmi2Status(fmi2Component)> make;
    };
    std::vector<Case> cases = {
        {"fmi2SetReal", fmi2Error, [&](fmi2Component c) { return setReal(c, lib.parameter, 2.0); }},
        {"fmi2GetReal", fmi2Error, [&](fmi2Component c) { return fmi.fmi2GetReal(c, &outside, 1, &real); }},
        {"fmi2SetInteger", fmi2Error, [&](fmi2Component c) { return fmi.fmi2SetInteger(c, &outside, 1, &integer); }},
        {"fmi2GetBoolean", fmi2Error, [&](fmi2Component c) { return fmi.fmi2GetBoolean(c, &string, 1, &boolean); }},
        {"fmi2GetString", fmi2Error, [&](fmi2Component c) { return fmi.fmi2GetString(c, &outside, 1, &text); }},
        {"fmi2SetString", fmi2Error, [&](fmi2Component c) { return fmi.fmi2SetString(c, &string, 1, &text); }},
        {"fmi2DoStep", fmi2Error,
         [&](fmi2Component c) {
             EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, kStep), fmi2OK);
             return fmi.fmi2DoStep(c, 0.0, 2 * kStep, fmi2True);
         }},
        {"fmi2CancelStep", fmi2Error, [&](fmi2Component c) { return fmi.fmi2CancelStep(c); }},
        {"fmi2GetStatus", fmi2Discard, [&](fmi2Component c) { return fmi.fmi2GetStatus(c, fmi2DoStepStatus, &status); }},
        {"fmi2GetStatus", fmi2Discard, [&](fmi2Component c) { return fmi.fmi2GetStatus(c, fmi2Terminated, &status); }},
        {"fmi2GetRealStatus", fmi2Discard,
         [&](fmi2Component c) { return fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &real); }},
        {"fmi2GetRealStatus", fmi2Discard,
         [&](fmi2Component c) { return fmi.fmi2GetRealStatus(c, fmi2PendingStatus, &real); }},
        {"fmi2GetIntegerStatus", fmi2Discard,
         [&](fmi2Component c) { return fmi.fmi2GetIntegerStatus(c, fmi2DoStepStatus, &integer); }},
        {"fmi2GetBooleanStatus", fmi2Discard,
         [&](fmi2Component c) { return fmi.fmi2GetBooleanStatus(c, fmi2LastSuccessfulTime, &boolean); }},
        {"fmi2GetStringStatus", fmi2Discard,
         [&](fmi2Component c) { return fmi.fmi2GetStringStatus(c, fmi2PendingStatus, &text); }},
        {"fmi2GetStringStatus", fmi2Discard,
         [&](fmi2Component c) { return fmi.fmi2GetStringStatus(c, fmi2DoStepStatus, &text); }},
        {"fmi2GetDirectionalDerivative", fmi2Error,
         [&](fmi2Component c) { return fmi.fmi2GetDirectionalDerivative(c, &string, 1, &string, 1, &real, &real); }},
        {"fmi2GetRealOutputDerivatives", fmi2Error,
         [&](fmi2Component c) { return fmi.fmi2GetRealOutputDerivatives(c, &string, 1, &integer, nullptr); }},
        {"fmi2GetFMUstate", fmi2Error, [&](fmi2Component c) { return fmi.fmi2GetFMUstate(c, nullptr); }},
        {"fmi2SetFMUstate", fmi2Error, [&](fmi2Component c) { return fmi.fmi2SetFMUstate(c, foreign); }},
        {"fmi2SerializedFMUstateSize", fmi2Error,
         [&](fmi2Component c) {
             size_t size = 0;
             return fmi.fmi2SerializedFMUstateSize(c, foreign, &size);
         }},
        {"fmi2SerializedFMUstate", fmi2Error,
         [&](fmi2Component c) {
             fmi2Byte buffer[8];
             return fmi.fmi2SerializeFMUstate(c, foreign, buffer, sizeof buffer);
         }},
        {"fmi2DeSerializedFMUstate", fmi2Error,
         [&](fmi2Component c) {
             fmi2FMUstate state = nullptr;
             return fmi.fmi2DeSerializeFMUstate(c, reinterpret_cast<const fmi2Byte*>(notAState), sizeof notAState,
                                                &state);
         }},
        {"getBrindlexVideoData", fmi2Error,
         [&](fmi2Component c) {
             std::vector<double> frame(size_t(lib.nReal) + kLongestErrorFrame);
             EXPECT_EQ(videoData(c, frame.data()), fmi2OK);  // the one pending frame
             return videoData(c, frame.data());
         }},
        {"getBrindlexVideoData", fmi2Error, [&](fmi2Component c) { return videoData(c, nullptr); }},
        {"getBrindlexVideoDataLength", fmi2Error, [&](fmi2Component c) { return videoLength(c, nullptr); }},
    };
    // Every status query with kinds that name no status kind: discarded, saying so.
    for (const int kind : kStrayEnumValues) {
        if (kind == fmi2LastSuccessfulTime) continue;  // 2 is a kind; it is in the table above where refused
        cases.push_back({"fmi2GetStatus", fmi2Discard,
                         [&, kind](fmi2Component c) { return getStatusOfKind(fmi.fmi2GetStatus, c, kind, &status); }});
        cases.push_back({"fmi2GetRealStatus", fmi2Discard, [&, kind](fmi2Component c) {
                             return getRealStatusOfKind(fmi.fmi2GetRealStatus, c, kind, &real);
                         }});
        cases.push_back({"fmi2GetIntegerStatus", fmi2Discard, [&, kind](fmi2Component c) {
                             return getIntegerStatusOfKind(fmi.fmi2GetIntegerStatus, c, kind, &integer);
                         }});
        cases.push_back({"fmi2GetBooleanStatus", fmi2Discard, [&, kind](fmi2Component c) {
                             return getBooleanStatusOfKind(fmi.fmi2GetBooleanStatus, c, kind, &boolean);
                         }});
        cases.push_back({"fmi2GetStringStatus", fmi2Discard, [&, kind](fmi2Component c) {
                             return getStringStatusOfKind(fmi.fmi2GetStringStatus, c, kind, &text);
                         }});
    }
    for (const Case& k : cases) {
        fmi2Component c = initialized("refused");
        loggedLines().clear();
        EXPECT_EQ(k.make(c), k.result) << k.call;
        bool said = false;
        for (const LoggedLine& line : loggedLines())
            said = said || (line.status != fmi2OK && line.text.find(k.call) != std::string::npos &&
                            line.text.size() > std::strlen(k.call) + 8);
        EXPECT_TRUE(said) << k.call << " gave no reason:\n" << allLogged();
        release(c);
    }
}

// Any instance type that is not ModelExchange is CoSimulation: the instance runs as one, says so in its refusals,
// and its states are those of any co-simulation instance.
TEST_P(CompactRobustness, AnyTypeButModelExchangeIsCoSimulation) {
    fmi2Component reference = initialized("reference");
    for (const int type : kStrayEnumValues) {
        SCOPED_TRACE(testing::Message() << "fmuType " << type);
        loggedLines().clear();
        EXPECT_EQ(instantiateWithType(fmi.fmi2Instantiate, "stray", type, "{not-the-guid}", "", &kTestCallbacks,
                                      fmi2False, fmi2False),
                  nullptr);
        EXPECT_TRUE(logged("error", fmi2Error,
                           "[CoSimulation]: Inconsistent GUID {not-the-guid}. Expected " + lib.guid + "."))
            << allLogged();

        fmi2Component c = instantiateWithType(fmi.fmi2Instantiate, "stray", type, lib.guid.c_str(), "",
                                              &kTestCallbacks, fmi2False, fmi2False);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, kStep, fmi2True), fmi2OK) << allLogged();
        fmi2FMUstate state = nullptr;
        ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
        const std::vector<fmi2Byte> bytes = serialize(c, state);
        fmi2FMUstate copy = nullptr;
        EXPECT_EQ(fmi.fmi2DeSerializeFMUstate(reference, bytes.data(), bytes.size(), &copy), fmi2OK) << allLogged();
        EXPECT_EQ(fmi.fmi2SetFMUstate(reference, copy), fmi2OK) << allLogged();
        EXPECT_EQ(fmi.fmi2FreeFMUstate(reference, &copy), fmi2OK);
        EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
        fmi.fmi2FreeInstance(c);
    }
}

// The master keeps blocks an instance did not hand out, and its pointers to them: fmi2FreeFMUstate warns and
// leaves both alone, also for a state of another instance, which that instance still frees.
TEST_P(CompactRobustness, AStateTheInstanceDidNotHandOutKeepsItsPointer) {
    fmi2Component c = initialized("owner");
    fmi2Component other = instantiate("other");
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    std::vector<fmi2Byte> mastersCopy = serialize(c, state);
    for (fmi2FMUstate block : {static_cast<fmi2FMUstate>(mastersCopy.data()), state}) {
        fmi2FMUstate pointer = block;
        loggedLines().clear();
        EXPECT_EQ(fmi.fmi2FreeFMUstate(other, &pointer), fmi2OK);
        EXPECT_EQ(pointer, block) << "the pointer is left as it is";
        EXPECT_TRUE(logged("warning", fmi2Warning, "fmi2FreeFMUstate: called with invalid FMUstate")) << allLogged();
    }
    EXPECT_EQ(ledger().outstanding.count(state), 1u);
    EXPECT_EQ(ledger().foreignFrees, 0);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
    EXPECT_EQ(state, nullptr);
}

INSTANTIATE_TEST_SUITE_P(CompactLibraries, CompactRobustness, ::testing::ValuesIn(libraries()),
                         [](const ::testing::TestParamInfo<Library>& info) { return std::string(info.param.name); });
