// Runtime services that a model's code may call and the libraries do not: event-iteration traces and sign
// bookkeeping, the stop, assertion and floating-point-signal services, and parameters from tables.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vek_event_services.h"
#include "vek_solver_instance.h"
#include "vek_string_store.h"

namespace {

// A model context with one integer, two real and one string parameter, and its own message ring.
struct Context {
    // The context's raw pointers lead into this object's own arrays, which are already initialized
    // when the constructor body runs. The string starts as null with capacity 0, so the first
    // assignment has to allocate it.
    Context() {
        sd.size.intParams = 1;
        sd.size.realParams = 2;
        sd.size.stringParams = 1;
        sd.intParams.raw = ints;
        sd.realParams.raw = reals;
        sd.stringParams.raw = strings;
        sd.stringParamsCapacity = capacities;
        RuntimeRecordInit(&sd.runtime, nullptr);
    }
    ~Context() { FreeStringParameters(&sd); }
    // A copy would still point into the first object's arrays, and both destructors would free the
    // same string.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    std::vector<std::string> Ring() const {
        std::vector<std::string> texts;
        const RuntimeRecord& r = sd.runtime;
        // Walks from the oldest message to the newest. With the newest at slot 1 and three
        // messages, k = 0 gives 1 - 3 + 1 = -1; adding the ring size first turns that into the
        // last slot, where % alone would leave a negative index.
        for (int32_t k = 0; k < r.messageCount; ++k)
            texts.push_back(r.messages[(r.newestMessage - r.messageCount + 1 + k + VEK_MESSAGE_RING_SIZE) %
                                       VEK_MESSAGE_RING_SIZE]
                                .text);
        return texts;
    }
    ModelContext sd{};
    int32_t ints[1] = {};
    double reals[2] = {};
    char* strings[1] = {};
    size_t capacities[1] = {};
};

// Table order interleaves the types.
const ParameterInfo kTable[] = {
    {"n", "", 3.9, "", "", 0, VEK_PARAMETER_INTEGER},
    {"a", "", 1.5, "", "", 0, VEK_PARAMETER_REAL},
    {"s", "", 0.0, "abc", "", 0, VEK_PARAMETER_STRING},
    {"b", "", 2.5, "", "", 0, VEK_PARAMETER_REAL},
};

TEST(EventServices, TraceReportsEveryDifferenceOnce) {
    Context c;
    // Index 0 agrees in each pair of arrays and the zero function at index 2 has sign 0 on both
    // sides, so seven comparisons give just three messages.
    const int32_t ints[] = {1, 2}, preInts[] = {1, 3};
    const double reals[] = {0.5, 0.25}, preReals[] = {0.5, 0.125};
    const double values[] = {2.0, -1.0, 0.0}, signs[] = {1.0, 1.0, 0.0};
    EventIterationTrace(ints, preInts, reals, preReals, &c.sd, 2, 2, values, signs, 3);
    EXPECT_EQ(c.Ring(), (std::vector<std::string>{
                            "Event Iteration: z_int[1] = 2\tpre(z_int) = 3\n",
                            "Event Iteration: z_real[1] = 0.250000000000000\tpre(z_real) = 0.125000000000000\n",
                            "Event Iteration: sign(zf[1]) = -1\tsign(old_zf) = 1\n",
                        }));
}

TEST(EventServices, SignBookkeeping) {
    const double values[] = {3.0, -0.5, 0.0};
    double signs[] = {1.0, -1.0, 0.0};
    EXPECT_EQ(SignsDifferOnly(values, signs, 3), 0);
    EXPECT_EQ(SignsDiffer(values, signs, 3), 0);
    signs[1] = 1.0;
    // The comparing call has to come before the storing one: SignsDiffer writes the new sign,
    // after which no difference would be left to find.
    EXPECT_EQ(SignsDifferOnly(values, signs, 3), 1);
    EXPECT_EQ(signs[1], 1.0) << "only compared";
    EXPECT_EQ(SignsDiffer(values, signs, 3), 1);
    EXPECT_EQ(signs[1], -1.0) << "stored";
    // The nines show that each entry is overwritten, including the one whose sign is 0.
    double stored[3] = {9, 9, 9};
    StoreSigns(values, stored, 3);
    EXPECT_EQ(std::vector<double>(stored, stored + 3), (std::vector<double>{1, -1, 0}));
}

