// The axial loads of a preloaded bearing pair, by the one rule that the plant's four pairs share: the taper
// pairs of the upper and the lower output shaft (upper_taper_pair.cpp, lower_taper_pair.cpp), the angular
// pair of the input shafts (angular_pair.cpp) and the taper pair of the shaft of gear_wLoss9 and gear_wLoss10
// (tapered_bearing_loads.cpp).
//
// Each bearing of a pair has an induced axial force, a factor times its radial load, and both carry the
// preload. The net axial mesh force K on the shaft bears on one bearing of the pair by its sign, the second
// where K is positive: that bearing carries the other's induced force plus |K|, the other its own induced
// force. Where the induced force of the bearing that K bears on outweighs the other's together with |K|, that
// bearing carries its own, and the other that force less |K|. Switches of tanh blend the cases, so that the
// loads are continuous in all their inputs.
//
// What the pairs do not share is how they switch (their own functions of the forces) and the order in which
// they sum a case's parts. The sums round differently, and each pair keeps its own order so that its loads
// stay as they were.
#pragma once

#include <cmath>

namespace plant::preloaded_pair {

// The preload: its part proportional to the preload input, formed first, and its constant, added last to
// every case.
struct Preload {
    double inputPart;
    double constant;
};

// Orders in which a case's parts are summed before the preload's constant. A case less |K| negates |K| where
// it comes first, and subtracts it where it comes last.
enum class CaseSum {
    inputPartFirst,    // (input part + induced force) ± |K|
    netThenInputPart,  // (±|K| + input part) + induced force
    netThenInduced,    // (±|K| + induced force) + input part
};

// What one bearing carries in each case, the preload included: its own induced force; the other bearing's
// less |K|; the other bearing's plus |K|.
struct Cases {
    double own;
    double otherLessNet;
    double otherPlusNet;
};

inline Cases cases(const Preload& preload, double ownInduced, double otherInduced, double net, CaseSum lessNetSum,
                   CaseSum plusNetSum) {
    const double v = preload.inputPart;
    double lessNet = 0;
    switch (lessNetSum) {
    case CaseSum::inputPartFirst: lessNet = (v + otherInduced) - net; break;
    case CaseSum::netThenInduced: lessNet = (-net + otherInduced) + v; break;
    case CaseSum::netThenInputPart: lessNet = (-net + v) + otherInduced; break;
    }
    double plusNet = 0;
    switch (plusNetSum) {
    case CaseSum::inputPartFirst: plusNet = (v + otherInduced) + net; break;
    case CaseSum::netThenInputPart: plusNet = (net + v) + otherInduced; break;
    case CaseSum::netThenInduced: plusNet = (net + otherInduced) + v; break;
    }
    return {(v + ownInduced) + preload.constant, lessNet + preload.constant, plusNet + preload.constant};
}

// A switch of the pair: whether one bearing's induced force outweighs the other's together with |K|, as the
// weight of the cases where it does (`holds`) and where it does not (`fails`).
struct Prevails {
    double fails;
    double holds;
};

// The axial load of one bearing: its cases weighted by how far K bears on its partner (towardPartner) and on
// itself (towardThis), and by the switches of its partner's and its own induced force. The weights may be
// shares or twice them; the caller scales the sum.
inline double axialLoad(const Cases& c, double towardPartner, const Prevails& partner, double towardThis,
                        const Prevails& self) {
    return towardPartner * (partner.fails * c.own + partner.holds * c.otherLessNet) +
           towardThis * (self.holds * c.own + self.fails * c.otherPlusNet);
}

// Weights of the form 1 ± tanh are twice a share: one of them is halved, two multiplied are quartered.
inline constexpr double kHalfOfDoubledWeight = 0.5;
inline constexpr double kQuarterOfTwoDoubledWeights = 0.25;

// The switch of one bearing of a taper pair of an output shaft: a soft balance of the two radial loads,
// (1 ± tanh(s₁·Fr₁ − s₂·Fr₂))/4 with the sign of this bearing, times 1 − tanh of the other's induced force
// plus |K| over its own.
inline Prevails taperPrevails(double sideOfBalance, double net, double ownInduced, double otherInduced) {
    const double w =
        (kQuarterOfTwoDoubledWeights * sideOfBalance) * (1 - std::tanh((net + otherInduced) - ownInduced));
    return {1 - w, w};
}

// The two axial loads of a taper pair of an output shaft (bearing 1 the first, 2 the second).
struct TaperPair {
    double switchScale1, switchScale2;  // of the radial loads in the balance, twice the induced factors
    double induced1, induced2;          // induced axial force per radial load
    double preload, preloadSlope;       // the preload's constant, and its slope over the preload input
    CaseSum plusNetSum;                 // how the pair sums the cases with |K| added
};
struct AxialLoads {
    double first;
    double second;
};

inline AxialLoads taperPairAxialLoads(const TaperPair& pair, double net, double radial1, double radial2,
                                      double preloadInput) {
    const double sigma = std::tanh(net);
    const double balance = std::tanh(pair.switchScale1 * radial1 - pair.switchScale2 * radial2);
    const double netMagnitude = std::fabs(net);
    const double induced1 = pair.induced1 * radial1;
    const double induced2 = pair.induced2 * radial2;
    const Preload preload{pair.preloadSlope * preloadInput, pair.preload};
    const Prevails first = taperPrevails(1 + balance, netMagnitude, induced1, induced2);
    const Prevails second = taperPrevails(1 - balance, netMagnitude, induced2, induced1);
    const CaseSum lessNetSum = CaseSum::inputPartFirst;
    const Cases cases1 = cases(preload, induced1, induced2, netMagnitude, lessNetSum, pair.plusNetSum);
    const Cases cases2 = cases(preload, induced2, induced1, netMagnitude, lessNetSum, pair.plusNetSum);
    // The net force bears on the second bearing where it is positive.
    const double towardSecond = 1 + sigma;
    const double towardFirst = 1 - sigma;
    return {kHalfOfDoubledWeight * axialLoad(cases1, towardSecond, second, towardFirst, first),
            kHalfOfDoubledWeight * axialLoad(cases2, towardFirst, first, towardSecond, second)};
}

}  // namespace plant::preloaded_pair
