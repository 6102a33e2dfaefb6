// A second computation of the taper pair's load rule, written from the rule itself, for the tests.
#pragma once

#include <cmath>

#include "tapered_bearing_loads.h"

namespace taper_reference {

// Works out the radial loads of two bearings from six force components, then derives both axial
// loads from them. refRadial runs once per bearing with that bearing's constants, and loads
// combines the two results with the net axial force. The load cases are weighted with tanh instead
// of branches, so the result changes smoothly where one case hands over to another.
struct ReferenceBearing {
    double c, cSquared, armOnFa9, armOnFa10;
};
constexpr ReferenceBearing kRef6{0.373351, 0.139390969201, -0.80829, -0.8169};
constexpr ReferenceBearing kRef5{0.626649, 0.392688969201, 0.80829, 0.8169};

inline double refAbs(double v) { return v >= 0 ? v : -v; }

inline double refAngle(double p, double m) {
    // refRadial passes an m of at least |p|, so m is 0 only when p is too, and p / m would be NaN.
    if (m == 0) return 0.0;  // a share of size 0
    double s = p / m;
    if (s > 1) s = 1;
    if (s < -1) s = -1;
    return std::asin(s);
}

inline double refRadial(const double f[6], const ReferenceBearing& b) {
    const double ft9 = f[0], fr9 = f[1], fa9 = f[2], ft10 = f[3], fr10 = f[4], fa10 = f[5];
    double p9 = b.armOnFa9 * fa9;
    p9 = p9 + b.c * fr9;
    double p10 = b.armOnFa10 * fa10;
    p10 = p10 + b.c * fr10;
    const double m9 = std::sqrt(p9 * p9 + (b.cSquared * ft9) * ft9);
    const double m10 = std::sqrt(p10 * p10 + (b.cSquared * ft10) * ft10);
    double angle = refAngle(p10, m10) - refAngle(p9, m9);
    angle = angle + 0.980542;
    // Together with the cSquared terms below this makes m9² + m10², so the root is the length of
    // two vectors added at that angle.
    double sum = p9 * p9 + p10 * p10;
    sum = sum + ((2 * m9) * m10) * std::cos(angle);
    sum = sum + b.cSquared * (ft9 * ft9 + ft10 * ft10);
    return std::sqrt(sum);
}

inline plant::outputs::TaperPairLoads loads(const double f[6], double u) {
    const double k = 0.3526093088857546;
    plant::outputs::TaperPairLoads out{};
    out.fr6 = refRadial(f, kRef6);
    out.fr5 = refRadial(f, kRef5);
    const double net = f[2] + f[5];
    const double a = refAbs(net);
    const double sigma = std::tanh(net);
    const double d = out.fr6 - out.fr5;
    const double tau = std::tanh(0.7052186177715092 * d);
    const double lower = std::tanh(-a + k * d);
    const double upper = std::tanh(a + k * d);
    // Near 1 only when d is positive and k * d exceeds a: with a = 100, d = 1000 gives 352.6 and
    // w1 near 1, while d = 100 gives 35.3 and w1 near 0.
    const double w1 = (0.25 * (tau + 1)) * (lower + 1);
    const double w2 = (0.25 * (1 - tau)) * (1 - upper);
    auto withP = [u](double load) { return (load - 52.914 * u) + 19568.3591; };
    const double left = 0.5 * (1 - sigma), right = 0.5 * (1 + sigma);
    out.fa6 = left * ((1 - w1) * withP(a + k * out.fr5) + w1 * withP(k * out.fr6)) +
              right * ((1 - w2) * withP(k * out.fr6) + w2 * withP(-a + k * out.fr5));
    out.fa5 = left * ((1 - w1) * withP(k * out.fr5) + w1 * withP(-a + k * out.fr6)) +
              right * ((1 - w2) * withP(a + k * out.fr6) + w2 * withP(k * out.fr5));
    return out;
}

}  // namespace taper_reference
