// FMU states of every compact library: the documented layout and its seal, reuse, refusal of foreign or
// damaged bytes (every single byte changed among them), and a restored or deserialised state continuing exactly
// like the uninterrupted run.
#include <cmath>
#include <cstring>
#include <functional>

#include "compact_fixture.h"
#include "drive_shaft_variables.h"
#include "event_probe/event_probe_variables.h"
#include "fmu_state_bytes.h"
#include "oil_pump_variables.h"
#include "probe_model/probe_variables.h"

namespace {

struct Library {
    const char* name;
    const char* path;
    std::string guid;
    int nReal;
    int nIntegers;
    size_t stateSize;     // documented layout of a co-simulation instance without a recording-file name
    size_t statusOffset;  // of the simulation status in the state of a co-simulation instance
    StringReference recordingFileName;
    // Inputs the master gives before step k (at time t).
    std::function<void(Fmi2Library&, fmi2Component, int k, double t)> stimulus;
};

void PrintTo(const Library& library, std::ostream* out) { *out << library.name; }

constexpr const char* kProbeGuid = "{0b7e41c9-2a6d-4f03-9c58-d1e6a4b2f7c3}";

void setOne(Fmi2Library& fmi, fmi2Component c, RealReference r, double value) {
    const fmi2ValueReference vr = valueReference(r);
    ASSERT_EQ(fmi.fmi2SetReal(c, &vr, 1, &value), fmi2OK);
}

std::vector<Library> libraries() {
    return {
        {"Strevon", STREVON_LIBRARY, guidIn(STREVON_MODEL_DESCRIPTION), 29, 0, 10537, 10528,
         drive_shaft::kRecordingFileName,
         [](Fmi2Library& fmi, fmi2Component c, int k, double) {
             setOne(fmi, c, drive_shaft::kExternalTorque, 0.3 * (k % 3) - 0.2);
         }},
        {"Quorrel", QUORREL_LIBRARY, guidIn(QUORREL_MODEL_DESCRIPTION), 54, 10, 10817, 10808,
         oil_pump::kRecordingFileName,
         [](Fmi2Library& fmi, fmi2Component c, int k, double t) {
             setOne(fmi, c, oil_pump::kViscosity, k % 4 == 1 ? 1e-6 : k % 4 == 3 ? 2e-5 : 1.0);
             setOne(fmi, c, oil_pump::kPressureInput, 1000.0 * t);
         }},
        {"probe", PROBE_LIBRARY, kProbeGuid, 11, 0, 10393, 10384,
         probe::kRecordingFileName,
         [](Fmi2Library& fmi, fmi2Component c, int k, double) { setOne(fmi, c, probe::kTarget, 0.1 * k); }},
        {"event probe", EVENT_PROBE_LIBRARY, "{5d2c9e17-8b4f-4a61-93e0-7c1b6f2da845}", 26, 5, 10553, 10544,
         event_probe::kRecordingFileName,
         [](Fmi2Library& fmi, fmi2Component c, int, double t) { setOne(fmi, c, event_probe::kSampled, t * t); }},
    };
}

class FmuState : public CompactInstanceTest, public ::testing::WithParamInterface<Library> {
protected:
    FmuState() : CompactInstanceTest(GetParam().path, GetParam().guid.c_str()) {}

    const Library& lib = GetParam();
    static constexpr double kStep = 0.07;

    // Every Real and Integer of the instance, bit for bit.
    std::vector<std::uint64_t> snapshot(fmi2Component c) {
        std::vector<std::uint64_t> bits;
        for (int r = 0; r < lib.nReal; ++r) {
            const double v = real(c, positions::Member(kTimeReference, r));
            std::uint64_t b;
            std::memcpy(&b, &v, sizeof b);
            bits.push_back(b);
        }
        for (int r = 0; r < lib.nIntegers; ++r)
            bits.push_back(std::uint64_t(integer(c, positions::Member(kFirstInteger, r))));
        return bits;
    }

