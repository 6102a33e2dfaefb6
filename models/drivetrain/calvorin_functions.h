// Calvorin's function library: the low-pass filter design, the vector interpolation, the string
// functions, and the numbered table wrappers. Every function takes the model context first; the caller resets
// the call-scratch pools after each call. Output arrays get their values from the evaluation pools when they
// have none or the wrong length.
#pragma once

#include <stdint.h>

#include "tables_and_strings.h"
#include "vek_arrays.h"
#include "vek_solver_instance.h"

namespace calvorin {

// Assert indices of the library.
inline constexpr int32_t kInterpolationSizeAssert = 238;
inline constexpr int32_t kInterpolationOrderAssert = 239;
inline constexpr int32_t kCutOffAssert = 240;

// Coefficients of a normalised low-pass filter scaled to the cut-off frequency f_cut (Hz): real poles cr and
// the s^0 and s^1 coefficients c0, c1 of its second-order factors.
void lowPassCoefficients(ModelContext* sd, const ArrayDescriptor* cr, const ArrayDescriptor* c0,
                         const ArrayDescriptor* c1, double f_cut, ArrayDescriptor* crOut, ArrayDescriptor* c0Out,
                         ArrayDescriptor* c1Out);
// Poles of that filter: r the real poles, a/b the real and imaginary parts of the pole pairs and ku their gains.
void lowPassPoles(ModelContext* sd, const ArrayDescriptor* cr, const ArrayDescriptor* c0, const ArrayDescriptor* c1,
                  double f_cut, ArrayDescriptor* r, ArrayDescriptor* a, ArrayDescriptor* b, ArrayDescriptor* ku);

// Linear interpolation in (x[k], y[k]), k = 1 .. n, searching from the 1-based interval iLast; returns yi and
// the interval used in iNew. Outside the table the end intervals are extended. With no point, or an ordinate
// shorter than the abscissa, it reports the failed size assert and returns 0 without reading the vectors.
double interpolate(ModelContext* sd, const ArrayDescriptor* x, const ArrayDescriptor* y, double xi, int32_t iLast,
                   int32_t* iNew);

// String functions (positions 1-based; a missing text counts as "").
int32_t stringLength(ModelContext* sd, const char* text);
const char* stringSubstring(ModelContext* sd, const char* text, int32_t startIndex, int32_t endIndex);
int32_t stringSkipWhiteSpace(ModelContext* sd, const char* text, int32_t i);
int32_t stringCompare(ModelContext* sd, const char* a, const char* b, int32_t caseSensitive); // 1 <, 2 =, 3 >
// Position of the last occurrence of search that starts at or before startIndex (0: search from the end);
// 0 when there is none or search is empty.
int32_t stringFindLast(ModelContext* sd, const char* text, const char* search, int32_t startIndex,
                       int32_t caseSensitive);
using vek_model::stringIsEmpty;

// The table wrappers under the names the model's families use: the gear-ratio and gear-inertia tables, the two
// gearbox loss maps, the oil-pump tables and the drag-torque map.
inline constexpr auto combiTable1DValue = vek_model::combiTable1DValue;
inline constexpr auto combiTable1DValue2 = vek_model::combiTable1DValue;
inline constexpr auto combiTable2DValue = vek_model::combiTable2DValue;
inline constexpr auto combiTable2DValue2 = vek_model::combiTable2DValue;
inline constexpr auto combiTable2DValue3 = vek_model::combiTable2DValue;
inline constexpr auto combiTable2DValue4 = vek_model::combiTable2DValue;
inline constexpr auto combiTable2DRead = vek_model::combiTable2DRead;
inline constexpr auto combiTable2DRead2 = vek_model::combiTable2DRead;
inline constexpr auto combiTable2DRead3 = vek_model::combiTable2DRead;
inline constexpr auto combiTable2DRead4 = vek_model::combiTable2DRead;
using vek_model::combiTable1DConstructor;
using vek_model::combiTable1DDestructor;
using vek_model::combiTable2DConstructor;
using vek_model::combiTable2DDestructor;

} // namespace calvorin
