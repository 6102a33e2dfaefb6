// Loads of the tapered roller bearing pair bRG_Taper6/bRG_Taper5 on the shaft of gear_wLoss9 and
// gear_wLoss10: resultant radial loads from both meshes, axial loads by the rule of a preloaded pair
// (preloaded_pair.h).
#pragma once

#include "output_blocks.h"

namespace plant::outputs {

// Mesh forces of the two gears: tangential, radial and axial.
struct MeshForces {
    double ft9, fr9, fa9;
    double ft10, fr10, fa10;
};

// Radial (fr) and axial (fa) load of each bearing; an axial load may come out negative.
struct TaperPairLoads {
    double fr6, fa6;
    double fr5, fa5;
};

// preloadInput enters the pair's preload linearly.
TaperPairLoads taperPairLoads(const MeshForces& forces, double preloadInput);

// The load step of the outputs: bRG_Taper6's load-map value at its load magnitudes, and the radial and
// axial load magnitudes of bRG_Taper5, into the work record. Writes no real.
void taperBearingLoadStep(Reals r, OutputScratch& work);

// bRG_Taper5's load-map value at the load magnitudes the step left.
void taper5LoadTerm(Reals x, OutputScratch& work);

}  // namespace plant::outputs
