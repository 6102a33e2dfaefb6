/*
 * Turns the mesh forces of two gears into the radial and axial loads of two bearings and looks up
 * a load term for each. The radial loads come first, because the axial rule compares the forces
 * they induce. Smooth tanh switches then blend the cases, so the loads have no jumps where the net
 * force or the load difference changes sign. taperBearingLoadStep leaves its results in the work
 * record, and taper5LoadTerm reads them from there, so it must run second.
 */
#include "tapered_bearing_loads.h"

#include <cmath>

#include "preloaded_pair.h"

namespace plant::outputs {
namespace {

// One bearing of the pair: its share of each radial force, that share squared (a constant of its own),
// and its arms on the two axial forces.
struct Bearing {
    double share;
    double shareSquared;
    // Signed, so that one formula serves both bearings: an axial force that adds to the in-plane
    // part of one takes away from that of the other.
    double arm9;
    double arm10;
};

namespace pair = geometry::output_taper_pair;
constexpr Bearing kTaper6{geometry::bRG_Taper6::kMeshes.radial, geometry::bRG_Taper6::kMeshes.radialSquared,
                          -pair::kArm9, -pair::kArm10};
constexpr Bearing kTaper5{geometry::bRG_Taper5::kMeshes.radial, geometry::bRG_Taper5::kMeshes.radialSquared,
                          pair::kArm9, pair::kArm10};

constexpr double kMeshPlaneAngle = pair::kMeshPlaneAngle;
constexpr double kInducedAxialFactor = pair::kInducedAxialFactor;
constexpr double kInducedSwitchScale = pair::kInducedSwitchScale;
constexpr double kPreload = pair::kPreload;
constexpr double kPreloadSlope = pair::kPreloadSlope;

// Resultant of the bearing's shares of both mesh forces.
double radialLoad(const MeshForces& f, const Bearing& b) {
    const double p9 = b.arm9 * f.fa9 + b.share * f.fr9;
    const double p10 = b.arm10 * f.fa10 + b.share * f.fr10;
    const double m9 = std::sqrt(p9 * p9 + b.shareSquared * f.ft9 * f.ft9);
    const double m10 = std::sqrt(p10 * p10 + b.shareSquared * f.ft10 * f.ft10);
    // Angle between the two shares: the difference of their own directions, turned by the angle
    // between the mesh planes.
    const double phi = shareDirection(p10, m10) - shareDirection(p9, m9) + kMeshPlaneAngle;
    // Law of cosines with m9² and m10² written out. Shares of 300 and 400 give 700 at phi = 0 and
    // 500 at a right angle.
    return std::sqrt(p9 * p9 + p10 * p10 + 2 * m9 * m10 * std::cos(phi) +
                     b.shareSquared * (f.ft9 * f.ft9 + f.ft10 * f.ft10));
}

}  // namespace

TaperPairLoads taperPairLoads(const MeshForces& f, double preloadInput) {
    const double fr6 = radialLoad(f, kTaper6);
    const double fr5 = radialLoad(f, kTaper5);

    const double net = f.fa9 + f.fa10;
    const double a = magnitude(net);
    // Smooth sign of the net force: 0 at no force, close to 1 or −1 a few units away.
    const double sigma = std::tanh(net);
    const double d = fr6 - fr5;
    const double tau = std::tanh(kInducedSwitchScale * d);
    // kInducedAxialFactor * d is induced6 less induced5. With a = 100 and a difference of 150,
    // hMinus is tanh(50), about 1; with 60 it is tanh(−40), about −1, and w1 vanishes.
    const double hMinus = std::tanh(-a + kInducedAxialFactor * d);
    const double hPlus = std::tanh(a + kInducedAxialFactor * d);
    // Each bracket lies between 0 and 2, so the quarter keeps the weight between 0 and 1.
    const double w1 = preloaded_pair::kQuarterOfTwoDoubledWeights * (tau + 1) * (hMinus + 1);
    const double w2 = preloaded_pair::kQuarterOfTwoDoubledWeights * (1 - tau) * (1 - hPlus);

    const preloaded_pair::Prevails taper6Prevails{1 - w1, w1};
    const preloaded_pair::Prevails taper5Prevails{1 - w2, w2};

    const double induced6 = kInducedAxialFactor * fr6;
    const double induced5 = kInducedAxialFactor * fr5;
    using preloaded_pair::CaseSum;
    const preloaded_pair::Preload preload{kPreloadSlope * preloadInput, kPreload};
    const preloaded_pair::Cases cases6 =
        preloaded_pair::cases(preload, induced6, induced5, a, CaseSum::netThenInduced, CaseSum::netThenInduced);
    // The induced forces change places, as each bearing's own comes first.
    const preloaded_pair::Cases cases5 =
        preloaded_pair::cases(preload, induced5, induced6, a, CaseSum::netThenInduced, CaseSum::netThenInduced);
    // The net force bears on bRG_Taper5 where it is positive; the weights are halved before they weigh.
    const double towardTaper5 = preloaded_pair::kHalfOfDoubledWeight * (1 + sigma);
    // Complement of towardTaper5; at zero net force both directions weigh the same.
    const double towardTaper6 = preloaded_pair::kHalfOfDoubledWeight * (1 - sigma);
    const double fa6 = preloaded_pair::axialLoad(cases6, towardTaper5, taper5Prevails, towardTaper6, taper6Prevails);
    const double fa5 = preloaded_pair::axialLoad(cases5, towardTaper6, taper6Prevails, towardTaper5, taper5Prevails);
    // The order must follow the fields of TaperPairLoads; all are doubles, so a swap would still
    // compile.
    return {fr6, fa6, fr5, fa5};
}

void taperBearingLoadStep(Reals r, OutputScratch& work) {
    const MeshForces forces{r[var::gear_wLoss9::tangentialForce], r[var::gear_wLoss9::radialForce],
                            r[var::gear_wLoss9::axialForce],      r[var::gear_wLoss10::tangentialForce],
                            r[var::gear_wLoss10::radialForce],    r[var::gear_wLoss10::axialForce]};
    const TaperPairLoads loads = taperPairLoads(forces, r[var::preloadInput]);
    // The map is entered with magnitudes because an axial load can be negative.
    work.taper6RadialMagnitude = magnitude(loads.fr6);
    work.taper6AxialMagnitude = magnitude(loads.fa6);
    work.taper6LoadTerm =
        lookup2D(r, table_id::kTaper6LoadMap, work.taper6RadialMagnitude, work.taper6AxialMagnitude);
    work.taper5RadialMagnitude = magnitude(loads.fr5);
    work.taper5AxialMagnitude = magnitude(loads.fa5);
}

void taper5LoadTerm(Reals r, OutputScratch& work) {
    // Reads only what taperBearingLoadStep stored; called earlier, it would use old magnitudes.
    work.taper5LoadTerm = lookup2D(r, table_id::kTaper5LoadMap, work.taper5RadialMagnitude, work.taper5AxialMagnitude);
}

}  // namespace plant::outputs
