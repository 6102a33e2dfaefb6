/* Scalar built-ins of model code and of the runtime: minimum, maximum, powers, sign, a limited
 * exponential, finiteness, remainders, tolerances, the initial() flag and visualisation codes. */
#ifndef VEK_BUILTINS_H
#define VEK_BUILTINS_H

#include <stdint.h>

#include "vek_runtime_record.h"
#include "vek_types.h"

#ifdef __cplusplus
extern "C" {
#endif

VEK_int IntMax(VEK_int a, VEK_int b);
VEK_int IntMin(VEK_int a, VEK_int b);
VEK_real RealMax(VEK_real a, VEK_real b);
VEK_real RealMin(VEK_real a, VEK_real b);
VEK_real RealSign(VEK_real x);
VEK_real RealPowInt(VEK_real x, VEK_int n);
VEK_real RealPow(VEK_real x, VEK_real y);
VEK_real ExpLimited(VEK_real x);
int32_t IsFinite(VEK_real x);
VEK_real AbsRemainder(VEK_real x, VEK_real y);
VEK_real RelativeEpsilon(VEK_real a, VEK_real b);
int32_t IsInitial(const RuntimeRecord* rec);
int32_t ReturnZero(void);
VEK_real MaterialCode(VEK_real a, VEK_real b, VEK_real c, VEK_real d);
VEK_real ShapeCode(const char* name);

#ifdef __cplusplus
}
#endif

#endif
