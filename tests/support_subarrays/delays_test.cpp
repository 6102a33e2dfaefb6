// Delayed real and integer values on history rings, with the zero functions at stored discontinuities.
// The rings are kept up the way the driver does it: the frame's reset, and a commit after each stored sample.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vek_delays.h"

namespace {

constexpr int32_t kIntegerRing = 0;
constexpr int32_t kRealRing = 1;

struct Ring {
    std::vector<double> times, reals;
    std::vector<int32_t> ints;
    HistoryBuffer buffer{};
    RuntimeRecord rec{};

    Ring(int32_t capacity, int32_t type) : times(capacity), reals(capacity), ints(capacity) {
        buffer.capacity = capacity;
        buffer.valueType = type;
        buffer.times = times.data();
        if (type == kRealRing)
            buffer.realValues = reals.data();
        else
            buffer.intValues = ints.data();
        ResetHistoryBuffers(&buffer, 1);
    }

    // One event-mode evaluation that stores (t, value) at the head, then the driver's commit.
    void Store(double t, double value) {
        rec.eventMode = 1;
        if (buffer.valueType == kRealRing)
            EXPECT_EQ(RealDelay(&buffer, value, 0.0, t, &rec, nullptr), value); // no delay: the current value
        else
            EXPECT_EQ(IntegerDelay(&buffer, value, 0.0, t, &rec, nullptr), static_cast<int32_t>(value));
        CommitHistoryBuffers(&buffer, 1);
    }

