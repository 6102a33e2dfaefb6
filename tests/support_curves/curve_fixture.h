// Curves built from plain vectors for the tests: every pointer of the table points into the fixture.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "vek_curves.h"

namespace curve_test {

struct ColumnData {
    std::vector<double> y;
    int32_t method;
    uint32_t flags;
    double parameter;
    std::vector<std::vector<double>> coef; // up to seven per-knot arrays

    ColumnData(std::vector<double> ordinates, int32_t m = VEK_CURVE_LINEAR, uint32_t f = 0, double p = 0.0,
               std::vector<std::vector<double>> coefficients = {})
        : y(std::move(ordinates)), method(m), flags(f), parameter(p), coef(std::move(coefficients)) {}
};

// Owns all storage behind the table, so it must outlive each call that uses the table. A test that
// replaces an ordinate vector or the name afterwards must also update ordinates[c] or table.name,
// because the table keeps raw pointers.
struct Curve {
    std::vector<double> x;
    std::vector<ColumnData> data;
    std::string name = "curveA";
    std::vector<CurveColumn> columns;
    std::vector<const double*> ordinates;
    std::vector<SegmentCoefficients> coefficients;
    std::vector<const SegmentCoefficients*> coefficientPointers;
    std::vector<RangeRatioCache> ratios;
    CurveTable table{};
    CurveState state{-1, 0, 0, 0};
    CurveState* statePointer = &state;

    Curve(std::vector<double> abscissas, std::vector<ColumnData> columnList, bool withRatios = false,
          int32_t kind = 0)
        : x(std::move(abscissas)), data(std::move(columnList)) {
        columns.reserve(data.size());
        // Sized before the loop because the loop stores addresses of its elements; growing it
        // there could move them.
        coefficients.resize(data.size());
        for (size_t c = 0; c < data.size(); ++c) {
            columns.push_back(CurveColumn{data[c].method, data[c].parameter, data[c].flags});
            ordinates.push_back(data[c].y.data());
            for (size_t j = 0; j < data[c].coef.size(); ++j) coefficients[c].coef[j] = data[c].coef[j].data();
            // A column without per-knot arrays gets a null entry instead of a record without
            // arrays.
            coefficientPointers.push_back(data[c].coef.empty() ? nullptr : &coefficients[c]);
        }
        if (withRatios) ratios.assign(data.size(), RangeRatioCache{0.0, 0});
        table = CurveTable{static_cast<int32_t>(x.size()), static_cast<int32_t>(data.size()), columns.data(),
                           x.data(), ordinates.data(), coefficientPointers.data(), name.c_str(), kind,
                           withRatios ? ratios.data() : nullptr};
    }
    // A copy would keep table and statePointer aimed at the source object. Deleting the copy also
    // leaves no move, so a function can return a Curve only as a freshly constructed result.
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    CurveState** S() { return &statePointer; }
};

// Central difference of f at x.
template <typename F>
double CentralDifference(F f, double x, double h = 1e-6) {
    // Both sample points must lie on one smooth piece; the truncation error then shrinks with h
    // squared.
    return (f(x + h) - f(x - h)) / (2 * h);
}

} // namespace curve_test
