// An independent reading of Calvorin's loss maps for the tests: the "#1" text table files as they are on disk, their
// bilinear interpolation with linear extrapolation, and the two ways a group of five tables is blended over the
// oil viscosity (held at the grid's ends, or extrapolated as the oil pump is).
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace calvorin_test {

struct Matrix {
    std::vector<double> u1, u2;          // first column and first row, without element [0][0]
    std::vector<std::vector<double>> v;  // v[i][j] at (u1[i], u2[j])
    double corner = NAN;
    size_t Find1(double u) const { return std::find(u1.begin(), u1.end(), u) - u1.begin(); }
    size_t Find2(double u) const { return std::find(u2.begin(), u2.end(), u) - u2.begin(); }
};

struct TableFile {
    std::string firstLine;
    std::string comments;
    std::vector<std::string> names; // in file order
    std::map<std::string, Matrix> matrices;
};

// Reads a "#1" text table file: comments, then "double name(rows,cols)" headers, each followed by its rows.
inline TableFile ReadTableFile(const std::string& path) {
    TableFile file;
    std::ifstream in(path);
    std::string line;
    std::getline(in, file.firstLine);
    Matrix* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            file.comments += line + "\n";
            continue;
        }
        if (line.rfind("double ", 0) == 0) {
            const std::string name = line.substr(7, line.find('(') - 7);
            file.names.push_back(name);
            current = &file.matrices[name];
            continue;
        }
        std::istringstream numbers(line);
        std::vector<double> row;
        for (double value; numbers >> value;) row.push_back(value);
        if (!current || row.empty()) continue;
        if (std::isnan(current->corner)) {
            current->corner = row[0];
            current->u2.assign(row.begin() + 1, row.end());
        } else {
            current->u1.push_back(row[0]);
            current->v.emplace_back(row.begin() + 1, row.end());
        }
    }
    return file;
}

// The interval [i, i + 1] of a grid of at least two points that holds u, the first or last one outside.
inline size_t Interval(const std::vector<double>& grid, double u) {
    size_t i = 0;
    while (i + 2 < grid.size() && u >= grid[i + 1]) ++i;
    return i;
}

// Bilinear in the cell that holds (u1, u2), extended linearly beyond the grid's ends.
inline double Bilinear(const Matrix& m, double u1, double u2) {
    const size_t i = Interval(m.u1, u1), j = Interval(m.u2, u2);
    const double s = (u1 - m.u1[i]) / (m.u1[i + 1] - m.u1[i]);
    const double t = (u2 - m.u2[j]) / (m.u2[j + 1] - m.u2[j]);
    return (1 - s) * (1 - t) * m.v[i][j] + (1 - s) * t * m.v[i][j + 1] + s * (1 - t) * m.v[i + 1][j] +
           s * t * m.v[i + 1][j + 1];
}

// The default viscosity grid in mm²/s.
inline const std::vector<double> kViscosityGrid = {7.5, 13.0, 23.0, 40.0, 70.0};

// Linear through the five values on the viscosity grid, extended from the first or last interval.
inline double ExtrapolatedBlend(const std::vector<double>& y, double nu) {
    const size_t i = Interval(kViscosityGrid, nu);
    const double x0 = kViscosityGrid[i], x1 = kViscosityGrid[i + 1];
    return y[i] + (y[i + 1] - y[i]) * (nu - x0) / (x1 - x0);
}

// The gearbox and drag maps: the first value below the grid, the last from its end on, linear in between.
inline double HeldBlend(const std::vector<double>& y, double nu) {
    if (nu < kViscosityGrid.front()) return y.front();
    if (nu >= kViscosityGrid.back()) return y.back();
    return ExtrapolatedBlend(y, nu);
}

} // namespace calvorin_test
