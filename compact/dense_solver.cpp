#include "dense_solver.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kPivotFloor = 1e-10;
constexpr double kQuickPivot = 0.5;
constexpr double kRetainedFloor = 1e-16;
constexpr double kInconsistencyRatio = 1e200;

struct System {
    std::int64_t n;
    double* A;
    std::int64_t lda;
    std::int64_t* record;
    double* b;

    double& at(std::int64_t i, std::int64_t j) const { return A[i * lda + j]; }
    double& rowScale(std::int64_t i) const { return at(i, n); }
    double& columnScale(std::int64_t j) const { return at(n, j); }
    // Element r of the null-space vector of dependent column c.
    double& nullVector(std::int64_t c, std::int64_t r) const { return at(r, n + c); }
    std::int64_t& rank() const { return record[n - 1]; }
    std::int64_t& pivotColumn(std::int64_t k) const { return record[n + k]; }
};

struct Pivot {
    std::int64_t row = -1;
    std::int64_t column = -1;
    double magnitude = 0.0;
};

void fail(const System& s) {
    s.rank() = 0;
    for (std::int64_t i = 0; i < s.n; ++i) s.b[i] = std::numeric_limits<double>::quiet_NaN();
}

// Scales row k (or column k) to largest magnitude 1; the factor, 1 for a line of zeros.
double scaleLine(const System& s, std::int64_t k, bool row) {
    auto entry = [&](std::int64_t m) -> double& { return row ? s.at(k, m) : s.at(m, k); };
    double largest = 0.0;
    for (std::int64_t m = 0; m < s.n; ++m) largest = std::fmax(largest, std::fabs(entry(m)));
    if (largest == 0.0) return 1.0;
    const double factor = 1.0 / largest;
    for (std::int64_t m = 0; m < s.n; ++m) entry(m) = factor * entry(m);
    return factor;
}

// Rows, then columns, to largest magnitude 1; false when the right-hand side is not finite.
bool equilibrate(const System& s) {
    for (std::int64_t i = 0; i < s.n; ++i) {
        if (!std::isfinite(s.b[i])) return false;
        s.rowScale(i) = scaleLine(s, i, true);
        s.b[i] = s.rowScale(i) * s.b[i];
    }
    for (std::int64_t j = 0; j < s.n; ++j) s.columnScale(j) = scaleLine(s, j, false);
    return true;
}

// Full search over rows and columns k .. n - 1, keeping `best` unless a strictly larger magnitude turns up.
Pivot fullSearch(const System& s, std::int64_t k, Pivot best) {
    for (std::int64_t r = k; r < s.n; ++r)
        for (std::int64_t c = k; c < s.n; ++c)
            if (std::fabs(s.at(r, c)) > best.magnitude) best = {r, c, std::fabs(s.at(r, c))};
    return best;
}

// Quick scan: each column after the last scanned one, once per call; the first column whose largest
// entry in rows k .. n - 1 exceeds 0.5 gives the pivot. Otherwise the full search decides.
Pivot choosePivot(const System& s, std::int64_t k, std::int64_t& scan) {
    Pivot best;
    while (scan < s.n) {
        ++scan;
        if (scan == s.n) break;
        Pivot column;
        for (std::int64_t r = k; r < s.n; ++r)
            if (column.row < 0 || std::fabs(s.at(r, scan)) > column.magnitude)
                column = {r, scan, std::fabs(s.at(r, scan))};
        if (column.magnitude > kQuickPivot) return column;
        if (column.magnitude > best.magnitude) best = column;
    }
    return fullSearch(s, k, best);
}