    // Steps first .. first + count - 1 with the library's inputs; the snapshot after each.
    std::vector<std::vector<std::uint64_t>> continueRun(fmi2Component c, int first, int count) {
        std::vector<std::vector<std::uint64_t>> trace;
        for (int k = first; k < first + count; ++k) {
            lib.stimulus(fmi, c, k, k * kStep);
            EXPECT_EQ(fmi.fmi2DoStep(c, k * kStep, kStep, fmi2True), fmi2OK) << allLogged();
            trace.push_back(snapshot(c));
        }
        return trace;
    }

    // Names the recording; once initialization began, a new name takes effect later, and the call warns.
    void recordTo(fmi2Component c, const char* name, fmi2Status expected = fmi2OK) {
        const fmi2ValueReference vr = valueReference(lib.recordingFileName);
        ASSERT_EQ(fmi.fmi2SetString(c, &vr, 1, &name), expected);
    }
};

}  // namespace

TEST_P(FmuState, SizeMagicAndReuse) {
    fmi2Component c = initialized();
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, state);
    EXPECT_EQ(bytes.size(), lib.stateSize + kStateSealBytes);
    const unsigned char magic[8] = {0xd6, 0x99, 0x9e, 0x3a, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), magic, 8), 0);

    fmi2FMUstate again = state;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &again), fmi2OK);
    EXPECT_EQ(again, state);
    recordTo(c, "DISABLED");  // a name of 8 characters needs a larger block
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &again), fmi2OK);
    EXPECT_EQ(serialize(c, again).size(), lib.stateSize + 8 + kStateSealBytes);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &again), fmi2OK);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &again), fmi2OK);  // null: nothing to do
}

TEST_P(FmuState, TheBlobLaysOutTheInstanceAndItsVectors) {
    fmi2Component c = initialized();
    recordTo(c, "DISABLED");
    continueRun(c, 0, 2);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, state);
    const size_t documented = lib.stateSize + 8;
    ASSERT_EQ(bytes.size(), documented + kStateSealBytes);
    auto at = [&](size_t offset, auto value) {
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    };
    constexpr size_t kImage = 16;
    EXPECT_EQ(at(8, std::int64_t{}), std::int64_t(documented)) << "the documented layout's own size";
    // Fields of the instance section at their offsets, and the reserved ones with their fixed values.
    EXPECT_EQ(at(kImage + 72, std::int32_t{}), fmi2CoSimulation);
    EXPECT_EQ(at(kImage + 120, std::int32_t{}), 0);  // logging off
    EXPECT_EQ(at(kImage + 124, std::int32_t{}), 1);  // evaluated after a step
    EXPECT_EQ(at(kImage + 128, std::int32_t{}), 0);
    EXPECT_EQ(at(kImage + 132, std::int32_t{}), 2);  // running
    EXPECT_EQ(at(kImage + 168, double{}), 0.0);      // start time
    EXPECT_EQ(at(kImage + 176, std::int32_t{}), 0);  // no stop time
    EXPECT_GT(at(kImage + 192, double{}), 0.0);      // step size carried over
    EXPECT_EQ(at(kImage + 208, double{}), 2 * kStep);  // end of the last step
    EXPECT_EQ(at(kImage + 216, std::int32_t{}), 0);  // initialisation over
    EXPECT_EQ(at(kImage + 248, double{}), -1e10);
    EXPECT_EQ(at(kImage + 256, double{}), 0.025);
    EXPECT_EQ(at(kImage + 264, std::int32_t{}), 2);  // a step frame pending
    EXPECT_EQ(at(kImage + 10272, double{}), -1e10);
    for (size_t offset : {24, 32, 40, 136, 144, 152, 160, 200})
        EXPECT_EQ(at(kImage + offset, std::uint64_t{}), 0u) << "reserved at " << offset;
    // The vectors, the library-wide status and the name follow the instance section.
    const size_t reals = kImage + 10280, integers = reals + 8 * size_t(lib.nReal);
    EXPECT_EQ(integers + 8 * size_t(lib.nIntegers), lib.statusOffset);
    const auto values = snapshot(c);
    for (int r = 0; r < lib.nReal; ++r) EXPECT_EQ(at(reals + 8 * r, std::uint64_t{}), values[r]) << "real " << r;
    for (int r = 0; r < lib.nIntegers; ++r)
        EXPECT_EQ(at(integers + 8 * r, std::int64_t{}), std::int32_t(values[lib.nReal + r])) << "integer " << r;
    EXPECT_EQ(at(lib.statusOffset, std::int64_t{}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + lib.statusOffset + 8), "DISABLED");
    // The seal follows: the library's GUID, the layout's fingerprint, the check over every other byte, the size
    // of the runtime's addition (the seal's first 48 bytes, nothing else) and the closing mark.
    const size_t seal = documented;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + seal)), lib.guid);
    for (size_t k = seal + lib.guid.size(); k < seal + 40; ++k) EXPECT_EQ(bytes[k], 0) << "GUID padding " << k;
    const std::vector<std::uint8_t> unsignedBytes(bytes.begin(), bytes.end());
    EXPECT_EQ(at(seal + 44, std::uint32_t{}), StateCheck(unsignedBytes));
    EXPECT_EQ(at(seal + 48, std::uint64_t{}), kStateSealBytes - kStateClosingBytes);
    EXPECT_EQ(at(seal + 56, std::uint64_t{}), kStateSealMark);

    // A model-exchange instance carries the master's values between the relations and the status.
    fmi2Component exchange = instantiate("exchange", fmi2ModelExchange);
    fmi2FMUstate exchangeState = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(exchange, &exchangeState), fmi2OK);
    const std::vector<fmi2Byte> exchangeBytes = serialize(exchange, exchangeState);
    EXPECT_EQ(exchangeBytes.size(), lib.stateSize + 8 * size_t(lib.nReal) + kStateSealBytes);
    double unset;
    std::memcpy(&unset, exchangeBytes.data() + lib.statusOffset, sizeof unset);
    EXPECT_EQ(unset, INFINITY) << "values the master has not set";
    EXPECT_EQ(fmi.fmi2FreeFMUstate(exchange, &exchangeState), fmi2OK);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

