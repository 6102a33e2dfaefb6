// FMU states of every compact library: layout, reuse, refusal of foreign or damaged bytes, and a restored
// or deserialised state continuing exactly like the uninterrupted run.
#include <cstring>
#include <functional>

#include "compact_fixture.h"

namespace {

struct Library {
    const char* name;
    const char* path;
    std::string guid;
    int nReal;
    int nIntegers;
    size_t stateSize;  // co-simulation instance without a recording-file name
    // Inputs the master gives before step k (at time t).
    std::function<void(Fmi2Library&, fmi2Component, int k, double t)> stimulus;
};

void PrintTo(const Library& library, std::ostream* out) { *out << library.name; }

void setOne(Fmi2Library& fmi, fmi2Component c, fmi2ValueReference vr, double value) {
    ASSERT_EQ(fmi.fmi2SetReal(c, &vr, 1, &value), fmi2OK);
}

std::vector<Library> libraries() {
    return {
        {"Strevon", STREVON_LIBRARY, guidIn(STREVON_MODEL_DESCRIPTION), 29, 0, 10537,
         [](Fmi2Library& fmi, fmi2Component c, int k, double) { setOne(fmi, c, 8, 0.3 * (k % 3) - 0.2); }},
        {"Quorrel", QUORREL_LIBRARY, guidIn(QUORREL_MODEL_DESCRIPTION), 54, 10, 10817,
         [](Fmi2Library& fmi, fmi2Component c, int k, double t) {
             setOne(fmi, c, 11, k % 4 == 1 ? 1e-6 : k % 4 == 3 ? 2e-5 : 1.0);
             setOne(fmi, c, 12, 1000.0 * t);
         }},
        {"probe", PROBE_LIBRARY, "{0b7e41c9-2a6d-4f03-9c58-d1e6a4b2f7c3}", 11, 0, 10393,
         [](Fmi2Library& fmi, fmi2Component c, int k, double) { setOne(fmi, c, 2, 0.1 * k); }},
        {"event probe", EVENT_PROBE_LIBRARY, "{5d2c9e17-8b4f-4a61-93e0-7c1b6f2da845}", 26, 5, 10553,
         [](Fmi2Library& fmi, fmi2Component c, int, double t) { setOne(fmi, c, 8, t * t); }},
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
            const double v = real(c, fmi2ValueReference(r));
            std::uint64_t b;
            std::memcpy(&b, &v, sizeof b);
            bits.push_back(b);
        }
        for (int r = 0; r < lib.nIntegers; ++r) bits.push_back(std::uint64_t(integer(c, fmi2ValueReference(r))));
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

    std::vector<fmi2Byte> serialize(fmi2Component c, fmi2FMUstate state) {
        size_t size = 0;
        EXPECT_EQ(fmi.fmi2SerializedFMUstateSize(c, state, &size), fmi2OK);
        std::vector<fmi2Byte> bytes(size);
        EXPECT_EQ(fmi.fmi2SerializeFMUstate(c, state, bytes.data(), size), fmi2OK);
        return bytes;
    }

    void recordTo(fmi2Component c, const char* name) {
        const fmi2ValueReference vr = lib.nReal + 1;
        ASSERT_EQ(fmi.fmi2SetString(c, &vr, 1, &name), fmi2OK);
    }
};

}  // namespace

TEST_P(FmuState, SizeMagicAndReuse) {
    fmi2Component c = initialized();
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, state);
    EXPECT_EQ(bytes.size(), lib.stateSize);
    const unsigned char magic[8] = {0xd6, 0x99, 0x9e, 0x3a, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), magic, 8), 0);

    fmi2FMUstate again = state;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &again), fmi2OK);
    EXPECT_EQ(again, state);
    recordTo(c, "DISABLED");  // a name of 8 characters needs a larger block
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &again), fmi2OK);
    EXPECT_EQ(serialize(c, again).size(), lib.stateSize + 8);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &again), fmi2OK);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &again), fmi2OK);  // null: nothing to do
}

