// The Newton kernel of the plant's load loops on small catalogs of its own: acceptance, damping, signs and
// failure, with expected values worked out by hand from the loop's equations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "load_loops.h"

using namespace plant;

namespace {

struct Table {
    std::int64_t rows, columns;
    std::vector<double> data;
};

// Straight segments, end lines continued.
class Catalog {
public:
    explicit Catalog(std::vector<Table> tables) : tables_(std::move(tables)) {
        for (const Table& t : tables_) {
            rows_.push_back(t.rows);
            columns_.push_back(t.columns);
            data_.push_back(t.data.data());
        }
        codes_.assign(tables_.size(), 0);
        extrapolation_.assign(tables_.size(), 2);
        catalog_ = {std::int64_t(tables_.size()), rows_.data(), columns_.data(), codes_.data(), extrapolation_.data(),
                    data_.data()};
    }
    const TableCatalog& operator*() const { return catalog_; }

private:
    std::vector<Table> tables_;
    std::vector<std::int64_t> rows_, columns_, codes_, extrapolation_;
    std::vector<const double*> data_;
    TableCatalog catalog_{};
};

Table curve(std::vector<double> x, std::vector<double> y) {
    Table t{std::int64_t(x.size()), 2, {}};
    for (size_t k = 0; k < x.size(); ++k) t.data.insert(t.data.end(), {x[k], y[k]});
    return t;
}

Table constant(double value) { return curve({-10, 10}, {value, value}); }

// Over both force magnitudes on 0..4: the first (byTangential) or the second magnitude itself.
Table loadMap(bool byTangential) {
    if (byTangential) return {3, 3, {0, 0, 4, 0, 0, 0, 4, 4, 4}};
    return {3, 3, {0, 0, 4, 0, 0, 4, 4, 0, 4}};
}

const Table kDirection = curve({-1, -0.01, 0, 0.01, 1}, {1, 1, 0, -1, -1});

// Table numbers of the test catalogs.
constexpr double kLoadTable = 1, kDragTable = 2, kTangentialTable = 3, kRadialTable = 4, kDirectionTable = 5;

// A loop on the value references of gear_Subsystem3 with a ratio of the test's choosing.
MeshLoop loopWithRatio(double ratio) {
    MeshLoop loop = kMeshLoops[kGear3];
    loop.ratio = ratio;
    return loop;
}

struct Vector {
    std::vector<double> reals = std::vector<double>(kRealCount, 0.0);
    Reals r{&RealVector{reals.data()}[kFirstState]};

    explicit Vector(const MeshLoop& loop) {
        r[loop.loadMapId] = kLoadTable;
        r[loop.dragMapId] = kDragTable;
        r[loop.tangentialForceId] = kTangentialTable;
        r[loop.radialForceId] = kRadialTable;
        r[loop.directionId] = kDirectionTable;
    }
};

}  // namespace

TEST(RuveskLoadLoop, ASolvedStartIterateStillTakesOneIterationAndIsAccepted) {
    // T = 0.5·(a·1 + 2) − 1 = 0.5·a; Kt(T) = 3 − T: a = 2 solves a = |Kt|, Kr = 5 solves b = 5; all exact.
    const Catalog catalog({loadMap(true), constant(0), curve({0, 4}, {3, -1}), constant(5), kDirection});
    const MeshLoop loop = loopWithRatio(0.5);
    Vector v(loop);
    v.r[loop.direction] = 1;
    v.r[loop.synchronizerState] = 2;
    v.r[loop.lossState] = 1;
    v.r[loop.tangential] = 2;
    v.r[loop.radial] = 5;
    const LoopOutcome outcome = solveMeshLoop(*catalog, loop, v.r);
    EXPECT_TRUE(outcome.solved);
    EXPECT_EQ(outcome.iterations, 1);
    EXPECT_EQ(outcome.error, 0.0);
    EXPECT_EQ(v.r[loop.tangential], 2.0);
    EXPECT_EQ(v.r[loop.radial], 5.0);
}

