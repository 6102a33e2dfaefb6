// Time derivatives of sampled values, estimated by backward differences over unequal time steps from the
// current sample and the two before it, which a model keeps in its variable vector (so they travel with FMU
// states). The inputs' estimator of the runtime and the drive shaft's estimator of its relative speed share it.
#pragma once

// How an estimator forms a quotient a/b: divided, or as a times the reciprocal 1/b, as the drive shaft's
// estimator does. The two round differently; each estimator keeps the form it was built with.
enum class QuotientForm { divided, timesReciprocal };

inline double quotient(double a, double b, QuotientForm form) {
    return form == QuotientForm::divided ? a / b : a * (1 / b);
}

// Two stored samples, the newest first, each its time (at kTime) followed by `count` values (from kFirstValue).
struct SampleHistory {
    static constexpr int kTime = 0;
    static constexpr int kFirstValue = 1;
    double* newest;
    int count;
    double* older() const { return newest + kFirstValue + count; }
};

// Samples closer than this to the newest one do not enter the history.
inline constexpr double kMinimumSampleSpacing = 1e-10;

// The estimates at time t of the derivatives of `values` (history.count of them) into `estimates`, unless
// `force` is set or t is not after the newest sample (then they keep their values): the second-order
// difference over the three times when the stored ones differ, else the first-order one against the newest.
// Then, when `force` is set, or `advance` is and t lies more than kMinimumSampleSpacing after the newest
// sample, the current sample becomes the newest and the newest the older one.
inline void estimateByBackwardDifferences(const SampleHistory& history, double t, const double* values,
                                          double* estimates, bool force, bool advance, QuotientForm form) {
    constexpr int kTime = SampleHistory::kTime, kFirstValue = SampleHistory::kFirstValue;
    double* newest = history.newest;
    double* older = history.older();
    const double t1 = newest[kTime], t2 = older[kTime];
    const double dt1 = t - t1;
    if (!force && dt1 > 0) {
        if (t1 - t2 > 0) {
            const double dt2 = t - t2;
            for (int k = 0; k < history.count; ++k)
                estimates[k] = (1 / dt1 + 1 / dt2) * values[k] +
                               (1 / (t2 - t1)) * (quotient(dt2, dt1, form) * newest[kFirstValue + k] -
                                                  quotient(dt1, dt2, form) * older[kFirstValue + k]);
        } else {
            for (int k = 0; k < history.count; ++k)
                estimates[k] = quotient(values[k] - newest[kFirstValue + k], dt1, form);
        }
    }
    if (force || (dt1 > kMinimumSampleSpacing && advance)) {
        for (int k = 0; k <= history.count; ++k) older[k] = newest[k];
        newest[kTime] = t;
        for (int k = 0; k < history.count; ++k) newest[kFirstValue + k] = values[k];
    }
}
