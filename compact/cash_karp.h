// Embedded Runge-Kutta integrator of orders 4 and 5 (Cash-Karp coefficients) with adaptive steps, exact
// landing on the end time, and cubic Hermite dense output for event location.
#pragma once

#include <cstdint>

#include "model_positions.h"

// Results of Integrate. Success is 1 here, where the rest of the compact runtime reports success as 0.
inline constexpr int kIntegrationSucceeded = 1;
inline constexpr int kIntegrationFailed = -1;

// The most steps one call of Integrate may take; it fails with "too many steps in integrate" when it would
// need more.
inline constexpr int kIntegratorStepLimit = 10000;

// Advances the states in vector (element 0: time) to tEnd. step: first trial step in, suggested next
// step out. Returns kIntegrationSucceeded (1), or kIntegrationFailed (-1) with the failure reported through
// reportTermination. stepsTaken, where given, receives the number of steps taken (kIntegratorStepLimit
// when the call failed for want of more).
int Integrate(RealVector vector, std::int64_t* relations, double tEnd, double tolerance, double* step,
              int* stepsTaken = nullptr);

void cashKarpTableau(double* nodes, double* coupling, double* weights, double* errorWeights);

// Dense output at tq inside [t0, t1]: cubic Hermite for the states, linear up to the end of the
// interpolated block, held after it. y0, y1 and out have nEvaluated + nParameters entries.
void hermiteInterpolate(double tq, double t0, double t1, const double* y0, const double* y1, const double* d0,
                        const double* d1, double* out);