TEST_P(FmuState, RestoredAndDeserialisedStatesContinueBitForBit) {
    fmi2Component c = initialized();
    continueRun(c, 0, 4);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, state);
    const auto atState = snapshot(c);
    const auto uninterrupted = continueRun(c, 4, 8);

    // What a master reads right after the restore is what it read right after the state was taken.
    ASSERT_EQ(fmi.fmi2SetFMUstate(c, state), fmi2OK);
    EXPECT_EQ(snapshot(c), atState);
    EXPECT_EQ(continueRun(c, 4, 8), uninterrupted);

    // In a fresh instance, from the serialised bytes.
    fmi2Component fresh = instantiate("fresh");
    fmi2FMUstate copy = nullptr;
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(fresh, bytes.data(), bytes.size(), &copy), fmi2OK) << allLogged();
    ASSERT_EQ(fmi.fmi2SetFMUstate(fresh, copy), fmi2OK);
    EXPECT_EQ(snapshot(fresh), atState);
    EXPECT_EQ(continueRun(fresh, 4, 8), uninterrupted);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(fresh, &copy), fmi2OK);

    // In the documented layout alone, as earlier builds wrote it: read by its own rule.
    fmi2Component another = instantiate("another");
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(another, bytes.data(), bytes.size() - kStateSealBytes, &copy), fmi2OK)
        << allLogged();
    ASSERT_EQ(fmi.fmi2SetFMUstate(another, copy), fmi2OK);
    EXPECT_EQ(snapshot(another), atState);
    EXPECT_EQ(continueRun(another, 4, 8), uninterrupted);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(another, &copy), fmi2OK);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

