// Whether a communication step passes the stop time, for the fmi2DoStep of both runtimes.
#ifndef QORVA_STOP_TIME_ROUNDING_H
#define QORVA_STOP_TIME_ROUNDING_H

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace stop_time {

// How far, in units of rounding (DBL_EPSILON times the largest of |stop time|, |t|, |h|), the end t + h of
// the last step may lie past the stop time and still reach it. A master that computes its communication
// points as k·h lands within one unit; one that adds h up lands a few units off (0.01 added a hundred times
// ends at 1.0000000000000007, three units past 1.0), and sixteen leave room for longer sums. 3.6e-15 relative
// is far below any step a master means to take past the stop time, and below what an integrator can tell
// apart.
inline constexpr double kRoundingUnits = 16.0;

// True when the step from t of length h ends past stopTime by more than rounding (or at no finite time).
inline bool StepPassesStopTime(double t, double h, double stopTime) {
    const double end = t + h;
    if (!(end > stopTime)) return false;
    const double scale = std::max({std::fabs(stopTime), std::fabs(t), std::fabs(h)});
    return !std::isfinite(end) || end - stopTime > kRoundingUnits * DBL_EPSILON * scale;
}

}  // namespace stop_time

#endif
