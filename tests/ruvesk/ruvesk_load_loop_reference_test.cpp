// The load loops form T, the lookups and the slopes once per iteration. Here the iteration is written a
// second time from the loop's equations, every entry of the matrix and every residual forming T
// and its lookups afresh, and the two are compared bit for bit on the plant's catalogue.
#include <gtest/gtest.h>

#include <cmath>

#include "dense_solver.h"
#include "plant_names.h"
#include "plant_vector.h"

using namespace ruvesk_test;
using plant::MeshLoop;
using plant::Reals;

namespace {

// Carries the iteration count and the errors from one call to the next, as NewtonProgress does for
// the kernel: e1 is the previous error and e2 the one before it. The starting err of 2e-9 lies
// above the 1e-9 at which the test stops, so the first iteration runs.
struct AsWritten {
    int i = 0;
    double err = 2e-9, e1 = 3e-9, e2 = 4e-9;
};

// False on a failed solve or a step that is not finite.
bool iterationAsWritten(const MeshLoop& b, Reals x, AsWritten& it) {
    auto id = [&](RealReference v) { return tableIdFromReal(x[v]); };
    // Reads x anew on each call. Since x changes only at the end of the iteration, every call
    // within one iteration returns the same bits, which is what allows the kernel to form T once.
    auto T = [&] {
        const double ut = x[b.tangential], ur = x[b.radial];
        const double Lload = tableLookup2D(id(b.loadMapId), ut, ur, 0, 0);
        const double L0 = tableLookup2D(id(b.dragMapId), x[plant::kViscosity], x[b.speedRpm], 0, 0);
        const double q = b.stirring != kNoReal ? x[b.stirring] : 0.0;
        return b.ratio * (x[b.synchronizerState] + (Lload + L0) * x[b.direction] - q) - x[b.lossState];
    };
    auto Kt = [&] { return tableLookup1D(id(b.tangentialForceId), 2, T(), 0); };
    auto Kr = [&] { return tableLookup1D(id(b.radialForceId), 2, T(), 0); };
    auto KtSlope = [&] { return tableLookup1D(id(b.tangentialForceId), 2, T(), 1); };
    auto KrSlope = [&] { return tableLookup1D(id(b.radialForceId), 2, T(), 1); };
    auto dLdut = [&] { return tableLookup2D(id(b.loadMapId), x[b.tangential], x[b.radial], 1, 0); };
    auto dLdur = [&] { return tableLookup2D(id(b.loadMapId), x[b.tangential], x[b.radial], 0, 1); };
    const double r = b.ratio, f = x[b.direction], ut = x[b.tangential], ur = x[b.radial];

    // Row k belongs to residual k and starts at J[4 * k], with its two entries in the first
    // columns; the row length 4 is passed on to luFactorize.
    double J[12] = {};
    double res[2] = {0, 0};
    // The sign turns the looked-up value into its magnitude and multiplies the slope as well. With
    // Kt = -2 the residual is 2 - ut.
    const double st = Kt() >= 0 ? 1 : -1;
    const double sr = Kr() >= 0 ? 1 : -1;
    // The matrix is the negative derivative of the residuals, so the solution is the step to add.
    // By the chain rule, T changes with ut by r * dLdut * f. The order of the factors matters,
    // because another grouping could round differently and break the bitwise comparison.
    J[0] = 1 - st * r * dLdut() * f * KtSlope();
    J[1] = -st * r * dLdur() * f * KtSlope();
    res[0] = st * Kt() - ut;
    J[4] = -sr * r * dLdut() * f * KrSlope();
    J[5] = 1 - sr * r * dLdur() * f * KrSlope();
    res[1] = sr * Kr() - ur;

    // The error is the larger residual after dividing each by the greatest entry of its row, with
    // 1e-100 preventing a division by zero. It has to be formed here, since the solve below
    // overwrites the matrix and the residuals.
    it.err = 0;
    for (int k = 0; k < 2; ++k) {
        const double m = std::max({1e-100, std::fabs(J[4 * k]), std::fabs(J[4 * k + 1])});
        if (std::fabs(res[k]) / m > it.err) it.err = std::fabs(res[k]) / m;
    }
    std::int64_t record[4] = {};
    // On return res holds the Newton step instead of the residuals.
    luFactorize(2, J, 4, record, res);
    if (record[1] == 0) return false;
    const double stScale = std::fabs(ut) < 1e-8 ? 1e-8 : std::fabs(ut);
    const double srScale = std::fabs(ur) < 1e-8 ? 1e-8 : std::fabs(ur);
    const double v = 0.5 * (std::fabs(res[0]) / stScale + std::fabs(res[1]) / srScale);
    // v - v is NaN for an infinite as well as a NaN v, so either ends the iteration with the
    // unknowns still unchanged.
    if (std::isnan(v - v) || v - v != 0) return false;

    double lambda;
    if (it.err > 1e-3) {
        // Large errors shorten the step: from an error of 1 upwards lambda is 0.5, at 0.1 it is
        // about 0.67, and near 1e-3 it reaches about 1.
        lambda = 0.0724 * std::log(it.err) < 0 ? 0.5 - 0.0724 * std::log(it.err) : 0.5;
    } else if (it.i <= 1) {
        lambda = 1;
    } else if ((std::fabs(it.err / it.e2 - 1) < 1e-3 && std::fabs(it.err / it.e1 - 1) < 1e-3) ||
               (it.err > it.e2 && it.err > it.e1)) {
        lambda = 0.51;
        // Breaks a stall. If the error stays at 1e-4, this step uses 0.51 and leaves e2 at 5e-5;
        // next time the error matches e1 but not e2, so a full step follows.
        it.e1 = 0.5 * it.err;
    } else {
        lambda = 1;
    }
    x[b.tangential] = ut + lambda * res[0];
    x[b.radial] = ur + lambda * res[1];
    // e2 must take over e1 before e1 receives the new error.
    it.e2 = it.e1;
    it.e1 = it.err;
    it.i = it.i + 1;
    return true;
}

}  // namespace

