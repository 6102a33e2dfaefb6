/* Characteristic maps of model code: a value table over a grid of one, two or three axes,
 * evaluated by nested one-dimensional interpolation. Along axis 0 every grid line is a curve with that axis's
 * method and the curve kernels; along axes 1 and 2 the line values are interpolated linearly (or held, for a
 * constant axis). Each axis's interval is discrete state held in the caller's map state; every evaluation can
 * return one zero function per axis whose sign changes where the interval changes. */
#ifndef VEK_MAPS_H
#define VEK_MAPS_H

#include <stdint.h>

#include "vek_curves.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MapAxis {
    int32_t method; /* VEK_CURVE_LINEAR .. VEK_CURVE_PARABOLIC; spline on axes 1 and 2 is linear */
    uint32_t flags; /* VEK_CURVE_EXTRAPOLATE, VEK_CURVE_PERIODIC, VEK_CURVE_MIRROR */
} MapAxis;

typedef struct MapTable {
    int32_t count0, count1, count2;
    const MapAxis* axes; /* three descriptors */
    const double* abscissas0;
    const double* abscissas1;
    const double* abscissas2;
    const double* values; /* value(i, j, k) = values[i + count0·(j + count1·k)] */
    const SegmentCoefficients* const* lineCoefficients; /* line (j, k) at j + count1·k */
    const void* generatorData[2];                       /* owned by the model's code */
    RangeRatioCache* lineRatioCache;                    /* one per line, or null */
} MapTable;

/* One axis during one evaluation. flags: extrapolate-now, periodic, mirror-now after the range handling. */
typedef struct MapAxisState {
    int32_t lo, hi;
    int32_t method;
    uint32_t flags;
} MapAxisState;

/* The cached interval of one axis (-1 before the first search). */
typedef struct MapAxisCache {
    int32_t interval;
    int32_t unused[3];
} MapAxisCache;

/* Value operations: 0 for a null map or a null map-state pointer; a null map state gives 0 without search.
 * zero receives one zero function per axis. */
double MapValue1D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x);
double MapValue2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                  double y);
double MapValue3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                  double y, double z);
double MapEvaluate2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                     double y);

/* Derivative operations: 0 when the map, the map-state pointer or the runtime record is null. */
double MapPartial2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                    double y, int32_t dx, int32_t dy);
double MapSecondPartial2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                          double x, double y, int32_t dx, int32_t dy);
double MapPartial3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero, double x,
                    double y, double z, int32_t dx, int32_t dy, int32_t dz);
double MapSecondPartial3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                          double x, double y, double z, int32_t dx, int32_t dy, int32_t dz);
double MapTimeDerivative2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                           double x, double y, double dx, double dy);
double MapSecondTimeDerivative2D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                                 double x, double y, double dx, double dy, double ddx, double ddy);
double MapTimeDerivative3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                           double x, double y, double z, double dx, double dy, double dz);
double MapSecondTimeDerivative3D(const MapTable* map, MapAxisCache** state, RuntimeRecord* record, double* zero,
                                 double x, double y, double z, double dx, double dy, double dz, double ddx,
                                 double ddy, double ddz);

/* Axis and line operations. MapLineValue along axis 0 evaluates the line (j, k) whose values start at
 * values[offset]; along axis 1 or 2 it combines values[offset + lo] and values[offset + hi]. */
double MapLineValue(double x, const double* values, const MapTable* map, MapAxisCache** state,
                    const MapAxisState* axisState, int32_t offset, int32_t j, int32_t k, int32_t axis);
double MapLineDerivative(double x, const double* values, const MapTable* map, MapAxisCache** state,
                         const MapAxisState* axisState, int32_t offset, int32_t j, int32_t k, int32_t axis);
double MapLineSecondDerivative(double x, const double* values, const MapTable* map, MapAxisCache** state,
                               const MapAxisState* axisState, int32_t offset, int32_t j, int32_t k, int32_t axis);
int32_t MapFindInterval(double x, int32_t axis, const MapTable* map, MapAxisCache* cache, int32_t holdLast,
                        int32_t search);
void MapAxisInterval(double x, int32_t axis, const MapTable* map, MapAxisCache* cache, MapAxisState* axisState,
                     int32_t search);
double MapAxisWrap(double x, const MapTable* map, MapAxisState* axisState, int32_t axis);
void MapAxisZeroFunction(double x, double* out, const MapTable* map, const MapAxisState* axisState, int32_t axis);
void MapAxisStateInit(const MapTable* map, MapAxisState* axisState, int32_t axis);
void MapLineView(const MapTable* map, SegmentView* view, int32_t axis, int32_t j, int32_t k,
                 RangeRatioCache* ratioCaches);
int32_t MapAxisCount(const MapTable* map, int32_t axis);
double MapAxisAbscissa(const MapTable* map, int32_t axis, int32_t i);
double MapAxisMax(const MapTable* map, int32_t axis);
double MapAxisMin(const MapTable* map, int32_t axis);

#ifdef __cplusplus
}
#endif

#endif
