// Read access to one table of the compiled catalogue, and the plant's axes written out once more by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "ruvesk_catalogue.h"

namespace catalogue_test {

struct View {
    int table;
    int rows, columns;
    const double* data;

    double at(int r, int c) const { return data[r * columns + c]; }
    // Two-input tables: value at row-axis index i and column-axis index j, both counted from 0.
    double cell(int i, int j) const { return at(i + 1, j + 1); }
    int rowPoints() const { return rows - 1; }
    int columnPoints() const { return columns - 1; }
    double rowInput(int i) const { return at(i + 1, 0); }
    double columnInput(int j) const { return at(0, j + 1); }
    // One-input tables.
    double x(int k) const { return at(k, 0); }
    double y(int k) const { return at(k, 1); }
};

inline View view(int table) {
    const auto k = static_cast<std::size_t>(table - 1);
    return {table, static_cast<int>(tableCatalog.rows[k]), static_cast<int>(tableCatalog.columns[k]),
            tableCatalog.data[k]};
}

inline std::vector<double> range(double first, double last, double step) {
    std::vector<double> v;
    for (double x = first; x <= last; x += step) v.push_back(x);
    return v;
}

inline std::vector<double> cat(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

inline std::vector<int> numbers(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

inline std::vector<int> span(int first, int last) {
    std::vector<int> v;
    for (int k = first; k <= last; ++k) v.push_back(k);
    return v;
}

}  // namespace catalogue_test