TEST(RuveskLoadLoopReference, OnceAnIterationEqualsEveryEntryAfreshBitForBit) {
    int compared = 0;
    for (PlantVector start : {atRest(), driven()}) {
        for (double speedScale : {1.0, -0.5, 3.0}) {
            PlantVector base = start;
            base[plant::kOutputSideSpeed] *= speedScale;
            base[plant::var::inputShaft1W] *= speedScale;
            base[plant::var::inputShaft2W] *= -speedScale;
            // Spreads the lags over both signs and several sizes: at scale 1 a reference with
            // remainder 0 gets -3 and one with remainder 2 gets 5.
            for (const RealReference k : fromTo(kFirstLoadedGearLag, kLastLoadedGearLag))
                base[k] = 4.0 * speedScale * (positions::Index(k) % 5) - 3.0;
            base.evaluate();  // every bearing speed, direction factor and stirring torque in place
            for (int n = 0; n < plant::kMeshLoopCount; ++n) {
                const MeshLoop& loop = plant::kMeshLoops[n];
                // Start away from the solution so that damping and several iterations show.
                base[loop.tangential] = 0.5 * base[loop.tangential] + 7.0;
                base[loop.radial] = 2.0 * base[loop.radial] + 0.25;
                // Both sides start from equal copies and advance separately, so a difference in
                // one iteration cannot be masked by the next.
                PlantVector kernel = base;
                PlantVector written = base;
                plant::NewtonProgress progress;
                AsWritten it;
                for (int step = 0; step < 50 && it.err > 1e-9; ++step) {
                    const bool kernelOk = plant::newtonIteration(tableCatalog, loop, kernel.x(), progress);
                    const bool writtenOk = iterationAsWritten(loop, written.x(), it);
                    ASSERT_EQ(kernelOk, writtenOk) << n << " " << step;
                    // Both sides have failed at the same step here, so there is no new iterate to
                    // compare.
                    if (!kernelOk) break;
                    ASSERT_EQ(bitsOf(kernel[loop.tangential]), bitsOf(written[loop.tangential])) << n << " " << step;
                    ASSERT_EQ(bitsOf(kernel[loop.radial]), bitsOf(written[loop.radial])) << n << " " << step;
                    ASSERT_EQ(bitsOf(progress.error), bitsOf(it.err)) << n << " " << step;
                    ASSERT_EQ(progress.iteration, it.i);
                    ++compared;
                }
            }
        }
    }
    // Guards against a pass without evidence, should the loops fail or stop before enough
    // iterations were compared.
    EXPECT_GT(compared, 100);
}