TEST(EventServices, ValueChangedBeyondRelativeAndAbsoluteMargins) {
    // The factor scales with the pre value: 1.1 against 1 differs by 0.1, more than 0.05, while
    // 1.04 stays within it. With a pre value of 0 only the offset 0.4 counts. In the last case the
    // difference 1 exceeds 0.5, 0.4 and even their sum.
    struct {
        double value, pre, factor, offset;
        int32_t changed;
    } cases[] = {{1, 1, 0, 0, 0}, {1.1, 1, 0.05, 0, 1}, {1.04, 1, 0.05, 0, 0}, {0.5, 0, 0, 0.4, 1},
                 {0.3, 0, 0, 0.4, 0}, {-2, -1, 0.5, 0.4, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ValueChanged(c.value, c.pre, c.factor, c.offset), c.changed) << c.value << " " << c.pre;
}

TEST(EventServices, CopiesThroughPointerTables) {
    double a = 1, b = 2, c = 3, d = 0, e = 0;
    const double* sources[] = {&a, &b, &c};
    // d appears twice so that a range running one too far shows: scattering 0 to 2 must leave 7 in
    // d, and including index 2 would make it 9.
    double* destinations[] = {&d, &e, &d};
    double gathered[3] = {-1, -1, -1};
    // The end index is exclusive and values keep their own positions, so entry 0 still holds -1.
    GatherValues(sources, gathered, 1, 3);
    EXPECT_EQ(std::vector<double>(gathered, gathered + 3), (std::vector<double>{-1, 2, 3}));
    const double scattered[] = {7, 8, 9};
    ScatterValues(scattered, destinations, 0, 2);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(e, 8);
    CopyThroughPointers(sources, destinations, 0, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(e, 8);
}

TEST(RuntimeServices, StopRequestAndUnreachedCodeFailTheCallbackWithoutEndingTheProcess) {
    Context c;
    RuntimeRecord* r = &c.sd.runtime;
    // The body's normal return leads to 0; a result of 1 means that the service left the callback
    // before that return was reached.
    auto guarded = [r](void (*body)(RuntimeRecord*)) {
        return RunGuardedCall(r, nullptr, VEK_GUARD_COMPUTING, [&]() -> int32_t {
            body(r);
            return 0;
        });
    };
    EXPECT_EQ(guarded([](RuntimeRecord* record) { ExitOnStopRequest(record); }), 0);
    r->stopRequested = 1;
    EXPECT_EQ(guarded([](RuntimeRecord* record) { ExitOnStopRequest(record); }), 1);
    EXPECT_EQ(guarded([](RuntimeRecord*) { AssertNotReached(); }), 1);
    ASSERT_FALSE(c.Ring().empty());
    // front() is the oldest message, so this also shows that the stop request before it wrote
    // none.
    EXPECT_EQ(c.Ring().front(), "Assertion failed: 0 (vek_functions)");
}

TEST(RuntimeServices, FloatingPointSignalTextsGoToTheRunningInstance) {
    struct Case {
        // failed is 1 when the handler ends the guarded call. The sub-code 0 and the signal 11 let
        // it return normally, with no message.
        int32_t signal, subCode, failed;
        std::string text;
    } cases[] = {
        {8, 131, 1, "\n\n***Floating Point exception!***\n\n***Divide by zero***"},
        {8, 129, 1, "\n\n***Floating Point exception!***\n\n***Invalid Operation***"},
        {8, 132, 1, "\n\n***Floating Point exception!***\n\n***Floating Point overflow***"},
        {8, 136, 1, "\n\n***Floating Point exception!***\n\n***Root of negative number***"},
        {8, 0, 0, ""},
        {11, 131, 0, ""},
    };
    for (const Case& k : cases) {
        // A new context for each case keeps the ring free of earlier texts, so front() can only be
        // this case's message.
        Context c;
        RuntimeRecord* r = &c.sd.runtime;
        const int32_t failed = RunGuardedCall(r, nullptr, VEK_GUARD_COMPUTING, [&]() -> int32_t {
            FloatingPointSignalHandler(k.signal, k.subCode);
            return 0;
        });
        EXPECT_EQ(failed, k.failed) << k.subCode;
        EXPECT_EQ(c.Ring().empty() ? "" : c.Ring().front(), k.text) << k.subCode;
    }
    testing::internal::CaptureStdout();
    FloatingPointSignalHandler(8, 131); // no instance runs: printed, and the process goes on
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n\n\n***Floating Point exception!***\n\n***Divide by zero***\nAborting program\n\n");
}

TEST(ParameterServices, ValuesThenTableInTableOrder) {
    Context c;
    // Values are matched by table position, not per type: 7.9 goes to n and -2.5 to a. The 99.0
    // stands at the position of s, beyond the count of 2, and must not turn up anywhere.
    const double values[] = {7.9, -2.5, 99.0};
    ASSERT_EQ(SetParametersFromValues(&c.sd, kTable, values, 2, 4), 0);
    EXPECT_EQ(c.ints[0], 7) << "truncated toward zero";
    EXPECT_EQ(c.reals[0], -2.5);
    EXPECT_EQ(c.reals[1], 2.5) << "beyond count: the table's value";
    EXPECT_STREQ(c.strings[0], "abc") << "strings always from the table";
    const double huge[] = {1e10};
    // A table length of 1 limits the call to n. The value 1e10 is above 2147483647, and n becomes
    // 0 instead of keeping the 7 from before.
    ASSERT_EQ(SetParametersFromValues(&c.sd, kTable, huge, 1, 1), 0);
    EXPECT_EQ(c.ints[0], 0) << "out of the int32 range";
}

TEST(ParameterServices, CopyFromAnotherContextOwnsItsTexts) {
    Context source, target;
    source.ints[0] = 11;
    source.reals[0] = 4.0;
    source.reals[1] = 5.0;
    ASSERT_EQ(AssignStringParameter(&source.sd, "xyz", 0, nullptr), 0);
    // The count 3 covers n, a and s in table order, so b takes the table's 2.5 although the source
    // holds 5.0.
    ASSERT_EQ(CopyParametersFrom(&target.sd, kTable, &source.sd, 3, 4), 0);
    EXPECT_EQ(target.ints[0], 11);
    EXPECT_EQ(target.reals[0], 4.0);
    EXPECT_EQ(target.reals[1], 2.5) << "beyond count: the table's value";
    EXPECT_STREQ(target.strings[0], "xyz");
    // Each context frees its own string in its destructor, so a shared pointer would be freed
    // twice.
    EXPECT_NE(target.strings[0], source.strings[0]);
}

TEST(ParameterServices, IntArrayFromArguments) {
    int32_t* array = IntArrayFromArguments(nullptr, 3, 4, -5, 6);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(std::vector<int32_t>(array, array + 3), (std::vector<int32_t>{4, -5, 6}));
    // The array belongs to the caller and is released with free; a count of 0 gives null, with
    // nothing to release.
    free(array);
    EXPECT_EQ(IntArrayFromArguments(nullptr, 0), nullptr);
}

}  // namespace
