// Embedded Runge-Kutta integrator of orders 4 and 5 (Cash-Karp coefficients) with adaptive steps, exact
// landing on the end time, and cubic Hermite dense output for event location.
#pragma once

#include <cstdint>

// Advances the states in vector (element 0: time) to tEnd. step: first trial step in, suggested next
// step out. Returns 1 on success, -1 on failure (reported through reportTermination).
int Integrate(double* vector, std::int64_t* relations, double tEnd, double tolerance, double* step);

void cashKarpTableau(double* nodes, double* coupling, double* weights, double* errorWeights);

// Dense output at tq inside [t0, t1]: cubic Hermite for the states, linear up to the end of the
// interpolated block, held after it. y0, y1 and out have nEvaluated + nParameters entries.
void hermiteInterpolate(double tq, double t0, double t1, const double* y0, const double* y1, const double* d0,
                        const double* d1, double* out);
