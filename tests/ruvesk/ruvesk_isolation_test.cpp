// Ruvesk beside Quorrel and Strevon, built on the same runtime, in one process: instances stepped in turn
// give bit for bit what Ruvesk gives alone.
#include <cstring>
#include <vector>

#include "ruvesk_fixture.h"

using namespace plant;

// Holds the two other libraries next to Ruvesk, together with the instances made from them, so
// that a test can step all three models in one process.
class RuveskBesideOthers : public RuveskTest {
protected:
    Fmi2Library& quorrel = load(QUORREL_LIBRARY);
    Fmi2Library& strevon = load(STREVON_LIBRARY);
    // Each instance is stored with its library, since it has to be freed through the library that
    // created it.
    std::vector<std::pair<Fmi2Library*, fmi2Component>> others;

    void TearDown() override {
        // Runs before the base fixture's own TearDown, while the library references are still in
        // use here.
        for (auto& [library, c] : others) library->fmi2FreeInstance(c);
        RuveskTest::TearDown();
    }

    fmi2Component other(Fmi2Library& library, const char* modelDescription) {
        const std::string guid = guidIn(modelDescription);
        fmi2Component c = library.fmi2Instantiate("other", fmi2CoSimulation, guid.c_str(), "file:///tmp/",
                                                  &kTestCallbacks, fmi2False, fmi2False);
        EXPECT_NE(c, nullptr) << allLogged();
        // Recorded before the calls that follow, so that TearDown frees the instance even when one
        // of their expectations fails.
        others.emplace_back(&library, c);
        EXPECT_EQ(library.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(library.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(library.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        return c;
    }

    // Two instances made here get identical inputs, set before initialisation ends, so their
    // results may be compared bit for bit. The viscosity 3e-5 lies between the nodes 6.7e-6 and
    // 6.59e-5, where neither relation holds.
    fmi2Component driven(const char* name) {
        fmi2Component c = initializing(name);
        EXPECT_EQ(setReal(c, kViscosity, 3e-5), fmi2OK);
        EXPECT_EQ(setReal(c, kOutputSideSpeed, 20.0), fmi2OK);
        EXPECT_EQ(setReal(c, kEngineSideSpeed, 138.53479853479854), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        return c;
    }

    // As integers the values compare by bit pattern: equal NaNs match, and 0.0 differs from -0.0.
    std::vector<std::uint64_t> bits(fmi2Component c) {
        std::vector<std::uint64_t> all;
        for (const RealReference vr : fromTo(plant::kFirstState, plant::kLastDerivative)) {
            const double v = real(c, vr);
            std::uint64_t b;
            std::memcpy(&b, &v, sizeof b);
            all.push_back(b);
        }
        return all;
    }
};

TEST_F(RuveskBesideOthers, InstancesSteppedInTurnGiveWhatRuveskGivesAlone) {
    constexpr int kSteps = 5;
    // The reference run is complete before any other instance exists, so nothing can have
    // influenced it.
    fmi2Component alone = driven("alone");
    ASSERT_EQ(run(alone, 0.0, 0.01, kSteps), fmi2OK) << allLogged();
    const std::vector<std::uint64_t> expected = bits(alone);

    fmi2Component first = driven("first");
    fmi2Component second = initializing("second");
    ASSERT_EQ(setReal(second, kOutputSideSpeed, -7.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(second), fmi2OK) << allLogged();
    fmi2Component pump = other(quorrel, QUORREL_MODEL_DESCRIPTION);
    fmi2Component shaft = other(strevon, STREVON_MODEL_DESCRIPTION);
    // In each round the instance under test steps last, after both other models and a Ruvesk
    // instance with different inputs. Anything those leave behind in shared memory would show in
    // its result.
    for (int k = 0; k < kSteps; ++k) {
        const double t = k * 0.01;
        ASSERT_EQ(quorrel.fmi2DoStep(pump, t, 0.01, fmi2True), fmi2OK) << allLogged();
        ASSERT_EQ(fmi.fmi2DoStep(second, t, 0.01, fmi2True), fmi2OK) << allLogged();
        ASSERT_EQ(strevon.fmi2DoStep(shaft, t, 0.01, fmi2True), fmi2OK) << allLogged();
        ASSERT_EQ(fmi.fmi2DoStep(first, t, 0.01, fmi2True), fmi2OK) << allLogged();
    }
    EXPECT_EQ(bits(first), expected);
    // Shows that the compared values do respond to the inputs; otherwise the equality above would
    // prove little.
    EXPECT_NE(bits(second), expected);
}