TEST_P(FmuState, DamagedOrForeignBytesAreRefusedAndChangeNothing) {
    fmi2Component c = initialized();
    continueRun(c, 0, 2);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> good = serialize(c, state);
    continueRun(c, 2, 1);
    const auto before = snapshot(c);

    struct Damage {
        const char* what;
        size_t offset;
        unsigned char value;
        size_t size;
        const char* text;
        const char* reason;  // the line after the text; none where the text is the reason
    };
    const char* invalid = "fmi2DeSerializedFMUstate: called with serializedState not containing valid FMUstate";
    const char* tooSmall = "fmi2SerializedFMUstate: called with size not sufficient to contain serializedState";
    // The documented layout alone, as earlier builds wrote it, and read by their rule.
    const std::vector<fmi2Byte> documented(good.begin(), good.end() - kStateSealBytes);
    const size_t end = documented.size();
    const Damage damages[] = {
        {"magic", 0, 0xd7, end, invalid, nullptr},
        {"truncated", 0, 0xd6, end - 1, tooSmall, nullptr},
        {"header only", 0, 0xd6, 12, tooSmall, nullptr},
        {"instance state", 16 + 132, 3, end, invalid, "its instance state is unknown"},
        {"instance type", 16 + 72, 0, end, invalid, "it was taken from an instance of the other type"},
        {"frame mode", 16 + 264, 7, end, invalid, "its animation frame mode is unknown"},
        {"string terminator", end - 1, 'x', end, invalid,
         "its sections do not fit this model's layout (the recording-file name does not end where the state does)"},
        {"recorded size", 13, 0x7f, end, tooSmall, nullptr},
    };
    for (const Damage& d : damages) {
        // A changed field is also offered sealed, as a writer of the changed bytes would have sealed them: the
        // checks behind the seal find it.
        for (const bool sealed : {false, true}) {
            if (sealed && d.size != end) continue;
            SCOPED_TRACE(testing::Message() << d.what << (sealed ? ", sealed" : ", documented layout alone"));
            loggedLines().clear();
            std::vector<std::uint8_t> bytes(sealed ? good.begin() : documented.begin(),
                                            sealed ? good.end() : documented.end());
            bytes[d.offset] = d.value;
            if (sealed) bytes = Resealed(bytes);
            fmi2FMUstate copy = nullptr;
            const size_t size = sealed ? bytes.size() : d.size;
            EXPECT_EQ(fmi.fmi2DeSerializeFMUstate(c, reinterpret_cast<const fmi2Byte*>(bytes.data()), size, &copy),
                      fmi2Error);
            EXPECT_EQ(copy, nullptr);
            EXPECT_TRUE(logged("error", fmi2Error, d.text)) << allLogged();
            if (d.reason) {
                EXPECT_TRUE(logged("error", fmi2Error,
                                   std::string("fmi2DeSerializeFMUstate: the state is refused: ") + d.reason + "."))
                    << allLogged();
            }
        }
    }
    EXPECT_EQ(snapshot(c), before);

    // A state of another library, or of the other instance type, is refused by fmi2SetFMUstate.
    fmi2Component exchange = instantiate("exchange", fmi2ModelExchange);
    loggedLines().clear();
    EXPECT_EQ(fmi.fmi2SetFMUstate(exchange, state), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2SetFMUstate: called with invalid FMUstate"));
    EXPECT_TRUE(logged("error", fmi2Error,
                       "fmi2SetFMUstate: the state is refused: it was taken from an instance of the other type."))
        << allLogged();
    Fmi2Library& other = load(lib.nReal == 29 ? QUORREL_LIBRARY : STREVON_LIBRARY);
    const std::string otherGuid = guidIn(lib.nReal == 29 ? QUORREL_MODEL_DESCRIPTION : STREVON_MODEL_DESCRIPTION);
    fmi2Component foreign = other.fmi2Instantiate("foreign", fmi2CoSimulation, otherGuid.c_str(), "", &kTestCallbacks,
                                                  fmi2False, fmi2False);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(other.fmi2SetFMUstate(foreign, state), fmi2Error);
    fmi2FMUstate foreignState = nullptr;
    ASSERT_EQ(other.fmi2GetFMUstate(foreign, &foreignState), fmi2OK);
    EXPECT_EQ(fmi.fmi2SetFMUstate(c, foreignState), fmi2Error);
    // Serialised, its seal names the library that took it.
    size_t foreignSize = 0;
    ASSERT_EQ(other.fmi2SerializedFMUstateSize(foreign, foreignState, &foreignSize), fmi2OK);
    std::vector<fmi2Byte> foreignBytes(foreignSize);
    ASSERT_EQ(other.fmi2SerializeFMUstate(foreign, foreignState, foreignBytes.data(), foreignSize), fmi2OK);
    fmi2FMUstate foreignCopy = nullptr;
    loggedLines().clear();
    EXPECT_EQ(fmi.fmi2DeSerializeFMUstate(c, foreignBytes.data(), foreignSize, &foreignCopy), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error,
                       "fmi2DeSerializeFMUstate: the state is refused: it was taken by another library (GUID " +
                           otherGuid + "), not by this one (" + lib.guid + ")."))
        << allLogged();
    EXPECT_EQ(other.fmi2FreeFMUstate(foreign, &foreignState), fmi2OK);
    other.fmi2FreeInstance(foreign);
    EXPECT_EQ(snapshot(c), before);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

// A state as a damaged file holds it, one byte changed at any offset, cut short or extended, taken while running
// or in initialization mode: each is refused with its reason and leaves the instance as it was, which then
// steps on exactly like an instance that was offered nothing.
TEST_P(FmuState, EveryChangedByteIsRefusedWithItsReason) {
    {
        SCOPED_TRACE("taken while running");
        fmi2Component c = initialized("running"), reference = initialized("reference");
        continueRun(c, 0, 2);
        continueRun(reference, 0, 2);
        expectEveryChangeOfItsStateRefused(c);
        EXPECT_EQ(continueRun(c, 2, 3), continueRun(reference, 2, 3));
    }
    {
        SCOPED_TRACE("taken in initialization mode");
        fmi2Component c = instantiate("entering"), reference = instantiate("reference entering");
        for (fmi2Component instance : {c, reference}) {
            ASSERT_EQ(fmi.fmi2SetupExperiment(instance, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
            ASSERT_EQ(fmi.fmi2EnterInitializationMode(instance), fmi2OK);
        }
        expectEveryChangeOfItsStateRefused(c);
        for (fmi2Component instance : {c, reference}) ASSERT_EQ(fmi.fmi2ExitInitializationMode(instance), fmi2OK);
        EXPECT_EQ(continueRun(c, 0, 3), continueRun(reference, 0, 3));
    }
}

TEST_P(FmuState, SerialisationBuffersAndForeignBlocks) {
    fmi2Component c = initialized();
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const size_t stateSize = lib.stateSize + kStateSealBytes;
    std::vector<fmi2Byte> buffer(stateSize + 4, fmi2Byte(0x55));
    EXPECT_EQ(fmi.fmi2SerializeFMUstate(c, state, buffer.data(), stateSize - 1), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2SerializedFMUstate: called with size not sufficient to contain FMUstate"));
    EXPECT_EQ(fmi.fmi2SerializeFMUstate(c, state, buffer.data(), buffer.size()), fmi2OK);
    EXPECT_EQ(buffer[stateSize], fmi2Byte(0x55));

    // Bytes beyond the state's seal make a state that no library wrote; the state's own bytes go in.
    fmi2FMUstate copy = nullptr;
    loggedLines().clear();
    EXPECT_EQ(fmi.fmi2DeSerializeFMUstate(c, buffer.data(), buffer.size(), &copy), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error,
                       "fmi2DeSerializeFMUstate: the state is refused: its bytes go on beyond its recorded size and "
                       "do not end with this library's seal (it was cut short, extended or damaged at its end)."))
        << allLogged();
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(c, buffer.data(), stateSize, &copy), fmi2OK);
    size_t size = 0;
    EXPECT_EQ(fmi.fmi2SerializedFMUstateSize(c, copy, &size), fmi2OK);
    EXPECT_EQ(size, stateSize);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &copy), fmi2OK);

    // A block that is not a state: never written, never freed, only warned about.
    std::vector<unsigned char> notOurs(64, 0xab);
    fmi2FMUstate foreign = notOurs.data();
    loggedLines().clear();
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &foreign), fmi2OK);
    EXPECT_NE(foreign, static_cast<fmi2FMUstate>(notOurs.data()));
    EXPECT_EQ(notOurs, std::vector<unsigned char>(64, 0xab));
    ASSERT_EQ(loggedLines().size(), 1u);
    EXPECT_EQ(loggedLines()[0].category, "warning");
    EXPECT_EQ(loggedLines()[0].text,
              "fmi2GetFMUstate: called with non-NULL state pointer of unknown size. A new state is allocated.");
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &foreign), fmi2OK);
    fmi2FMUstate stranger = notOurs.data();
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &stranger), fmi2OK);
    EXPECT_TRUE(logged("warning", fmi2Warning, "fmi2FreeFMUstate: called with invalid FMUstate"));
    EXPECT_EQ(stranger, static_cast<fmi2FMUstate>(notOurs.data())) << "the master keeps its pointer";
    EXPECT_EQ(ledger().foreignFrees, 0);
    EXPECT_EQ(fmi.fmi2SetFMUstate(c, notOurs.data()), fmi2Error);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

