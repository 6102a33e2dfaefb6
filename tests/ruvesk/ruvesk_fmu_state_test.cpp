// FMU states of a plant instance: the size the plant's vectors give them, a restored or deserialised state
// continuing exactly like the uninterrupted run, relations and failure slot included, and every changed byte of a
// state refused with its reason.
#include <cstring>

#include "fmu_state_bytes.h"
#include "ruvesk_fixture.h"

using namespace plant;

class RuveskState : public RuveskTest {
protected:
    // Every Real and Integer of the instance, bit for bit.
    std::vector<std::uint64_t> snapshot(fmi2Component c) {
        std::vector<std::uint64_t> bits;
        for (const RealReference r : fromTo(kTime, kAuxiliaryReal)) {
            const double v = real(c, r);
            std::uint64_t b;
            std::memcpy(&b, &v, sizeof b);
            bits.push_back(b);
        }
        for (int k = 0; k < kIntegerCount; ++k)
            bits.push_back(std::uint64_t(integer(c, positions::Member(kFirstInteger, k))));
        return bits;
    }

    // Two steps with the viscosity crossing both nodes, the snapshot after them.
    std::vector<std::uint64_t> twoSteps(fmi2Component c, double t) {
        EXPECT_EQ(setReal(c, kViscosity, 1e-6), fmi2OK);
        EXPECT_EQ(setReal(c, kEngineSideSpeed, 2.0 + t), fmi2OK);
        EXPECT_EQ(fmi.fmi2DoStep(c, t, 0.01, fmi2True), fmi2OK) << allLogged();
        EXPECT_EQ(setReal(c, kViscosity, 3e-5), fmi2OK);
        EXPECT_EQ(fmi.fmi2DoStep(c, t + 0.01, 0.01, fmi2True), fmi2OK) << allLogged();
        return snapshot(c);
    }
};

TEST_F(RuveskState, TheStateHoldsThePlantsVectors) {
    fmi2Component c = initializing();
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    size_t size = 0;
    EXPECT_EQ(fmi.fmi2SerializedFMUstateSize(c, state, &size), fmi2OK);
    EXPECT_EQ(size, 24289u + kStateSealBytes); // the documented layout and its seal
    ASSERT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);

    const fmi2ValueReference name = valueReference(kRecordingFileName);
    const fmi2String text = "ignored";  // seven characters; the file opens only at the next set-up, as a warning says
    ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &text), fmi2Warning);
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    EXPECT_EQ(fmi.fmi2SerializedFMUstateSize(c, state, &size), fmi2OK);
    EXPECT_EQ(size, 24296u + kStateSealBytes);
    ASSERT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

TEST_F(RuveskState, ARestoredStateContinuesLikeTheUninterruptedRun) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(setReal(c, kTableIdErrorNumber, -3.0), fmi2OK);  // ignored by the event iteration, kept by the state
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    const std::vector<std::uint64_t> expected = twoSteps(c, 0.0);
    EXPECT_EQ(real(c, kRelationLowerValue), 0.0);

    ASSERT_EQ(fmi.fmi2SetFMUstate(c, state), fmi2OK);
    EXPECT_EQ(real(c, kRelationUpperValue), 1.0);
    EXPECT_EQ(real(c, kTableIdErrorNumber), -3.0);
    EXPECT_EQ(twoSteps(c, 0.0), expected) << "restored in place";

    size_t size = 0;
    ASSERT_EQ(fmi.fmi2SerializedFMUstateSize(c, state, &size), fmi2OK);
    std::vector<char> bytes(size);
    ASSERT_EQ(fmi.fmi2SerializeFMUstate(c, state, bytes.data(), size), fmi2OK);
    fmi2Component other = instantiate("other");
    fmi2FMUstate copy = nullptr;
    ASSERT_EQ(fmi.fmi2DeSerializeFMUstate(other, bytes.data(), size, &copy), fmi2OK) << allLogged();
    ASSERT_EQ(fmi.fmi2SetFMUstate(other, copy), fmi2OK) << allLogged();
    EXPECT_EQ(twoSteps(other, 0.0), expected) << "deserialised into another instance";
    EXPECT_EQ(fmi.fmi2FreeFMUstate(other, &copy), fmi2OK);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);
}

// A state as a damaged file holds it, one byte changed at any offset, cut short or extended, taken in
// initialization mode or while running: each is refused with its reason and leaves the instance as it was,
// which then steps on exactly like an instance that was offered nothing.
TEST_F(RuveskState, EveryChangedByteIsRefusedWithItsReason) {
    fmi2Component c = initializing(), reference = initializing("reference");
    expectEveryChangeOfItsStateRefused(c);
    for (fmi2Component instance : {c, reference}) {
        ASSERT_EQ(fmi.fmi2ExitInitializationMode(instance), fmi2OK) << allLogged();
        twoSteps(instance, 0.0);
    }
    expectEveryChangeOfItsStateRefused(c);
    EXPECT_EQ(twoSteps(c, 0.02), twoSteps(reference, 0.02));
}