TEST_P(FmuState, RestoredAndDeserialisedStatesContinueBitForBit) {
    fmi2Component c = initialized();
    continueRun(c, 0, 4);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<fmi2Byte> bytes = serialize(c, state);
    const auto uninterrupted = continueRun(c, 4, 8);

    ASSERT_EQ(fmi.fmi2SetFMUstate(c, state), fmi2OK);
    EXPECT_EQ(continueRun(c, 4, 8), uninterrupted);

    // In a fresh instance, from the serialised bytes.
    fmi2Component fresh = instantiate("fresh");
    fmi2FMUstate copy = nullptr;
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(fresh, bytes.data(), bytes.size(), &copy), fmi2OK) << allLogged();
    ASSERT_EQ(fmi.fmi2SetFMUstate(fresh, copy), fmi2OK);
    EXPECT_EQ(continueRun(fresh, 4, 8), uninterrupted);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(fresh, &copy), fmi2OK);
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
    };
    const char* invalid = "fmi2DeSerializedFMUstate: called with serializedState not containing valid FMUstate";
    const char* tooSmall = "fmi2SerializedFMUstate: called with size not sufficient to contain serializedState";
    const Damage damages[] = {
        {"magic", 0, 0xd7, good.size(), invalid},
        {"truncated", 0, 0xd6, good.size() - 1, tooSmall},
        {"header only", 0, 0xd6, 12, tooSmall},
        {"instance state", 16 + 132, 3, good.size(), invalid},
        {"instance type", 16 + 72, 0, good.size(), invalid},
        {"frame mode", 16 + 264, 7, good.size(), invalid},
        {"string terminator", good.size() - 1, 'x', good.size(), invalid},
        {"recorded size", 13, 0x7f, good.size(), tooSmall},
    };
    for (const Damage& d : damages) {
        loggedLines().clear();
        std::vector<fmi2Byte> bytes = good;
        bytes[d.offset] = static_cast<fmi2Byte>(d.value);
        fmi2FMUstate copy = nullptr;
        EXPECT_EQ(fmi.fmi2DeSerializeFMUstate(c, bytes.data(), d.size, &copy), fmi2Error) << d.what;
        EXPECT_EQ(copy, nullptr) << d.what;
        EXPECT_TRUE(logged("error", fmi2Error, d.text)) << d.what << "\n" << allLogged();
    }
    EXPECT_EQ(snapshot(c), before);

    // A state of another library, or of the other instance type, is refused by fmi2SetFMUstate.
    fmi2Component exchange = instantiate("exchange", fmi2ModelExchange);
    loggedLines().clear();
    EXPECT_EQ(fmi.fmi2SetFMUstate(exchange, state), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2SetFMUstate: called with invalid FMUstate"));
    Fmi2Library& other = load(lib.nReal == 29 ? QUORREL_LIBRARY : STREVON_LIBRARY);
    const std::string otherGuid = guidIn(lib.nReal == 29 ? QUORREL_MODEL_DESCRIPTION : STREVON_MODEL_DESCRIPTION);
    fmi2Component foreign = other.fmi2Instantiate("foreign", fmi2CoSimulation, otherGuid.c_str(), "", &kTestCallbacks,
                                                  fmi2False, fmi2False);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(other.fmi2SetFMUstate(foreign, state), fmi2Error);
    fmi2FMUstate foreignState = nullptr;
    ASSERT_EQ(other.fmi2GetFMUstate(foreign, &foreignState), fmi2OK);
    EXPECT_EQ(fmi.fmi2SetFMUstate(c, foreignState), fmi2Error);
    EXPECT_EQ(other.fmi2FreeFMUstate(foreign, &foreignState), fmi2OK);
    other.fmi2FreeInstance(foreign);
    EXPECT_EQ(snapshot(c), before);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

TEST_P(FmuState, SerialisationBuffersAndForeignBlocks) {
    fmi2Component c = initialized();
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    std::vector<fmi2Byte> buffer(lib.stateSize + 4, fmi2Byte(0x55));
    EXPECT_EQ(fmi.fmi2SerializeFMUstate(c, state, buffer.data(), lib.stateSize - 1), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "fmi2SerializedFMUstate: called with size not sufficient to contain FMUstate"));
    EXPECT_EQ(fmi.fmi2SerializeFMUstate(c, state, buffer.data(), buffer.size()), fmi2OK);
    EXPECT_EQ(buffer[lib.stateSize], fmi2Byte(0x55));

    fmi2FMUstate longer = nullptr;
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(c, buffer.data(), buffer.size(), &longer), fmi2OK);
    size_t size = 0;
    EXPECT_EQ(fmi.fmi2SerializedFMUstateSize(c, longer, &size), fmi2OK);
    EXPECT_EQ(size, lib.stateSize);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &longer), fmi2OK);

    // A block that is not a state: never written, never freed, only warned about.
    std::vector<unsigned char> notOurs(64, 0xab);
    fmi2FMUstate foreign = notOurs.data();
    loggedLines().clear();
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &foreign), fmi2OK);
    EXPECT_NE(foreign, static_cast<fmi2FMUstate>(notOurs.data()));
    EXPECT_EQ(notOurs, std::vector<unsigned char>(64, 0xab));
    EXPECT_EQ(loggedLines().size(), 1u);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &foreign), fmi2OK);
    fmi2FMUstate stranger = notOurs.data();
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &stranger), fmi2OK);
    EXPECT_TRUE(logged("warning", fmi2Warning, "fmi2FreeFMUstate: called with invalid FMUstate"));
    EXPECT_EQ(stranger, nullptr);
    EXPECT_EQ(ledger().foreignFrees, 0);
    EXPECT_EQ(fmi.fmi2SetFMUstate(c, notOurs.data()), fmi2Error);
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
    real(c, 0);
    EXPECT_TRUE(loggedLines().empty()) << allLogged();
    const fmi2ValueReference vr = lib.nReal + 1;
    fmi2String name = nullptr;
    ASSERT_EQ(fmi.fmi2GetString(c, &vr, 1, &name), fmi2OK);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

INSTANTIATE_TEST_SUITE_P(CompactLibraries, FmuState, ::testing::ValuesIn(libraries()),
                         [](const ::testing::TestParamInfo<Library>& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });
