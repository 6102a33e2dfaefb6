/* Hysteresis curves of model code: an output that follows one of two branch curves by the
 * direction in which the input last moved, holding its value or blending smoothly while it switches.
 *
 * The branches are a three-column curve (kind VEK_CURVE_KIND_BAND): column 0 the centre, columns 1 and 2 the
 * branches relative to it. The value operation advances the branch state in event mode and writes the eight
 * zero functions that make the integrator stop at every switch. */
#ifndef VEK_HYSTERESIS_H
#define VEK_HYSTERESIS_H

#include <stdint.h>

#include "vek_curves.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { VEK_HYSTERESIS_ZERO_COUNT = 8 };

/* Kinds: 0 branches with a holding state between them, 1 plain switch, 2 smooth switch (blend). */
typedef struct HysteresisParameters {
    int32_t kind;
    int16_t invert;     /* exchanges the roles of the two branches */
    double initValue;   /* start output of start mode 3, clamped into the band */
    int32_t initMode;   /* output while initial(): 0 first branch, 1 second, 2 centre, other initValue */
    double epsilon;     /* half width of the switching hysteresis on the rate; at least 1e-10 */
} HysteresisParameters;

typedef struct HysteresisState {
    double heldValue;      /* output in state 0, set by the model's code */
    double lastOutput;
    int32_t state;         /* -2 .. 2 */
    double switchAbscissa; /* x at the last switch (kind 2) */
    double switchFraction; /* output between the branches at the last switch, 0 at B, 1 at A (kind 2) */
    int16_t initialised;
} HysteresisState;

/* Main operations: 0 when the curve, the curve state pointer, the hysteresis state, the runtime record or the
 * parameters are null. zero and previousZero hold VEK_HYSTERESIS_ZERO_COUNT doubles or are null. */
double HysteresisValue(const CurveTable* curve, CurveState** curveState, HysteresisState* state,
                       RuntimeRecord* record, double* zero, const double* previousZero, double x, double v,
                       double sharpness, const HysteresisParameters* parameters);
double HysteresisDerivative(const CurveTable* curve, CurveState** curveState, HysteresisState* state,
                            RuntimeRecord* record, double* zero, const double* previousZero, double x, double v,
                            double sharpness, const HysteresisParameters* parameters);
double HysteresisSecondDerivative(const CurveTable* curve, CurveState** curveState, HysteresisState* state,
                                  RuntimeRecord* record, double* zero, const double* previousZero, double x,
                                  double v, double sharpness, const HysteresisParameters* parameters);

/* Band operations; below x[0] of a band whose column 0 mirrors they evaluate the other branch at 2·x[0] - x
 * with the sign reversed. */
double BandFirstBranchValue(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record);
double BandSecondBranchValue(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record);
double BandFirstBranchDerivative(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record);
double BandSecondBranchDerivative(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record);
double BandFirstBranchSecondDerivative(double x, const CurveTable* curve, CurveState** state,
                                       RuntimeRecord* record);
double BandSecondBranchSecondDerivative(double x, const CurveTable* curve, CurveState** state,
                                        RuntimeRecord* record);
/* selector not 0: the first branch, 0: the second. */
double BandBranchValue(double x, int32_t selector, const CurveTable* curve, CurveState** state,
                       RuntimeRecord* record, double* zero);
double BandBranchDerivative(double x, int32_t selector, const CurveTable* curve, CurveState** state,
                            RuntimeRecord* record, double* zero);
double BandBranchSecondDerivative(double x, int32_t selector, const CurveTable* curve, CurveState** state,
                                  RuntimeRecord* record, double* zero);
double BandCenterValue(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero);
double BandCenterDerivative(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                            double* zero);
double BandCenterSecondDerivative(double x, const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                  double* zero);
double BandCenterTimeDerivative(double x, double dx, const CurveTable* curve, CurveState** state,
                                RuntimeRecord* record, double* zero);
double BandCenterSecondTimeDerivative(double x, double dx, double ddx, const CurveTable* curve,
                                      CurveState** state, RuntimeRecord* record, double* zero);

/* Range ratio of a column over its points, with column 0 added when relative (1.0 when it is 0). */
double CurveRangeRatio(const CurveTable* curve, int32_t column, int32_t relative);
/* Fills the ratio caches of a band: column 0 absolute, the branches with column 0 added. */
void CurvePrepareBand(const CurveTable* curve);

#ifdef __cplusplus
}
#endif

#endif
