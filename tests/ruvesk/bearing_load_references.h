// Bearing loads written out a second time, from the bearing shares (c, c², arm) and the pair rules as
// formulas of the shafts and bearings, not from the block steps: shares by their magnitude, groups by
// the law of cosines, axial loads by the case rule smoothed with tanh switches.
#pragma once

#include <cmath>
#include <vector>

namespace reference {

struct Mesh {
    double fr, ft, fa;
};

// One bearing's share of one mesh: in-plane part c·Fr + s·Fa and magnitude sqrt(p² + c²·Ft²).
struct Share {
    double inPlane, magnitude;
    double tangential;  // c·Ft
};

inline Share shareOf(double c, double cSquared, double arm, const Mesh& m) {
    const double p = c * m.fr + arm * m.fa;
    return {p, std::hypot(p, std::sqrt(cSquared) * std::fabs(m.ft)), c * m.ft};
}

struct Group {
    double inPlane = 0, magnitude = 0, tangential = 0;
};

inline Group groupOf(const std::vector<Share>& shares) {
    Group g;
    for (const Share& s : shares) {
        g.inPlane += s.inPlane;
        g.magnitude += s.magnitude;
        g.tangential += s.tangential;
    }
    return g;
}

// A taper bearing: the group of gear-subsystem shares against the share of the shaft's gear with losses,
// by the law of cosines at the shaft's angle.
struct RadialLoad {
    double groupDirection, shareDirection, load;
};

inline RadialLoad taperRadialLoad(const std::vector<Share>& shares, const Share& gear, double angle) {
    const Group g = groupOf(shares);
    const double a = std::asin(g.inPlane / g.magnitude);
    const double b = std::asin(gear.inPlane / gear.magnitude);
    const double squared = gear.magnitude * gear.magnitude + g.magnitude * g.magnitude -
                           2 * g.magnitude * gear.magnitude * std::cos(a + b + angle);
    return {a, b, std::sqrt(squared)};
}

// An angular bearing: the upper and the lower group, each with the direction atan(Σp / Σc·Ft), added at
// the angle between the directions less the pair's constant.
struct AngularLoad {
    double upperDirection, lowerDirection, load;
};

inline AngularLoad angularRadialLoad(const std::vector<Share>& upper, const std::vector<Share>& lower) {
    const Group u = groupOf(upper), l = groupOf(lower);
    const double a = std::atan(u.inPlane / u.tangential);
    const double b = std::atan(l.inPlane / l.tangential);
    const double P = u.magnitude, Q = l.magnitude;
    return {a, b, std::sqrt(P * P + Q * Q + 2 * P * Q * std::cos(a - b - 1.494189))};
}

// Axial loads of a preloaded taper pair: induced forces Fr/(2Y), the net axial force K to the side its
// sign says, tanh-smoothed, plus the preload.
struct AxialLoads {
    double first, second;
};

inline AxialLoads taperAxialLoads(double fr1, double fr2, double y1, double y2, double k, double preload) {
    const double i1 = fr1 / (2 * y1), i2 = fr2 / (2 * y2);
    const double s = std::tanh(k), a = std::fabs(k), b = std::tanh(2 * i1 - 2 * i2);
    const double w1 = (1 - b) / 2 * (1 - std::tanh(a + i1 - i2)) / 2;
    const double w2 = (1 + b) / 2 * (1 - std::tanh(a + i2 - i1)) / 2;
    const double positiveFirst = (1 - w1) * (preload + i1) + w1 * (preload + i2 - a);
    const double negativeFirst = (1 - w2) * (preload + i2 + a) + w2 * (preload + i1);
    const double negativeSecond = (1 - w2) * (preload + i2) + w2 * (preload + i1 - a);
    const double positiveSecond = (1 - w1) * (preload + i1 + a) + w1 * (preload + i2);
    return {((1 + s) * positiveFirst + (1 - s) * negativeFirst) / 2,
            ((1 - s) * negativeSecond + (1 + s) * positiveSecond) / 2};
}

// Axial loads of the preloaded angular pair, induced force k·Fr (k = 25/38): with a positive net force
// the first bearing carries k·Fr1 while k·Fr1 + |K| outweighs k·Fr2, else k·Fr2 − |K|, and the second one
// |K| more; with a negative net force the roles turn. One switch per sign, each a tanh of the balance.
inline AxialLoads angularAxialLoads(double fr1, double fr2, double net, double preload) {
    constexpr double y = 25.0 / 38.0;
    const double s = std::tanh(net), a = std::fabs(net), d = y * (fr1 - fr2);
    const double t1 = std::tanh(d + a), t2 = std::tanh(a - d);
    const double g1 = y * fr1 + preload, g2 = y * fr2 + preload;
    const double first =
        ((1 + s) * ((1 + t1) * g1 + (1 - t1) * (g2 - a)) + (1 - s) * ((1 - t2) * g1 + (1 + t2) * (g2 + a))) / 4;
    const double second =
        ((1 + s) * ((1 + t1) * (g1 + a) + (1 - t1) * g2) + (1 - s) * ((1 + t2) * g2 + (1 - t2) * (g1 - a))) / 4;
    return {first, second};
}

}  // namespace reference
