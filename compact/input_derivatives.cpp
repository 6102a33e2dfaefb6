#include "input_derivatives.h"

#include "library_dimensions.h"

namespace {

constexpr int kCount = kDimensions.nEstimated;
constexpr double kMinimumSpacing = 1e-10;

// Sample k of the history (0 newest): its time, then the inputs.
[[maybe_unused]] double* sample(double* vector, int k) { return vector + kDimensions.historyFirst + k * (1 + kCount); }

}  // namespace

void estimateInputDerivatives(double* vector, int force, int advance, std::int32_t* inputsChanged) {
    if constexpr (kCount > 0) {
        if (!force && !*inputsChanged && !advance) return;
        *inputsChanged = 0;
        const double t = vector[0];
        const double* u = vector + kDimensions.estimatedInputFirst;
        double* estimate = vector + kDimensions.estimateFirst;
        double* newest = sample(vector, 0);
        double* older = sample(vector, 1);
        const double t1 = newest[0], t2 = older[0];
        const double dt1 = t - t1;
        if (!force && dt1 > 0) {
            if (t1 - t2 > 0) {
                const double dt2 = t - t2;
                for (int k = 0; k < kCount; ++k)
                    estimate[k] = (1 / dt1 + 1 / dt2) * u[k] +
                                  (1 / (t2 - t1)) * ((dt2 / dt1) * newest[1 + k] - (dt1 / dt2) * older[1 + k]);
            } else {
                for (int k = 0; k < kCount; ++k) estimate[k] = (u[k] - newest[1 + k]) / dt1;
            }
        }
        if (force || (dt1 > kMinimumSpacing && advance)) {
            for (int k = 0; k <= kCount; ++k) older[k] = newest[k];
            newest[0] = t;
            for (int k = 0; k < kCount; ++k) newest[1 + k] = u[k];
        }
    } else {
        (void)vector, (void)force, (void)advance, (void)inputsChanged;
    }
}