// Kt jumps between 1 + 2δ below and 1 above 1 + δ with no slope: the iterate keeps crossing the jump, so the
// scaled residual stays between δ and 2δ for all 50 iterations.
TEST(RuveskLoadLoop, AResidualThatNeverReachesTheToleranceIsJudgedAfterFiftyIterations) {
    struct Case {
        double jump;
        bool accepted;
    };
    for (const Case c : {Case{1e-8, true}, Case{4e-8, true}, Case{1e-6, false}, Case{1e-4, false}}) {
        const double low = 1, high = 1 + 2 * c.jump, edge = 1 + c.jump;
        const Catalog catalog(
            {loadMap(true), constant(0), curve({-10, edge, edge, 10}, {high, high, low, low}), constant(5), kDirection});
        const MeshLoop loop = loopWithRatio(1);
        Vector v(loop);
        v.r[loop.direction] = 1;
        v.r[loop.tangential] = 1;
        v.r[loop.radial] = 5;
        const LoopOutcome outcome = solveMeshLoop(*catalog, loop, v.r);
        EXPECT_EQ(outcome.iterations, 50) << c.jump;
        EXPECT_EQ(outcome.solved, c.accepted) << c.jump;
        EXPECT_GE(outcome.error, 0.99 * c.jump) << c.jump;
        EXPECT_LE(outcome.error, 2.01 * c.jump) << c.jump;
    }
}

TEST(RuveskLoadLoop, DampingFollowsTheErrorAndItsHistory) {
    struct Case {
        double error;
        int iteration;
        double previous, earlier;
        double lambda, tolerance, previousAfter;
    };
    const Case cases[] = {
        {5.0, 0, 3e-9, 4e-9, 0.5, 0, 3e-9},            // above 1: never more than half a step
        {1.0, 7, 3e-9, 4e-9, 0.5, 0, 3e-9},            // ln 1 = 0 is not below 0
        {0.1, 0, 3e-9, 4e-9, 0.66671, 1e-5, 3e-9},     // 0.5 + 0.0724·2.302585
        {1.0000001e-3, 0, 3e-9, 4e-9, 1.00012, 1e-5, 3e-9},  // just above 1e-3 the step is a little longer
        {1e-3, 0, 3e-9, 4e-9, 1.0, 0, 3e-9},           // 1e-3 itself: no logarithm; a whole step
        {1e-3, 1, 1e-3, 1e-3, 1.0, 0, 1e-3},           // second iteration: whole even when stalled
        {1e-5, 2, 1e-5, 1e-5, 0.51, 0, 5e-6},          // stalled: within 0.1 % of both earlier errors
        {1.0005e-5, 2, 1e-5, 1.0009e-5, 0.51, 0, 5.0025e-6},
        {2e-5, 2, 1e-5, 1.5e-5, 0.51, 0, 1e-5},        // growing past both
        {2e-5, 5, 1e-5, 3e-5, 1.0, 0, 1e-5},           // above one only
        {1e-5, 2, 1e-5, 2e-5, 1.0, 0, 1e-5},           // equal to one, far from the other
        {1e-6, 3, 1e-5, 1e-4, 1.0, 0, 1e-5},           // falling
    };
    for (const Case& c : cases) {
        double previous = c.previous;
        const double lambda = dampingFactor(c.error, c.iteration, previous, c.earlier);
        if (c.tolerance == 0) EXPECT_EQ(lambda, c.lambda) << c.error << " " << c.iteration;
        else EXPECT_NEAR(lambda, c.lambda, c.tolerance) << c.error;
        EXPECT_DOUBLE_EQ(previous, c.previousAfter) << c.error << " " << c.iteration;
    }
    double previous = 3e-9;
    EXPECT_GT(dampingFactor(1.0000001e-3, 0, previous, 4e-9), 1.0);
}

TEST(RuveskLoadLoop, AZeroTangentialForceCountsAsPositive) {
    // L = b, f = 1, r = 1, s = 0.5: T = b + 0.5 = 0.5 at b = 0, where Kt(T) = 2T − 1 is 0. With σt = +1 the
    // matrix is [[1, −2], [0, 1]], the residual (−0.1, 0.25), the step (0.4, 0.25); σt = −1 would step −0.6.
    const Catalog catalog({loadMap(false), constant(0), curve({0, 1}, {-1, 1}), constant(0.25), kDirection});
    const MeshLoop loop = loopWithRatio(1);
    Vector v(loop);
    v.r[loop.direction] = 1;
    v.r[loop.synchronizerState] = 0.5;
    v.r[loop.tangential] = 0.1;
    v.r[loop.radial] = 0;
    NewtonProgress progress;
    ASSERT_TRUE(newtonIteration(*catalog, loop, v.r, progress));
    const double lambda = 0.5 + 0.0724 * 1.3862943611198906;  // err = 0.25
    EXPECT_DOUBLE_EQ(progress.error, 0.25);
    EXPECT_NEAR(v.r[loop.tangential], 0.1 + lambda * 0.4, 1e-14);
    EXPECT_NEAR(v.r[loop.radial], lambda * 0.25, 1e-14);
    EXPECT_EQ(progress.iteration, 1);
}

