// Event location and event iteration, used by the integrator in builds with event search.
#pragma once

#include <cstdint>

// Time of the sign change of indicator inside [tOld, tNew] on the dense output; non-finite on failure.
double locateEvent(double tOld, double tNew, const double* yOld, const double* yNew, const double* dOld,
                   const double* dNew, double zOld, double zNew, int indicator, double* indicatorBuffer,
                   double* derivativeBuffer);

// The event iteration at vector[0]; 0 on success.
int RunEvents(double* vector, std::int64_t* relations, int mode, int failIndex, int limit);