TEST_P(FmuState, AStateWithoutMemoryIsRefused) {
    fmi2Component c = initialized();
    recordTo(c, "DISABLED");
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, state);
    const auto before = snapshot(c);
    const struct {
        const char* text;
        std::function<fmi2Status()> call;
    } cases[] = {
        {"fmi2GetFMUstate: Out of memory.", [&] {
             fmi2FMUstate fresh = nullptr;
             return fmi.fmi2GetFMUstate(c, &fresh);
         }},
        {"fmi2DeSerializeFMUstate: Out of memory.", [&] {
             fmi2FMUstate copy = nullptr;
             return fmi.fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &copy);
         }},
    };
    for (const auto& k : cases) {
        loggedLines().clear();
        ledger().failAt = ledger().allocations + 1;
        EXPECT_EQ(k.call(), fmi2Error) << k.text;
        EXPECT_TRUE(logged("error", fmi2Error, k.text)) << allLogged();
    }
    // Restoring a longer name than the one stored needs new storage: without it the variables stay as they were.
    recordTo(c, "", fmi2Warning);
    ledger().failAt = ledger().allocations + 1;
    EXPECT_EQ(fmi.fmi2SetFMUstate(c, state), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2SetFMUstate: Out of memory."));
    ledger().failAt = 0;
    EXPECT_EQ(snapshot(c), before);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

TEST_P(FmuState, TheSnapshotCarriesTheLoggingSwitchAndAnEmptyName) {
    fmi2Component c = initialized();
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);  // logging off, no recording-file name
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    recordTo(c, "DISABLED");
    ASSERT_EQ(fmi.fmi2SetFMUstate(c, state), fmi2OK);
    loggedLines().clear();
    real(c, kTimeReference);
    EXPECT_TRUE(loggedLines().empty()) << allLogged();
    const fmi2ValueReference vr = valueReference(lib.recordingFileName);
    fmi2String name = nullptr;
    ASSERT_EQ(fmi.fmi2GetString(c, &vr, 1, &name), fmi2OK);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

// The instance owns the states it handed out: one whose bytes the master overwrote goes back through freeMemory,
// a block it never handed out does not, and the states still live when the instance is freed go with it.
TEST_P(FmuState, TheInstanceFreesExactlyTheStatesItHandedOut) {
    fmi2Component c = initialized();
    continueRun(c, 0, 2);
    fmi2FMUstate overwritten = nullptr, deserialised = nullptr, leftOver = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &overwritten), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, overwritten);
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &deserialised), fmi2OK);
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &leftOver), fmi2OK);
    for (fmi2FMUstate state : {overwritten, deserialised}) std::memset(state, 0x5a, 16);
    for (fmi2FMUstate* state : {&overwritten, &deserialised}) {
        const void* block = *state;
        ASSERT_EQ(ledger().outstanding.count(const_cast<void*>(block)), 1u);
        EXPECT_EQ(fmi.fmi2FreeFMUstate(c, state), fmi2OK);
        EXPECT_EQ(*state, nullptr);
        EXPECT_EQ(ledger().outstanding.count(const_cast<void*>(block)), 0u) << "freed through freeMemory";
    }
    EXPECT_TRUE(logged("warning", fmi2Warning, "fmi2FreeFMUstate: called with invalid FMUstate"));
    // An overwritten record size never lets a reused block be written or read beyond its end.
    std::int64_t huge = INT64_MAX;
    std::memcpy(static_cast<unsigned char*>(leftOver) + 8, &huge, sizeof huge);
    size_t size = 0;
    EXPECT_EQ(fmi.fmi2SerializedFMUstateSize(c, leftOver, &size), fmi2Error);
    EXPECT_EQ(fmi.fmi2SetFMUstate(c, leftOver), fmi2Error);
    fmi2FMUstate reused = leftOver;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &reused), fmi2OK);
    EXPECT_EQ(reused, leftOver);
    EXPECT_EQ(serialize(c, reused).size(), bytes.size());
    // A block of the master is left alone, also by another instance of the library.
    std::vector<unsigned char> notOurs(bytes.begin(), bytes.end());
    fmi2FMUstate stranger = notOurs.data();
    const int foreignBefore = ledger().foreignFrees;
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &stranger), fmi2OK);
    EXPECT_EQ(stranger, static_cast<fmi2FMUstate>(notOurs.data()));
    EXPECT_EQ(ledger().foreignFrees, foreignBefore);
    fmi2Component other = instantiate("other");
    fmi2FMUstate notTheOthers = leftOver;
    EXPECT_EQ(fmi.fmi2FreeFMUstate(other, &notTheOthers), fmi2OK);
    EXPECT_EQ(notTheOthers, leftOver);
    EXPECT_EQ(ledger().outstanding.count(leftOver), 1u);
    // leftOver is still live: freeing the instance gives it back (the fixture checks that nothing is left).
}

