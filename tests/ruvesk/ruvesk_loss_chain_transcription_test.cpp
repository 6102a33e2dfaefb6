// Positions 40 to 69 written out a second time, statement by statement in the order the equations give
// them, and compared bit for bit with the blocks and steps over every real and derivative they may write.
#include <gtest/gtest.h>

#include <cmath>

#include "loss_chain_blocks.h"
#include "plant_vector.h"
#include "vector_interpolation.h"

using namespace ruvesk_test;

namespace {

// Recomputes the loss chain by hand and checks the production blocks against it. operatingPoints
// builds the input vectors; for each one the test makes two equal copies, lets
// plant::evaluatePositions40To69 work on one and Written::run on the other, then compares bits.
// Written works on raw pointers to the reals R and derivatives D and on its own scratch S, which
// must hold the values from entryScratch before run starts. In run the statement order matters,
// because S[0] is reused for several quantities and later lines read reals that earlier ones have
// just stored.
struct Written {
    double* R;  // reals, indexed by value reference
    double* D;  // derivatives
    // Needs at least as many slots as plant::EquationScratch, because the test copies the whole
    // entry scratch into it.
    double S[30];

    double id(int k) const { return R[k]; }
    double L1(int tableIdVar, double u) const { return tableLookup1D(tableIdFromReal(R[tableIdVar]), 2, u, 0); }
    double L2(int tableIdVar, double u1, double u2) const {
        return tableLookup2D(tableIdFromReal(R[tableIdVar]), u1, u2, 0, 0);
    }
    // Differs from std::fabs in the sign bit: −0.0 passes the v >= 0 test and stays −0.0, while
    // std::fabs gives +0.0. The comparison is by bits, so the two must not be swapped for each
    // other in run.
    static double ab(double v) { return v >= 0 ? v : -v; }
    // Tests the upper bound first. Both comparisons are false for NaN, so NaN passes through
    // unclamped.
    static double lim(double v, double a, double b) {
        if (v > b) return b;
        if (a > v) return a;
        return v;
    }
    // Reduces the six slice values from R[first] to R[first + 5] to one. R[839] picks the first
    // slice and wins if R[838] is set too; R[838] picks the last; with neither, the slices are
    // interpolated at R[564]. The outer two nodes are fixed, and the inner four come from R[840]
    // to R[843] unless constantNodes is set.
    double reduce(int first, bool constantNodes) {
        if (R[839] == 1.0) return R[first];
        if (R[838] == 1.0) return R[first + 5];
        double nodes[6] = {6.7e-6, 8.2e-6, 1.12e-5, 1.69e-5, 3.12e-5, 6.59e-5};
        if (!constantNodes) {
            nodes[1] = R[840];
            nodes[2] = R[841];
            nodes[3] = R[842];
            nodes[4] = R[843];
        }
        return ModelicaMathVectorsInterpolate(nodes, R + first, R[564], 1);
    }
    void slices(int firstId, int firstOut, double u1, double u2) {
        // Six consecutive table-id variables fill six consecutive reals at the same two inputs,
        // which is the layout reduce expects.
        for (int j = 0; j < 6; ++j) R[firstOut + j] = L2(firstId + j, u1, u2);
    }

