// The drive shaft's own estimate of the time derivative of its relative speed, kept in value reference 6
// from the history in value references 25 to 28. force: only store the current point.
#pragma once

void estimateRelativeAcceleration(double* vector, int force);