INSTANTIATE_TEST_SUITE_P(CompactLibraries, FmuState, ::testing::ValuesIn(libraries()),
                         [](const ::testing::TestParamInfo<Library>& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

namespace {

class ProbeFailures : public CompactInstanceTest {
protected:
    ProbeFailures() : CompactInstanceTest(PROBE_LIBRARY, kProbeGuid) {}

    // Initialises the instance from the probe's fault time with the given fault, which fails.
    void failInitialization(fmi2Component c, double fault) {
        ASSERT_EQ(setReal(c, probe::kFault, fault), fmi2OK);
        ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, probe::kFaultTime, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2Error);
    }
};

}  // namespace

// A state holds the last error text and nothing of the longer ones before it: an instance that failed twice gives
// the state of one that failed the second way only.
TEST_F(ProbeFailures, AStateHoldsNothingOfEarlierErrorTexts) {
    constexpr double kNotFinite = 3.0, kError = 1.0;  // the second gives the shorter text
    fmi2Component twice = instantiate("twice");
    failInitialization(twice, kNotFinite);
    ASSERT_EQ(fmi.fmi2Reset(twice), fmi2OK);
    failInitialization(twice, kError);
    fmi2Component once = instantiate("once");
    failInitialization(once, kError);

    const std::vector<uint8_t> state = FmuStateBytes(fmi, once);
    constexpr size_t kErrorTextAt = 16 + 268;
    const std::string errorText(reinterpret_cast<const char*>(&state[kErrorTextAt]));
    EXPECT_NE(errorText.find(": probe failure"), std::string::npos) << errorText;
    EXPECT_TRUE(FmuStateBytes(fmi, twice) == state) << "the states differ";
}