TEST(RuveskLoadLoop, AtStandstillTheBearingLossDropsOutAndTheMatrixIsTheIdentity) {
    // w = 0 gives f = 0 whatever the load map: T = r·s − p, and the step is the residual itself.
    const Catalog catalog({loadMap(true), constant(0.7), curve({-10, 10}, {-30, 30}), curve({-10, 10}, {20, 20.5}),
                           kDirection});
    const MeshLoop& loop = kMeshLoops[kGear3];
    Vector v(loop);
    v.r[loop.speed] = 0;
    v.r[loop.synchronizerState] = 1.5;
    v.r[loop.lossState] = 0.25;
    v.r[loop.tangential] = 3.5;
    v.r[loop.radial] = 20.25;
    prepareMeshLoop(*catalog, loop, v.r);
    EXPECT_EQ(v.r[loop.speedRpm], 0.0);
    EXPECT_EQ(v.r[loop.direction], 0.0);
    const double T = 0.3442622950819672 * 1.5 - 0.25;
    const double kt = std::fabs(3 * T), kr = 20.25 + 0.025 * T;
    NewtonProgress progress;
    ASSERT_TRUE(newtonIteration(*catalog, loop, v.r, progress));
    // The first scaled residual is below 1e-3 only for kr; kt is far off, so the step is damped by the log.
    const double error = std::fabs(kt - 3.5);
    EXPECT_NEAR(progress.error, error, 1e-15);
    const double lambda = error > 1 ? 0.5 : 0.5 - 0.0724 * std::log(error);
    EXPECT_NEAR(v.r[loop.tangential], 3.5 + lambda * (kt - 3.5), 1e-14);
    EXPECT_NEAR(v.r[loop.radial], 20.25 + lambda * (kr - 20.25), 1e-14);
    const LoopOutcome outcome = solveMeshLoop(*catalog, loop, v.r);
    EXPECT_TRUE(outcome.solved);
    EXPECT_NEAR(v.r[loop.tangential], kt, 1e-12);
    EXPECT_NEAR(v.r[loop.radial], kr, 1e-12);
}

TEST(RuveskLoadLoop, ANaNFromAMissingTableFailsTheSolveAndKeepsTheIterate) {
    for (double tableId : {-0.9, 0.0, 216.0}) {
        const Catalog catalog({loadMap(true), constant(0), constant(2), constant(5), kDirection});
        const MeshLoop loop = loopWithRatio(0.5);
        Vector v(loop);
        v.r[loop.direction] = 1;
        v.r[loop.tangentialForceId] = tableId;
        v.r[loop.tangential] = 1.25;
        v.r[loop.radial] = 4.5;
        const LoopOutcome outcome = solveMeshLoop(*catalog, loop, v.r);
        EXPECT_FALSE(outcome.solved) << tableId;
        EXPECT_EQ(outcome.iterations, 0) << tableId;
        EXPECT_EQ(v.r[loop.tangential], 1.25);
        EXPECT_EQ(v.r[loop.radial], 4.5);
    }
}

TEST(RuveskLoadLoop, ARankOneMatrixStepsAlongItsMinimumNormSolution) {
    // L = a + b, r = f = 1: T = a + b; Kt = T/2 + 1, Kr = T/2 − 1. J = [[1/2, −1/2], [−1/2, 1/2]] has rank 1;
    // every a − b = 2 solves the loop, and minimum-norm steps keep a + b = 3.5 from the start (3, 0.5).
    const Table sum{3, 3, {0, 0, 4, 0, 0, 4, 4, 4, 8}};
    const Catalog catalog({sum, constant(0), curve({0, 4}, {1, 3}), curve({0, 4}, {-1, 1}), kDirection});
    const MeshLoop loop = loopWithRatio(1);
    Vector v(loop);
    v.r[loop.direction] = 1;
    v.r[loop.tangential] = 3;
    v.r[loop.radial] = 0.5;
    const LoopOutcome outcome = solveMeshLoop(*catalog, loop, v.r);
    EXPECT_TRUE(outcome.solved);
    EXPECT_GT(outcome.iterations, 1);
    EXPECT_NEAR(v.r[loop.tangential] + v.r[loop.radial], 3.5, 1e-12);
    EXPECT_NEAR(v.r[loop.tangential] - v.r[loop.radial], 2.0, 1e-8);
}
