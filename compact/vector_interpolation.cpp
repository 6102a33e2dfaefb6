/*
 * Evaluates a six-node polyline by walking from a starting interval toward xi and then using that
 * interval's straight line, which also serves beyond the ends.
 */
#include "vector_interpolation.h"

#include "message_callbacks.h"

namespace {

constexpr const char* kNotIncreasing =
    "Modelica assertion (x1 < x2) failed in `Modelica.Math.Vectors.'interpolate~iNew'`: "
    "Abscissa table vector values must be increasing";

}  // namespace

double ModelicaMathVectorsInterpolate(const double* x, const double* y, double xi, std::int32_t iLast) {
    constexpr int n = kInterpolationNodes;
    int i = iLast < 1 ? 1 : iLast > n - 1 ? n - 1 : iLast;  // counted from 1
    if (xi >= x[i - 1]) {
        while (i < n && xi >= x[i - 1]) ++i;
        // The loop advances at least once, as its first test repeats the one above, so stepping
        // back leaves i between 1 and n - 1 and x[i] exists.
        --i;
    } else {
        while (i > 1 && xi < x[i - 1]) --i;
    }
    const double x1 = x[i - 1];
    const double x2 = x[i];
    if (x1 >= x2) {
        messageCallbacks->formatAssertMessage(kNotIncreasing);
        return 0.0;
    }
    return y[i - 1] + (y[i] - y[i - 1]) * (xi - x1) / (x2 - x1);
}