    double Real(double current, double delay, double t, bool eventMode, double* zero = nullptr) {
        rec.eventMode = eventMode ? 1 : 0;
        return RealDelay(&buffer, current, delay, t, &rec, zero);
    }
    int32_t Integer(double current, double delay, double t, bool eventMode, double* zero = nullptr) {
        rec.eventMode = eventMode ? 1 : 0;
        return IntegerDelay(&buffer, current, delay, t, &rec, zero);
    }
};

TEST(Delay, WithoutBufferOrDelayGivesTheCurrentValue) {
    RuntimeRecord rec{};
    double zero = 7.0;
    EXPECT_EQ(RealDelay(nullptr, 3.5, 1.0, 2.0, &rec, &zero), 3.5);
    EXPECT_EQ(IntegerDelay(nullptr, -2.7, 1.0, 2.0, &rec, &zero), -2);
    EXPECT_EQ(IntegerDelay(nullptr, std::numeric_limits<double>::quiet_NaN(), 1.0, 2.0, &rec, nullptr), INT32_MIN);
    EXPECT_EQ(zero, 7.0);

    Ring ring(8, kRealRing);
    ring.Store(0.0, 1.0);
    EXPECT_EQ(ring.Real(4.0, 0.0, 0.5, false), 4.0); // d = 0 stores the sample and returns it
    EXPECT_EQ(ring.times[1], 0.5);
    EXPECT_EQ(ring.reals[1], 4.0);
    EXPECT_EQ(ring.Real(4.0, -1.0, 0.5, false), 4.0);
}

TEST(Delay, BeforeTimeZeroReadsTheFirstSample) {
    Ring ring(8, kRealRing);
    ring.Store(0.0, 2.0);
    double zero = 0.0;
    EXPECT_EQ(ring.Real(3.0, 1.0, 0.25, false, &zero), 2.0);
    // Fresh markers: the next discontinuity is the first sample, which tq = -0.75 has not reached.
    EXPECT_EQ(zero, 0.75);
}

TEST(Delay, RealValuesAreInterpolatedBetweenStoredSamples) {
    // u(t) = 10 t stored at t = 0, 1, ..., 11 in a ring of 8: the head has wrapped and samples 5 .. 11 remain.
    Ring ring(8, kRealRing);
    for (int k = 0; k <= 11; ++k) ring.Store(k, 10.0 * k);
    ASSERT_EQ(ring.buffer.head, 4);
    struct Case {
        double tq;
        double expected;
    };
    // Forward, backward and across the ring's end in both directions; the last lies after the newest
    // committed sample and interpolates towards the current one (t = 11.5, value 115).
    for (const Case& c : {Case{9.25, 92.5}, Case{5.5, 55.0}, Case{7.5, 75.0}, Case{11.25, 112.5}, Case{6.5, 65.0},
                          Case{8.0, 80.0}}) {
        SCOPED_TRACE(c.tq);
        EXPECT_DOUBLE_EQ(ring.Real(115.0, 11.5 - c.tq, 11.5, true), c.expected);
    }
    // A stored time at the read position is returned exactly, without interpolation.
    ring.Store(12.0, 120.0);
    ring.Store(12.5, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(ring.Real(0.0, 0.75, 13.5, true), 0.25);
    EXPECT_EQ(ring.Real(0.0, 1.0, 13.5, true), 1.0 / 3.0);
}

TEST(Delay, RealJumpAtAStoredDiscontinuity) {
    // u = t up to the event at t = 2, where it jumps to 5; then u = t + 3.
    Ring ring(16, kRealRing);
    const double samples[][2] = {{0, 0}, {1, 1}, {2, 2}, {2, 5}, {3, 6}, {4, 7}};
    for (const auto& s : samples) ring.Store(s[0], s[1]);
    const double t = 4.5, current = 7.5;
    // At events the delayed value follows the stored signal on both sides of the jump.
    EXPECT_DOUBLE_EQ(ring.Real(current, t - 1.75, t, true), 1.75);
    EXPECT_DOUBLE_EQ(ring.Real(current, t - 2.5, t, true), 5.5);
    EXPECT_DOUBLE_EQ(ring.Real(current, t - 1.5, t, true), 1.5);

    // Between events the zero function locates the jump: positive before tq = 2, negative after, and the
    // value holds the left limit instead of jumping inside an integration step.
    double zero = 0.0;
    EXPECT_DOUBLE_EQ(ring.Real(current, t - 1.6, t, false, &zero), 1.6);
    EXPECT_GT(zero, 0.0);
    EXPECT_DOUBLE_EQ(ring.Real(current, t - 2.4, t, false, &zero), 2.0);
    EXPECT_LT(zero, 0.0);
    EXPECT_DOUBLE_EQ(zero, 2.0 - 2.4);

    // The event just after the jump reads the new branch; from then on the zero function is positive again.
    EXPECT_DOUBLE_EQ(ring.Real(current, t - 2.25, t, true, &zero), 5.25);
    EXPECT_DOUBLE_EQ(ring.Real(current, t - 2.5, t, false, &zero), 5.5);
    EXPECT_GT(zero, 0.0);
    EXPECT_DOUBLE_EQ(zero, 2.5 - 2.0);
}

TEST(Delay, IntegerHoldsUntilTheNextStoredTime) {
    Ring ring(16, kIntegerRing);
    ring.Store(0.0, 1.0);
    ring.Store(1.0, 3.9);  // truncated to 3
    ring.Store(2.0, 3.0);  // no change: not kept
    ring.Store(2.5, -2.0);
    ASSERT_EQ(ring.buffer.head, 3);
    const double t = 4.0, current = -2.0;
    struct Case {
        double tq;
        int32_t expected;
    };
    for (const Case& c : {Case{0.5, 1}, Case{1.5, 3}, Case{2.4, 3}, Case{2.7, -2}, Case{0.25, 1}, Case{3.5, -2}}) {
        SCOPED_TRACE(c.tq);
        EXPECT_EQ(ring.Integer(current, t - c.tq, t, true), c.expected);
    }
    // Read position in the sample of t = 1: its zero function changes sign at that sample's time and at the
    // next stored time.
    EXPECT_EQ(ring.Integer(current, t - 1.5, t, true), 3);
    double zero = 0.0;
    EXPECT_EQ(ring.Integer(current, t - 1.6, t, false, &zero), 3);
    struct Sign {
        double tq;
        double zero;
    };
    for (const Sign& s : {Sign{0.9, 0.9 - 1.0}, Sign{1.1, 1.1 - 1.0}, Sign{2.4, 2.5 - 2.4}, Sign{2.6, 2.5 - 2.6}}) {
        SCOPED_TRACE(s.tq);
        EXPECT_DOUBLE_EQ(DelayZeroFunction(&ring.buffer, s.tq), s.zero);
    }
    // Between events the held value does not move past the next stored time before the event there.
    EXPECT_EQ(ring.Integer(current, t - 2.45, t, false, &zero), 3);
    EXPECT_GT(zero, 0.0);
}

TEST(Delay, IntegerSampleAtAnEventIsPendingForTheCommit) {
    Ring ring(8, kIntegerRing);
    ring.Store(0.0, 1.0);
    EXPECT_EQ(ring.Integer(4.0, 1.0, 0.5, false), 1);
    EXPECT_EQ(ring.buffer.pending, 0);
    EXPECT_EQ(ring.Integer(4.0, 1.0, 0.5, true), 1);
    EXPECT_EQ(ring.buffer.pending, 1);
    CommitHistoryBuffers(&ring.buffer, 1);
    EXPECT_EQ(ring.buffer.head, 2); // the changed value is kept
}

TEST(Delay, PositionsOutsideTheRingCountAsNone) {
    // Read position and markers as a damaged restored state might carry them.
    Ring ring(8, kRealRing);
    for (int k = 0; k <= 3; ++k) ring.Store(k, 2.0 * k);
    ring.buffer.reserved = 50;
    ring.buffer.markerA = -9;
    ring.buffer.markerB = 8;
    double zero = 0.0;
    EXPECT_DOUBLE_EQ(ring.Real(7.0, 2.5, 3.5, false, &zero), 2.0);
    EXPECT_EQ(zero, 1.0); // no markers
    EXPECT_DOUBLE_EQ(ring.Real(7.0, 2.5, 3.5, true), 2.0);
    EXPECT_EQ(ring.buffer.reserved, 0);
    ring.buffer.markerB = 100;
    EXPECT_EQ(DelayZeroFunction(&ring.buffer, 1.0), 1.0);
}

} // namespace