// Replaces rows k .. n - 1 by conditions that make the solution orthogonal to the null space of the
// leading k rows. False when the dropped right-hand side is inconsistent.
bool imposeMinimumNorm(const System& s, std::int64_t k) {
    const std::int64_t n = s.n;
    double retained = kRetainedFloor;
    for (std::int64_t i = 0; i < k; ++i) retained = std::fmax(retained, std::fabs(s.b[i]));
    for (std::int64_t i = k; i < n; ++i) {
        if (std::fabs(s.b[i]) / retained > double(n) * kInconsistencyRatio) return false;
        s.b[i] = 0.0;
    }
    for (std::int64_t c = k; c < n; ++c) {
        for (std::int64_t r = k; r < n; ++r) s.nullVector(c, r) = r == c ? 1.0 : 0.0;
        for (std::int64_t r = k - 1; r >= 0; --r) {
            double sum = s.at(r, c);
            for (std::int64_t m = r + 1; m < k; ++m) sum = sum + s.at(r, m) * s.nullVector(c, m);
            s.nullVector(c, r) = -sum / s.at(r, r);
        }
    }
    for (std::int64_t l = 0; l < k; ++l)
        for (std::int64_t i = k; i < n; ++i) {
            if (s.nullVector(i, l) == 0.0) continue;
            const double t = s.nullVector(i, l) * (-1.0 / s.at(l, l));
            for (std::int64_t m = l + 1; m < n; ++m) s.nullVector(i, m) = s.nullVector(i, m) + t * s.at(l, m);
            s.b[i] = s.b[i] + t * s.b[l];
        }
    for (std::int64_t i = k; i < n; ++i)
        for (std::int64_t c = k; c < n; ++c) s.at(i, c) = s.nullVector(i, c);
    return true;
}

void exchange(const System& s, std::int64_t k, const Pivot& p) {
    s.pivotColumn(k) = p.column;
    for (std::int64_t j = 0; j < s.n; ++j) std::swap(s.at(k, j), s.at(p.row, j));
    std::swap(s.b[k], s.b[p.row]);
    for (std::int64_t i = 0; i < s.n; ++i) std::swap(s.at(i, k), s.at(i, p.column));
}

void eliminate(const System& s, std::int64_t k) {
    const double p = s.at(k, k);
    for (std::int64_t i = k + 1; i < s.n; ++i) {
        if (s.at(i, k) == 0.0) continue;
        const double l = s.at(i, k) * (-1.0 / p);
        for (std::int64_t j = k + 1; j < s.n; ++j) s.at(i, j) = s.at(i, j) + l * s.at(k, j);
        s.b[i] = s.b[i] + l * s.b[k];
    }
}

// Factorises in place; false on failure.
bool factorize(const System& s) {
    std::int64_t scan = 0;
    bool deficient = false;
    for (std::int64_t k = 0; k < s.n; ++k) {
        Pivot p = choosePivot(s, k, scan);
        if (p.magnitude < kPivotFloor) {
            if (k == 0 || deficient) return false;
            deficient = true;
            if (!imposeMinimumNorm(s, k)) return false;
            p = fullSearch(s, k, Pivot{});
            if (p.magnitude < kPivotFloor) return false;
        } else if (!deficient) {
            ++s.rank();
        }
        if (k == s.n - 1) break;
        exchange(s, k, p);
        eliminate(s, k);
    }
    return true;
}

void backSubstitute(const System& s) {
    for (std::int64_t i = s.n - 1; i >= 1; --i) {
        s.b[i] = s.b[i] / s.at(i, i);
        for (std::int64_t r = 0; r < i; ++r) s.b[r] = s.b[r] - s.b[i] * s.at(r, i);
    }
    s.b[0] = s.b[0] / s.at(0, 0);
    for (std::int64_t k = s.n - 2; k >= 0; --k)
        if (s.pivotColumn(k) != k) std::swap(s.b[k], s.b[s.pivotColumn(k)]);
    for (std::int64_t j = 0; j < s.n; ++j) s.b[j] = s.columnScale(j) * s.b[j];
}

}  // namespace

void luFactorize(std::int64_t n, double* A, std::int64_t lda, std::int64_t* rankAndPivots, double* b) {
    if (n < 1) return;
    const System s{n, A, lda, rankAndPivots, b};
    // The work space needs room for the null-space vectors.
    if (lda < 2 * n || !equilibrate(s)) return fail(s);
    s.rank() = 0;
    if (!factorize(s)) return fail(s);
    backSubstitute(s);
}
