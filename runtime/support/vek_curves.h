/* Characteristic curves of model code: a table of abscissas with one or more columns of ordinates,
 * evaluated with one of six interpolation methods, with extrapolation, periodic wrapping and point mirroring.
 *
 * The interval of the abscissa, the period count and the extrapolation and mirroring decisions are discrete
 * state (CurveState): they are committed only in event mode or when no zero function is asked for. Between
 * events a curve stays on its committed piece and returns a zero function that changes sign where that piece
 * stops being the right one, so that the integrator stops there.
 *
 * The segment search, the spline and rounding kernels and the range ratio serve the maps too. */
#ifndef VEK_CURVES_H
#define VEK_CURVES_H

#include <stdint.h>

#include "vek_runtime_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interpolation methods. */
enum {
    VEK_CURVE_LINEAR = 1,
    VEK_CURVE_SPLINE = 2,
    VEK_CURVE_CONSTANT = 3,
    VEK_CURVE_HYPERBOLIC = 4,
    VEK_CURVE_CIRCULAR = 5,
    VEK_CURVE_PARABOLIC = 6
};

/* Column flag bits. */
enum { VEK_CURVE_EXTRAPOLATE = 1u, VEK_CURVE_PERIODIC = 2u, VEK_CURVE_MIRROR = 4u };

/* Kind of a hysteresis band (columns 1 and 2 relative to column 0). */
enum { VEK_CURVE_KIND_BAND = 3 };

typedef struct CurveColumn {
    int32_t method;
    double parameter; /* family parameter of the column */
    uint32_t flags;
} CurveColumn;

/* Per-knot coefficients of one column; their meaning depends on the method:
 * spline: coef[0] knot derivative (periodic: second derivative / 6);
 * hyperbolic: l, d, h, e, g; circular: sL, sR, cx, cy, r2, a0, a1; parabolic: sL, sR, w. */
typedef struct SegmentCoefficients {
    const double* coef[7];
} SegmentCoefficients;

/* (largest - smallest ordinate) / (largest - smallest abscissa), filled on first use. */
typedef struct RangeRatioCache {
    double ratio;
    int32_t valid;
} RangeRatioCache;

typedef struct CurveTable {
    int32_t pointCount;
    int32_t columnCount;
    const CurveColumn* columns;
    const double* abscissas;                    /* strictly increasing */
    const double* const* ordinates;             /* one array of pointCount per column */
    const SegmentCoefficients* const* coefficients; /* one per column, null when the method needs none */
    const char* name;
    int32_t kind;
    RangeRatioCache* ratioCache; /* one per column, or null (every ratio 1.0) */
} CurveTable;

/* One line of knots for a kernel call. */
typedef struct SegmentView {
    int32_t count;
    const double* abscissas;
    const double* ordinates;
    const SegmentCoefficients* coefficients;
    RangeRatioCache* cache;
} SegmentView;

typedef struct CurveState {
    int32_t interval; /* -1 before the first search */
    int32_t periods;
    int32_t extrapolating;
    int32_t mirrored;
} CurveState;

/* Kernels. `relative` adds column 0's ordinates (the hysteresis band's branches). */
double CurveValue(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                  int32_t column, int32_t relative);
double CurveDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                       int32_t column, int32_t relative);
double CurveSecondDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                             double x, int32_t column);
int32_t CurveFindInterval(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double x,
                          int32_t holdLast, int32_t search);
double CurveColumnValue(const double* ordinates, const CurveTable* curve, int32_t index, int32_t relative);
void CurveFindColumns(const CurveTable* curve, double p, int32_t* lower, int32_t* upper);

/* The segment search from a cached index over n strictly increasing abscissas (n >= 2; otherwise 0). */
int32_t SegmentSearch(const double* abscissas, int32_t n, int32_t cached, double x, int32_t holdLast,
                      int32_t search);
/* A divisor raised to at least RelativeEpsilon(first, second) in magnitude, keeping its sign. */
double FlooredDifference(double first, double second);

double SegmentRangeRatio(const SegmentView* view);
double SplineSegmentValue(double x, int32_t i, const double* abscissas, const double* ordinates,
                          const SegmentCoefficients* coefficients, int32_t periodic, const CurveTable* curve,
                          int32_t relative);
double SplineSegmentDerivative(double x, int32_t i, const double* abscissas, const double* ordinates,
                               const SegmentCoefficients* coefficients, int32_t periodic, const CurveTable* curve,
                               int32_t relative);
double SplineSegmentSecondDerivative(double x, int32_t i, const double* abscissas, const double* ordinates,
                                     const SegmentCoefficients* coefficients, int32_t periodic);
double HyperbolicRoundingValue(const SegmentView* view, double x, int32_t k, double xk);
double HyperbolicRoundingDerivative(const SegmentView* view, double x, int32_t k, double xk);
double HyperbolicRoundingSecondDerivative(const SegmentView* view, double x, int32_t k, double xk);
double CircularRoundingValue(const SegmentView* view, double x, int32_t k, double xk);
double CircularRoundingDerivative(const SegmentView* view, double x, int32_t k, double xk);
double CircularRoundingSecondDerivative(const SegmentView* view, double x, int32_t k, double xk);
double ParabolicRoundingValue(const SegmentView* view, double x, int32_t k, double xk);
double ParabolicRoundingDerivative(const SegmentView* view, double x, int32_t k, double xk);
double ParabolicRoundingSecondDerivative(const SegmentView* view, double x, int32_t k, double xk);

/* Public entry points: 0 when the curve, the state pointer or the runtime record is null. */
double CurveEvaluate(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x);
double CurveEvaluateColumn(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                           double x, int32_t column);
double CurveEvaluateColumnAt(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                             double x, int32_t column);
double CurveDerivativeColumnAt(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                               double x, int32_t column);
double CurveSecondDerivativeColumnAt(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                     double* zero, double x, int32_t column);
void CurveEvaluateAll(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                      double* out);
double CurveFamilyEvaluate(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                           double x, double p);
double CurveFamilyValue(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero, double x,
                        double p);
double CurveFamilyDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                             double x, double p, int32_t selector);
double CurveFamilySecondDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                   double* zero, double x, double p, int32_t selector);
double CurveTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                           double x, double dx);
double CurveSecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                 double x, double dx, double ddx);
double CurveColumnTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                 double x, int32_t column, double dx);
double CurveColumnSecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                       double* zero, double x, int32_t column, double dx, double ddx);
void CurveAllTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                            double x, double dx, double* out);
void CurveAllSecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                  double x, double dx, double ddx, double* out);
double CurveFamilyTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record, double* zero,
                                 double x, double p, double dx, double dp);
double CurveFamilySecondTimeDerivative(const CurveTable* curve, CurveState** state, RuntimeRecord* record,
                                       double* zero, double x, double p, double dx, double dp, double ddx,
                                       double ddp);

/* Column parameters: -1 outside the columns or for a null curve. */
double CurveColumnParameter(const CurveTable* curve, int32_t i);
double CurveLastColumnParameter(const CurveTable* curve);
double CurveFirstColumnParameter(const CurveTable* curve);

/* table[row - 1][column] of a table of row pointers with 1-based rows; 0 for a null table or row < 1. */
double TableRowValue(const void* ignored, int32_t row, int32_t column, const double* const* table);

/* Straight line through the cached point and its successor (no search). */
typedef struct LinearLookupRecord {
    int32_t count;
    int32_t index;
    const double* abscissas;
    const double* ordinates;
} LinearLookupRecord;
double LinearLookupCached(const LinearLookupRecord* lookup, double x);

#ifdef __cplusplus
}
#endif

#endif
