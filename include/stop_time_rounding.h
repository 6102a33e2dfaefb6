// Whether a communication step passes the stop time, for the fmi2DoStep of both runtimes.
#ifndef QORVA_STOP_TIME_ROUNDING_H
#define QORVA_STOP_TIME_ROUNDING_H

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace stop_time {

// The end t + h of a step may lie past the stop time by what the master's own arithmetic can have added, and
// then reaches it. Measured in units of rounding (DBL_EPSILON times the largest of |start time|, |stop time|,
// |t|, |h|, so that no time of the run is larger):
// - kRoundingUnits for a master that computes its communication points as start + k·h, or shortens its last
//   step to stop − t: each lands within a unit or two.
// - kUnitsPerAddedStep for every step of length h that the run from start to stop holds, for a master that adds
//   h up (t += h): each addition rounds by at most half a unit. Its real sums stay well inside: 10,000 steps
//   of 0.01 end 642 units past 100 (the allowance there is 5,016), 100,000 steps of 0.001 end 5,108 past it
//   (50,016), 1,000,000 steps of 1e-4 end 98,904 past it (500,016).
// The steps counted are of this step's length: a master whose shorter steps led up to a longer last one gets the
// count of the longer. That second part never exceeds kLargestStepFraction of the step: an end that far past is
// nearer the next communication point than this one, whatever the master added. Runs of few steps get almost
// nothing: a step of 0.01 s that ends 1e-7 s past the stop time 100 is refused (the allowance there is 1.1e-10 s,
// 5,016 units).
// A stop time that is not a finite number is passed by every step, but +∞, which none passes (fmi2SetupExperiment
// refuses such times in both runtimes; this covers a state restored from bytes).
inline constexpr double kRoundingUnits = 16.0;
inline constexpr double kUnitsPerAddedStep = 0.5;
inline constexpr double kLargestStepFraction = 0.5;

// How far past the stop time the step from t of length h may end and still reach it.
inline double Allowance(double startTime, double t, double h, double stopTime) {
    // A start time that is no finite number counts no steps (and does not set the unit).
    const double start = std::isfinite(startTime) ? startTime : stopTime;
    const double step = std::fabs(h);
    const double unit = DBL_EPSILON * std::max({std::fabs(start), std::fabs(stopTime), std::fabs(t), step});
    const double stepsInRun = std::fabs(stopTime - start) / step;
    // The cap first, so that it also stands for the 0/0 steps of a step of length 0 over a run of length 0.
    return kRoundingUnits * unit + std::min(kLargestStepFraction * step, kUnitsPerAddedStep * stepsInRun * unit);
}

// True when the step from t of length h ends past stopTime by more than Allowance (or at no finite time).
inline bool StepPassesStopTime(double startTime, double t, double h, double stopTime) {
    const double end = t + h;
    if (!std::isfinite(stopTime)) return !(stopTime > end);
    if (!(end > stopTime)) return false;
    return !std::isfinite(end) || end - stopTime > Allowance(startTime, t, h, stopTime);
}

}  // namespace stop_time

#endif
