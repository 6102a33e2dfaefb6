// The plant's output hook: the six output blocks, the taper pair's loads and the two loss powers, a sum of
// |loss torque × speed| over every bearing, mesh, seal, stirring element and clutch-side component.
// It checks and reports nothing: a table id that selects no table makes the outputs built on its lookup NaN,
// and they stay so; the next event iteration then refuses the undefined values on entry.
#include "model_hooks.h"
#include "output_blocks.h"
#include "tapered_bearing_loads.h"

namespace plant::outputs {
namespace {

// First loss power (536): every component whose speed is a shaft state, an input or a needle-bearing speed.
// The work slots hold the table terms of the blocks; slots 8, 10 and 19 to 29 are this sum's scratch.
void firstLossPower(Reals r, OutputScratch& w) {
    w[8] = magnitude(r[24] * r[42]);
    w[19] = magnitude(r[21] * r[40]);
    w[20] = magnitude(r[18] * r[42]);
    w[21] = magnitude(r[15] * r[40]);
    w[22] = magnitude(r[12] * r[42]);
    w[23] = magnitude(r[34] * r[485]);
    w[24] = magnitude(r[31] * r[447]);
    w[25] = magnitude(r[28] * r[409]);
    w[26] = magnitude((kLowerShaftRatio * r[36]) * w[1]);
    w[27] = magnitude(r[37] * w[7]);
    // The shaft-1 terms: taper bearings 5 and 6 (speed and load maps), stirringDF, oil seals 2 and 3.
    w[28] = w[3] + w[4] + w[5] + w[6] + w[2] + w[14] + w[15];
    w[29] = r[122] + r[127];
    w[28] = r[206] * magnitude(r[199]) + r[240] * magnitude(r[233]) + r[274] * magnitude(r[267]) +
            r[308] * magnitude(r[301]) + r[341] * magnitude(r[334]) + r[379] * magnitude(r[372]) +
            r[417] * magnitude(r[410]) + r[455] * magnitude(r[448]) + w[28] * magnitude(w[1]) +
            (w[9] + w[11] + w[12] + w[13]) * w[10] + w[29] * magnitude(kLowerShaftRatio * w[1]) +
            (r[112] + r[117]) * magnitude(kUpperShaftRatio * w[1]);
    w[8] = r[88] * magnitude(r[42]) + r[358] * magnitude(k7Over27 * r[42]) + r[396] * magnitude(k7Over17 * r[40]) +
           r[434] * magnitude(k37Over44 * r[40]) + r[472] * magnitude(k47Over41 * r[42]) +
           w[10] * (w[17] + w[16] + w[18] + w[0]) + (r[80] + r[92] + r[96]) * magnitude(r[40]) +
           (r[100] + r[105]) * magnitude(r[40] - r[42]) + magnitude(r[27] * r[40]) + w[8] + w[19] + w[20] + w[21] +
           w[22] + w[23] + w[24] + w[25] + w[28];
    r[536] = w[8] + magnitude(r[25] * r[371]) + magnitude(r[22] * r[333]) + magnitude(r[19] * r[300]) +
             magnitude(r[16] * r[266]) + magnitude(r[13] * r[232]) + magnitude(r[33] * r[42]) +
             magnitude(r[30] * r[40]) + magnitude((kUpperShaftRatio * r[38]) * w[1]) + w[26] + w[27];
}

// Second loss power (537): the clutch-side components, over the speed differences of the shaft states to
// the engine-side speed and to each other.
void secondLossPower(Reals r, OutputScratch& w) {
    w[8] = magnitude(r[40] - w[7]);
    w[10] = magnitude(r[40] - r[42]);
    r[537] = r[45] * w[8] + r[135] * w[10] + (r[46] + r[130]) * magnitude(r[42] - w[7]) +
             magnitude(r[185] * magnitude(r[42] - w[7])) + magnitude(r[183] * magnitude(r[40] - w[7]));
}

}  // namespace
}  // namespace plant::outputs

void computeOutputs(double t, double* x, double* der) {
    using namespace plant;
    using namespace plant::outputs;
    const Reals r{x};
    OutputScratch work;
    outputBlock1(t, x, der, work);
    work[2] = magnitude(kRpmPerRadPerSecond * work[1]);
    outputBlock2(x, work);
    work[8] = magnitude(kRpmPerRadPerSecond * work[7]);
    work[9] = lookup2D(r, table_id::kStirringIP1Loss, work[8], work[0]);
    work[10] = magnitude(work[7]);
    outputBlock3(x, work);
    taperBearingLoadStep(r, work);
    outputBlock4(x, work);
    firstLossPower(r, work);
    secondLossPower(r, work);
    outputBlock5(x, work);
    outputBlock6(x, work);
}
