/*
 * Evaluates curves and maps by finding the segment that holds x and interpolating linearly between
 * its two table points. The 1-D lookups sort x into below, inside or above, bisect only when it is
 * inside, and differ in what they do outside. lookup2D finds one segment per axis and blends two
 * rows. findInterval and interp1DVariable form a separate pair that passes two indices instead of
 * an index and a fraction. No state is kept between calls.
 */
#include "tcu_lookup.h"

namespace tcu {
namespace {

struct Segment {
    std::uint32_t index;
    float fraction;
};

// Interval by bisection for bp[0] < x < bp[maxIndex]; an x on an interior breakpoint k gives interval k.
std::uint32_t bisect(float x, const float* bp, std::uint32_t maxIndex) {
    std::uint32_t lo = 0;
    std::uint32_t hi = maxIndex;
    std::uint32_t mid = maxIndex >> 1U;
    // Keeps bp[lo] <= x < bp[hi]. With bp {0, 10, 20, 30, 40} and x = 20, mid 2 raises lo to 2,
    // mid 3 lowers hi to 3, and 2 is returned.
    while (hi - lo > 1U) {
        if (bp[mid] > x) {
            hi = mid;
        } else {
            lo = mid;
        }
        mid = (lo + hi) >> 1U;
    }
    return lo;
}

float fractionIn(float x, const float* bp, std::uint32_t i) { return (x - bp[i]) / (bp[i + 1U] - bp[i]); }

// Below: bp[0] >= x. Inside: bp[0] < x < bp[maxIndex]. Above: everything else, NaN included.
bool isBelow(float x, const float* bp) { return bp[0] >= x; }
bool isInside(float x, const float* bp, std::uint32_t maxIndex) { return !isBelow(x, bp) && bp[maxIndex] > x; }

Segment clipEndSegment(float x, const float* bp, std::uint32_t maxIndex) {
    if (isBelow(x, bp)) return {0U, 0.0f};
    if (isInside(x, bp, maxIndex)) {
        const std::uint32_t i = bisect(x, bp, maxIndex);
        return {i, fractionIn(x, bp, i)};
    }
    // With maxIndex 0 the unsigned subtraction would wrap to a huge index.
    return {maxIndex - 1U, 1.0f};
}

// Fraction 1 need not give the end point exactly: from 1e8 to 1 the single difference rounds to
// -1e8, so the result is 0.
float interpolate(const float* table, Segment s) {
    return (table[s.index + 1U] - table[s.index]) * s.fraction + table[s.index];
}

}  // namespace

float lookup1DClip(float x, const float* bp, const float* table, std::uint32_t maxIndex) {
    // This start value survives for x above the range or NaN and selects the plain last table
    // value below.
    Segment s{maxIndex, 0.0f};
    if (isBelow(x, bp)) {
        s = {0U, 0.0f};
    } else if (isInside(x, bp, maxIndex)) {
        s.index = bisect(x, bp, maxIndex);
        s.fraction = fractionIn(x, bp, s.index);
    }
    // A single-point table has no segment to interpolate.
    if (s.index == maxIndex) return table[maxIndex];
    return interpolate(table, s);
}

float lookup1DClipEnd(float x, const float* bp, const float* table, std::uint32_t maxIndex) {
    return interpolate(table, clipEndSegment(x, bp, maxIndex));
}

float lookup1DExtrap(float x, const float* bp, const float* table, std::uint32_t maxIndex) {
    Segment s{};
    if (isBelow(x, bp)) {
        s = {0U, fractionIn(x, bp, 0U)};
    } else if (isInside(x, bp, maxIndex)) {
        s.index = bisect(x, bp, maxIndex);
        s.fraction = fractionIn(x, bp, s.index);
    } else {
        // NaN also ends here and makes the result NaN, unlike in the clipped lookups.
        s = {maxIndex - 1U, fractionIn(x, bp, maxIndex - 1U)};
    }
    return interpolate(table, s);
}

float lookup2D(float x1, float x2, const float* bp1, const float* bp2, const float* table,
               const std::uint32_t* maxIndex, std::uint32_t stride) {
    const Segment s1 = clipEndSegment(x1, bp1, maxIndex[0]);
    const Segment s2 = clipEndSegment(x2, bp2, maxIndex[1]);
    // With indices 1 and 2 and stride 3, k is 7: the cell's corners are 7 and 8, then 10 and 11.
    std::uint32_t k = s1.index + s2.index * stride;
    const float y0 = (table[k + 1U] - table[k]) * s1.fraction + table[k];
    k += stride;
    const float y1 = (table[k + 1U] - table[k]) * s1.fraction + table[k];
    return (y1 - y0) * s2.fraction + y0;
}

void findInterval(std::uint32_t* lo, std::uint32_t* hi, float x, const float* bp, std::uint32_t maxIndex) {
    *lo = 0U;
    *hi = maxIndex;
    if (bp[0] >= x) {
        *hi = 0U;
    } else if (x >= bp[maxIndex]) {
        *lo = maxIndex;
    } else {
        while (*hi - *lo > 1U) {
            const std::uint32_t mid = (*lo + *hi) >> 1U;
            if (bp[mid] > x) {
                *hi = mid;
            } else {
                *lo = mid;
            }
        }
    }
}

void interp1DVariable(float* result, const float* table, float x, const float* bp, std::uint32_t maxIndex) {
    std::uint32_t lo = 0U;
    std::uint32_t hi = 0U;
    findInterval(&lo, &hi, x, bp, maxIndex);
    float f = 0.0f;
    // Outside the range lo equals hi, so f stays 0 and no division by zero occurs.
    if (bp[hi] > bp[lo]) f = (x - bp[lo]) / (bp[hi] - bp[lo]);
    *result = table[lo] + (table[hi] - table[lo]) * f;
}

}  // namespace tcu
