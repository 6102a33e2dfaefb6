// The seal rings sealRing1 and sealRing2 on the engine side: their input, lagged into a state by the
// equations, is in thousandths the first axis of their loss maps, which the outputs read at the engine-side
// speed in rpm.
#include "equation_blocks.h"
#include "output_blocks.h"

namespace plant {

void sealRingInputLag(Reals r, ModelVector der) {
    der[var::sealRingInputLag] = kSealRingInputLagRate * (r[var::sealRingInput] - r[var::sealRingInputLag]);
}

namespace outputs {

namespace {

// The lagged input in thousandths.
constexpr double kSealRingAxisScale = 0.001;

}  // namespace

void sealRingLosses(Reals r, OutputScratch& work) {
    using namespace table_id;
    work.sealRingAxis = kSealRingAxisScale * r[var::sealRingInputLag];
    work.sealRing1Loss = lookup2D(r, kSealRing1Loss, work.sealRingAxis, work.engineSideRpm);
    work.sealRing2Loss = lookup2D(r, kSealRing2Loss, work.sealRingAxis, work.engineSideRpm);
}

}  // namespace outputs

}  // namespace plant
