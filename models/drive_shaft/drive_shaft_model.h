// The drive shaft's own estimate of the time derivative of its relative speed (springDamper.a_rel) from its
// history of two points (estimator.t1, y1, t2, y2). force: only store the current point.
#pragma once

#include "model_positions.h"

void estimateRelativeAcceleration(RealVector reals, int force);
