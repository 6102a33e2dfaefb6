// One position in one kind of compact vector, for the compile checks of this folder: SNIPPET selects the vector,
// POSITION is what reaches it, a name from a variable table (the snippet compiles) or a bare number (the compiler
// refuses it). Only compiled, never linked or run.
#include "event_search.h"
#include "model_hooks.h"
#include "model_positions.h"

#define HOOK_VARIABLES 1
#define HOOK_DERIVATIVES 2
#define HOOK_INDICATORS 3
#define VARIABLE_VECTOR 4
#define RELATION_BOOKKEEPING 5
#define RELATION_BLOCK 6
#define STREVON_VARIABLES 7
#define STREVON_HISTORY 8
#define QUORREL_INTEGERS 9
#define QUORREL_INDICATORS 10
#define RUVESK_REALS 11
#define RUVESK_DERIVATIVES 12
#define EVENT_PROBE_INTEGERS 13
#define TEST_REAL 14
#define TEST_INTEGER 15
#define TEST_REFERENCES 16

#if SNIPPET == HOOK_VARIABLES
// The model hooks: x, the pre-values and the state derivatives by value reference, z by indicator.
void computeOutputs(double, ModelVector x, ModelVector) { x[POSITION] = 0.0; }
#elif SNIPPET == HOOK_DERIVATIVES
void evaluateEquations(int, double, ModelVector, ModelVector der) { der[POSITION] = 0.0; }
#elif SNIPPET == HOOK_INDICATORS
void zeroCrossings(double, ModelVector, ModelVector, IndicatorVector z) { z[POSITION] = 0.0; }
#elif SNIPPET == VARIABLE_VECTOR
// The runtime's own reach into the whole vector, the relation bookkeeping and one of its blocks.
double timeOf(double* reals) { return RealVector{reals}[POSITION]; }
#elif SNIPPET == RELATION_BOOKKEEPING
std::int64_t entry(std::int64_t* integers) { return IntegerVector{integers}[POSITION]; }
#elif SNIPPET == RELATION_BLOCK
std::int64_t edgeMode(std::int64_t* integers) { return relationBlocks(integers).edgeMode[POSITION]; }
#elif SNIPPET == STREVON_VARIABLES
// Each library's variables and Integers through the views its model code uses.
#include "drive_shaft_variables.h"
void computeOutputs(double, ModelVector x, ModelVector) { x[POSITION] = 0.0; }
#elif SNIPPET == STREVON_HISTORY
#include "drive_shaft_variables.h"
double newestSample(double* reals) { return RealVector{reals}[POSITION]; }
#elif SNIPPET == QUORREL_INTEGERS
#include "oil_pump_variables.h"
void startEdgeMode(std::int64_t* integers) { IntegerVector{integers}[POSITION] = 0; }
#elif SNIPPET == QUORREL_INDICATORS
#include "oil_pump_variables.h"
void zeroCrossings(double, ModelVector, ModelVector, IndicatorVector z) { z[POSITION] = 0.0; }
#elif SNIPPET == RUVESK_REALS
#include "equation_support.h"
double shaftSpeed(plant::Reals r) { return r[POSITION]; }
#elif SNIPPET == RUVESK_DERIVATIVES
#include "equation_support.h"
void lag(plant::Reals r, ModelVector der) { der[POSITION] = r[plant::var::sealRingInput]; }
#elif SNIPPET == EVENT_PROBE_INTEGERS
#include "event_probe/event_probe_variables.h"
void startEdgeMode(std::int64_t* integers) { IntegerVector{integers}[POSITION] = 0; }
#elif SNIPPET == TEST_REAL || SNIPPET == TEST_INTEGER || SNIPPET == TEST_REFERENCES
// The helpers of the compact libraries' FMI tests, which take the references of the variable tables.
#include "compact_fixture.h"
#include "oil_pump_variables.h"
#include "plant_layout.h"
struct Snippet : CompactInstanceTest {
    Snippet() : CompactInstanceTest("", "") {}
    void TestBody() override {
        fmi2Component c = nullptr;
#if SNIPPET == TEST_REAL
        EXPECT_EQ(real(c, POSITION), 1.0);
#elif SNIPPET == TEST_INTEGER
        EXPECT_EQ(setInteger(c, POSITION, -1), fmi2OK);
#else
        const auto vr = valueReferences(POSITION, POSITION);
        double values[2];
        fmi.fmi2GetReal(c, vr.data(), vr.size(), values);
#endif
    }
};
#endif