    void run() {
        // Converts rad/s to rpm, 60 / (2π).
        const double n = 9.54929658551372;
        // 17: block 35, synchronizer 1 drag.
        D[0] = S[2] * (R[534] - R[1]);
        // S[0] still holds R[569] from the entry scratch here. Later blocks reload R[569] because
        // S[0] has been overwritten by then.
        S[0] = 2.3846153846153846 * S[0];
        R[222] = n * std::fabs(S[0]);
        R[232] = S[0] - 0.3442622950819672 * R[42];
        D[1] = S[2] * (R[535] - R[2]);
        D[38] = R[40];
        D[40] = R[42];
        S[0] = n * R[232];
        slices(722, 223, R[222], S[0]);
        // The lagged state R[14] adds to the reduced map value with weight 5. The blocks below
        // repeat this with their own state.
        R[229] = reduce(223, true) + 5 * R[14];
        // 18: block 36.
        R[230] = L1(663, R[232]);
        R[231] = R[229] * R[230];
        S[0] = 2.3846153846153846 * R[569];
        R[256] = n * std::fabs(S[0]);
        // Must come before S[0] is set to 100, since it still needs the scaled speed.
        R[266] = S[0] - 0.8604651162790697 * R[40];
        S[0] = 100;
        D[12] = S[0] * (R[231] - R[13]);
        D[13] = S[0] * (R[559] - R[14]);
        S[0] = n * R[266];
        slices(728, 257, R[256], S[0]);
        R[263] = reduce(257, true) + 5 * R[17];
        // 19: block 37.
        R[264] = L1(669, R[266]);
        R[265] = R[263] * R[264];
        S[0] = 2.3846153846153846 * R[569];
        R[290] = n * std::fabs(S[0]);
        R[300] = S[0] - 1.0681818181818181 * R[42];
        S[0] = 100;
        D[15] = S[0] * (R[265] - R[16]);
        D[16] = S[0] * (R[562] - R[17]);
        S[0] = n * R[300];
        slices(734, 291, R[290], S[0]);
        R[297] = reduce(291, true) + 5 * R[20];
        // 20: block 38.
        R[298] = L1(675, R[300]);
        R[299] = R[297] * R[298];
        S[0] = 2.3846153846153846 * R[569];
        R[323] = n * std::fabs(S[0]);
        // The one relative speed in this chain formed with a plus sign; the other seven subtract
        // the shaft term.
        R[333] = S[0] + 0.32275132275132273 * R[40];
        S[0] = 100;
        D[18] = S[0] * (R[299] - R[19]);
        D[19] = S[0] * (R[563] - R[20]);
        S[0] = n * R[333];
        slices(740, 324, R[323], S[0]);
        R[330] = reduce(324, true) + 5 * R[23];
        // 21: block 39.
        R[331] = L1(681, R[333]);
        R[332] = R[330] * R[331];
        S[0] = R[569];
        // The gear ratio 62/15 and the rpm factor are folded into one constant. Multiplying by
        // them one after the other could round differently and break the bit comparison.
        R[494] = ab(39.470425886790046 * S[0]);
        // 22: block 40.
        D[21] = 100 * (R[332] - R[22]);
        D[22] = 100 * (R[556] - R[23]);
        R[495] = lim(R[494], 1e-6, 10000);
        R[487] = ab(R[486]);
        // 23: block 41.
        R[496] = -39.470425886790046 * S[0] / R[495];
        // The map is read at the unclamped R[494]; the clamped R[495] serves only as the divisor.
        slices(746, 488, R[487], R[494]);
        R[55] = reduce(488, false);
        R[497] = lim(R[55], 0, 1000);
        R[498] = R[496] * R[497];
        // 24, 25.
        S[0] = R[570];
        R[510] = ab(n * S[0]);
        S[1] = 100;
        D[35] = S[1] * (R[498] - R[36]);
        R[511] = lim(R[510], 1e-6, 10000);
        R[502] = -(R[568] + R[37]);
        R[512] = -n * S[0] / R[511];
        R[503] = ab(R[502]);
        // 26: block 42.
        slices(752, 504, R[503], R[510]);
        R[56] = reduce(504, false);
        R[513] = lim(R[56], 0, 1000);
        R[514] = R[512] * R[513];
        // 27, 28.
        S[0] = R[569];
        R[523] = ab(22.77139955007118 * S[0]);
        S[1] = 100;
        D[36] = S[1] * (R[514] - R[37]);
        R[524] = lim(R[523], 1e-6, 10000);
        R[516] = ab(R[515]);
        // 29: block 43.
        R[525] = -22.77139955007118 * S[0] / R[524];
        slices(758, 517, R[516], R[523]);
        R[57] = reduce(517, false);
        R[526] = lim(R[57], 0, 1000);
        // 30: block 44.
        R[527] = R[525] * R[526];
        S[0] = 4.133333333333334 * R[569];
        R[361] = n * std::fabs(S[0]);
        R[371] = S[0] - 0.25925925925925924 * R[42];
        D[37] = 100 * (R[527] - R[38]);
        S[0] = n * R[371];
        slices(764, 362, R[361], S[0]);
        R[368] = reduce(362, true) + 5 * R[26];
        // 31: block 46.
        R[369] = L1(697, R[371]);
        R[370] = R[368] * R[369];
        S[0] = 4.133333333333334 * R[569];
        R[399] = n * std::fabs(S[0]);
        R[409] = S[0] - 0.4117647058823529 * R[40];
        S[0] = 100;
        D[24] = S[0] * (R[370] - R[25]);
        D[25] = S[0] * (R[557] - R[26]);
        S[0] = n * R[409];
        slices(770, 400, R[399], S[0]);
        R[406] = reduce(400, true) + 5 * R[29];
        // 32: block 47.
        R[407] = L1(705, R[409]);
        R[408] = R[406] * R[407];
        S[0] = 4.133333333333334 * R[569];
        R[437] = n * std::fabs(S[0]);
        R[447] = S[0] - 0.8409090909090909 * R[40];
        S[0] = 100;
        D[27] = S[0] * (R[408] - R[28]);
        D[28] = S[0] * (R[558] - R[29]);
        S[0] = n * R[447];
        slices(776, 438, R[437], S[0]);
        R[444] = reduce(438, true) + 5 * R[32];
        // 33: block 48.
        R[445] = L1(713, R[447]);
        R[446] = R[444] * R[445];
        S[0] = 4.133333333333334 * R[569];
        R[475] = n * std::fabs(S[0]);
        R[485] = S[0] - 1.146341463414634 * R[42];
        S[0] = 100;
        D[30] = S[0] * (R[446] - R[31]);
        D[31] = S[0] * (R[560] - R[32]);
        S[0] = n * R[485];
        slices(782, 476, R[475], S[0]);
        R[482] = reduce(476, true) + 5 * R[35];
        // 34: block 49.
        R[483] = L1(721, R[485]);
        R[484] = R[482] * R[483];
        // S[29] is the rpm magnitude of R[42] and S[28] that of R[40]. Each mesh block stores the
        // magnitude the next one clamps, and that next block must divide the same shaft's speed by
        // it.
        R[216] = S[29];
        S[0] = 100;
        D[33] = S[0] * (R[484] - R[34]);
        D[34] = S[0] * (R[561] - R[35]);
        // 35: the eight gear subsystems' mesh losses.
        R[217] = lim(R[216], 1e-6, 10000);
        R[209] = ab(R[208]);
        R[218] = -n * R[42] / R[217];
        slices(788, 210, R[209], R[216]);
        R[47] = reduce(210, false);
        R[219] = lim(R[47], 0, 1000);
        R[220] = R[218] * R[219];
        R[250] = S[28];
        D[11] = 100 * (R[220] - R[12]);

        R[251] = lim(R[250], 1e-6, 10000);
        R[243] = ab(R[242]);
        R[252] = -n * R[40] / R[251];
        slices(794, 244, R[243], R[250]);
        R[48] = reduce(244, false);
        R[253] = lim(R[48], 0, 1000);
        R[254] = R[252] * R[253];
        R[284] = S[29];
        D[14] = 100 * (R[254] - R[15]);

        R[285] = lim(R[284], 1e-6, 10000);
        R[277] = ab(R[276]);
        R[286] = -n * R[42] / R[285];
        slices(800, 278, R[277], R[284]);
        R[49] = reduce(278, false);
        R[287] = lim(R[49], 0, 1000);
        R[288] = R[286] * R[287];
        R[318] = S[28];
        D[17] = 100 * (R[288] - R[18]);

        R[319] = lim(R[318], 1e-6, 10000);
        R[311] = ab(R[310]);
        R[320] = -n * R[40] / R[319];
        slices(806, 312, R[311], R[318]);
        R[50] = reduce(312, false);
        R[321] = lim(R[50], 0, 1000);
        R[322] = R[320] * R[321];
        R[351] = S[29];
        D[20] = 100 * (R[322] - R[21]);

        R[352] = lim(R[351], 1e-6, 10000);
        R[344] = ab(R[343]);
        R[353] = -n * R[42] / R[352];
        slices(812, 345, R[344], R[351]);
        R[51] = reduce(345, false);
        R[354] = lim(R[51], 0, 1000);
        R[355] = R[353] * R[354];
        R[389] = S[28];
        D[23] = 100 * (R[355] - R[24]);

        R[390] = lim(R[389], 1e-6, 10000);
        R[382] = ab(R[381]);
        R[391] = -n * R[40] / R[390];
        slices(818, 383, R[382], R[389]);
        R[52] = reduce(383, false);
        R[392] = lim(R[52], 0, 1000);
        R[393] = R[391] * R[392];
        // Here the alternation between the shafts stops: two blocks in a row use R[40] with S[28].
        R[427] = S[28];
        D[26] = 100 * (R[393] - R[27]);

        R[428] = lim(R[427], 1e-6, 10000);
        R[420] = ab(R[419]);
        R[429] = -n * R[40] / R[428];
        slices(824, 421, R[420], R[427]);
        R[53] = reduce(421, false);
        R[430] = lim(R[53], 0, 1000);
        R[431] = R[429] * R[430];
        R[465] = S[29];
        D[29] = 100 * (R[431] - R[30]);

        R[466] = lim(R[465], 1e-6, 10000);
        R[458] = ab(R[457]);
        R[467] = -n * R[42] / R[466];
        slices(830, 459, R[458], R[465]);
        R[54] = reduce(459, false);
        R[468] = lim(R[54], 0, 1000);
        R[469] = R[467] * R[468];
        D[32] = 100 * (R[469] - R[33]);
    }
};

// The scratch as position 39 leaves it.
plant::EquationScratch entryScratch(PlantVector& p) {
    plant::EquationScratch s;
    // A block that reads a slot not set below computes with the sentinel, which shows up as a
    // difference from run, since run reads no such slot before writing it.
    s.fill(kSentinel);
    s[0] = p[569];
    s[2] = 100.0;
    s[28] = std::fabs(9.54929658551372 * p[40]);
    s[29] = std::fabs(9.54929658551372 * p[42]);
    return s;
}

// Operating points: the speeds and the values positions 1 to 39 leave, varied over signs, the clamp ranges
// and the three ways of reducing a map.
std::vector<PlantVector> operatingPoints() {
    std::vector<PlantVector> points;
    int variant = 0;
    for (PlantVector base : {atRest(), driven()}) {
        for (double scale : {1.0, -0.7, 1e-9, 90.0}) {
            // 0 leaves both flags clear and so interpolates, 1 sets R[838] for the last slice and
            // 2 sets R[839] for the first.
            for (int relations = 0; relations < 3; ++relations) {
                PlantVector p = base;
                p[569] *= scale;
                p[570] *= -scale;
                p[40] *= scale;
                p[42] = scale * (variant % 2 == 0 ? 61.5 : -3.25);
                p[38] = 1.5;
                p[838] = relations == 1 ? 1.0 : 0.0;
                p[839] = relations == 2 ? 1.0 : 0.0;
                // variant % 3 equals relations, as the innermost loop has three rounds. So 1.3e-5,
                // between two nodes, goes with interpolation, 7e-5 above the top node with the
                // last slice, and 2e-6 below the bottom node with the first.
                p[564] = variant % 3 == 0 ? 1.3e-5 : variant % 3 == 1 ? 7e-5 : 2e-6;
                for (int k = 1; k <= 44; ++k) p[k] = 0.37 * ((k * 7 + variant) % 11) - 1.5;
                // Gives values from −120 to 160 in steps of 35, so both signs occur and none is
                // zero.
                for (int k : {208, 242, 276, 310, 343, 381, 419, 457, 486, 515})
                    p[k] = 35.0 * ((k + variant) % 9) - 120.0;
                p[534] = 12.5 * variant;
                p[535] = 480.0;
                p[556] = 1.0;
                p[557] = 0.5 * (variant % 3);
                p[568] = 7.5 - variant;
                points.push_back(p);
                ++variant;
            }
        }
    }
    return points;
}

}  // namespace

TEST(RuveskLossChainTranscription, EveryRealAndDerivativeAsWrittenBitForBit) {
    for (PlantVector& p : operatingPoints()) {
        PlantVector blocks = p;
        PlantVector written = p;
        plant::EquationScratch s = entryScratch(blocks);
        plant::evaluatePositions40To69(blocks.x(), blocks.der(), s);
        Written w{written.reals.data(), written.der(), {}};
        // Taken from the untouched copy, so it equals the scratch the blocks started with.
        const plant::EquationScratch entry = entryScratch(written);
        std::copy(entry.begin(), entry.end(), w.S);
        w.run();
        for (int k = 0; k < plant::kRealCount; ++k)
            ASSERT_EQ(bitsOf(blocks[k]), bitsOf(written[k])) << "reals[" << k << "] at 569 = " << p[569];
        // These are the slots that entryScratch sets or run writes.
        for (int k : {0, 1, 2, 28, 29}) EXPECT_EQ(bitsOf(s[k]), bitsOf(w.S[k])) << "scratch[" << k << "]";
    }
}
