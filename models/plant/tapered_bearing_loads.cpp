#include "tapered_bearing_loads.h"

#include <cmath>

namespace plant::outputs {
namespace {

// One bearing of the pair: its share of each radial force, that share squared (a constant of its own),
// and its arms on the two axial forces.
struct Bearing {
    double share;
    double shareSquared;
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
constexpr double kPreloadPerInput = pair::kPreloadPerInput;

// Resultant of the bearing's shares of both mesh forces.
double radialLoad(const MeshForces& f, const Bearing& b) {
    const double p9 = b.arm9 * f.fa9 + b.share * f.fr9;
    const double p10 = b.arm10 * f.fa10 + b.share * f.fr10;
    const double m9 = std::sqrt(p9 * p9 + b.shareSquared * f.ft9 * f.ft9);
    const double m10 = std::sqrt(p10 * p10 + b.shareSquared * f.ft10 * f.ft10);
    const double phi = shareDirection(p10, m10) - shareDirection(p9, m9) + kMeshPlaneAngle;
    return std::sqrt(p9 * p9 + p10 * p10 + 2 * m9 * m10 * std::cos(phi) +
                     b.shareSquared * (f.ft9 * f.ft9 + f.ft10 * f.ft10));
}

}  // namespace

TaperPairLoads taperPairLoads(const MeshForces& f, double preloadInput) {
    const double fr6 = radialLoad(f, kTaper6);
    const double fr5 = radialLoad(f, kTaper5);

    const double net = f.fa9 + f.fa10;
    const double a = magnitude(net);
    const double sigma = std::tanh(net);
    const double d = fr6 - fr5;
    const double tau = std::tanh(kInducedSwitchScale * d);
    const double hMinus = std::tanh(-a + kInducedAxialFactor * d);
    const double hPlus = std::tanh(a + kInducedAxialFactor * d);
    const double w1 = 0.25 * (tau + 1) * (hMinus + 1);
    const double w2 = 0.25 * (1 - tau) * (1 - hPlus);

    const double induced6 = kInducedAxialFactor * fr6;
    const double induced5 = kInducedAxialFactor * fr5;
    // X + preload, formed with the input's part first.
    const auto preloaded = [preloadInput](double load) { return load - kPreloadPerInput * preloadInput + kPreload; };

    const double fa6 = 0.5 * (1 - sigma) * ((1 - w1) * preloaded(a + induced5) + w1 * preloaded(induced6)) +
                       0.5 * (1 + sigma) * ((1 - w2) * preloaded(induced6) + w2 * preloaded(-a + induced5));
    const double fa5 = 0.5 * (1 - sigma) * ((1 - w1) * preloaded(induced5) + w1 * preloaded(-a + induced6)) +
                       0.5 * (1 + sigma) * ((1 - w2) * preloaded(a + induced6) + w2 * preloaded(induced5));
    return {fr6, fa6, fr5, fa5};
}

void taperBearingLoadStep(Reals r, OutputScratch& work) {
    const MeshForces forces{r[var::gear_wLoss9::tangentialForce], r[var::gear_wLoss9::radialForce],
                            r[var::gear_wLoss9::axialForce],      r[var::gear_wLoss10::tangentialForce],
                            r[var::gear_wLoss10::radialForce],    r[var::gear_wLoss10::axialForce]};
    const TaperPairLoads loads = taperPairLoads(forces, r[var::preloadInput]);
    work.taper6RadialMagnitude = magnitude(loads.fr6);
    work.taper6AxialMagnitude = magnitude(loads.fa6);
    work.taper6LoadTerm =
        lookup2D(r, table_id::kTaper6LoadMap, work.taper6RadialMagnitude, work.taper6AxialMagnitude);
    work.taper5RadialMagnitude = magnitude(loads.fr5);
    work.taper5AxialMagnitude = magnitude(loads.fa5);
}

}  // namespace plant::outputs
