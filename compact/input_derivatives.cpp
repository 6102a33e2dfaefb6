/*
 * Hands the estimator pointers into the variable vector itself, so history, inputs and estimates
 * need no storage of their own; with nEstimated at 0 the function does nothing.
 */
#include "input_derivatives.h"

#include "backward_differences.h"
#include "library_dimensions.h"

void estimateInputDerivatives(RealVector vector, int force, int advance, std::int32_t* inputsChanged) {
    if constexpr (kDimensions.nEstimated > 0) {
        // With all three zero, the estimates already in the vector stay.
        if (!force && !*inputsChanged && !advance) return;
        *inputsChanged = 0;
        const SampleHistory history{&vector[kDimensions.historyFirst], kDimensions.nEstimated};
        estimateByBackwardDifferences(history, vector[kTimeReference], &vector[kDimensions.estimatedInputFirst],
                                      &vector[kDimensions.estimateFirst], force != 0, advance != 0,
                                      QuotientForm::divided);
    } else {
        (void)vector, (void)force, (void)advance, (void)inputsChanged;
    }
}
