// Block records: set-up from the model's tables, options, release (also after running out of memory), and
// the exact texts and buffer limits of the solver messages.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vek_block_record.h"

namespace {

using Info = std::array<int32_t, VEK_BLOCK_INFO_WORDS>;

// Owns the records of one test and releases them at its end, also when an assertion or
// InitBlockRecords has failed. The count stays the one given to the constructor, so records that a
// failed set-up did not reach go through FreeBlockRecords too.
struct Records {
    std::vector<BlockRecord> blocks;
    explicit Records(size_t count) : blocks(count) {}
    ~Records() { FreeBlockRecords(blocks.data(), static_cast<int32_t>(blocks.size())); }
};

TEST(BlockRecords, ZeroBlocksNeedNothing) {
    EXPECT_EQ(InitBlockRecords(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
    FreeBlockRecords(nullptr, 0);
}

TEST(BlockRecords, SquareBlockWithoutNumericColumns) {
    // Words 0 and 1 are the numbers of equations and variables; -1 in word 6 means no pair entry.
    const Info info{2, 2, 0, 2, 0, 6, -1, 0};
    const int32_t numeric[] = {0};
    Records r(1);
    ASSERT_EQ(InitBlockRecords(r.blocks.data(), 1, info.data(), numeric, nullptr, nullptr), 0);
    const BlockRecord& b = r.blocks[0];
    EXPECT_EQ(b.messages, &vekBlockMessages);
    EXPECT_EQ(b.nEquations, 2);
    EXPECT_EQ(b.nVariables, 2);
    EXPECT_EQ(b.numericColumnCount, 0);
    ASSERT_NE(b.numericColumns, nullptr);
    // The list exists even with a count of 0, and its first entry is then -1 and not a column
    // number.
    EXPECT_EQ(b.numericColumns[0], -1);
    EXPECT_EQ(b.firstCall, 1);
    EXPECT_EQ(b.minLambda, 1e-8);
    ASSERT_NE(b.minNorm, nullptr);
    // A square block gets the copy of the right-hand side but none of the four arrays after it;
    // basis, work and pivots appear when there are more variables than equations, as in the next
    // test.
    EXPECT_NE(b.minNorm->rhsCopy, nullptr);
    EXPECT_EQ(b.minNorm->basis, nullptr);
    EXPECT_EQ(b.minNorm->basisCopy, nullptr);
    EXPECT_EQ(b.minNorm->work, nullptr);
    EXPECT_EQ(b.minNorm->pivots, nullptr);
    // The least-squares data points at the Jacobian itself and holds no second matrix.
    EXPECT_EQ(b.leastSquares.matrix, b.jacobian);
    EXPECT_EQ(b.leastSquares.m, 2);
    EXPECT_EQ(b.leastSquares.n, 2);
    EXPECT_GT(b.leastSquares.lwork, 0);
    EXPECT_NE(b.leastSquares.work, nullptr);
    EXPECT_NE(b.relationValues, nullptr);
    EXPECT_NE(b.zeroFunctionValues, nullptr);
    EXPECT_EQ(b.blockReals2, nullptr);
    EXPECT_EQ(b.pairJacobian, nullptr);
}

// Sets up two blocks from shared tables. The numeric table is read on from block to block: {2, 3,
// 0} gives the first block columns 3 and 0, and the {1, 2} after it gives the second block column
// 2.
TEST(BlockRecords, NumericColumnsRectangularAndPairedBlocks) {
    const int32_t info[] = {2, 4, 1, 0, 3, 0, -1, 1,   // 2 equations in 4 variables
                            0, 0, 0, 0, 0, 0, 0, 0};   // pair entry 0: {1, 3}
    const int32_t numeric[] = {2, 3, 0, 1, 2};
    const int32_t pairs[] = {1, 3};
    Records r(2);
    ASSERT_EQ(InitBlockRecords(r.blocks.data(), 2, info, numeric, pairs, nullptr), 0);
    const BlockRecord& rect = r.blocks[0];
    EXPECT_EQ(rect.numericColumnCount, 2);
    EXPECT_EQ(rect.numericColumns[0], 3);
    EXPECT_EQ(rect.numericColumns[1], 0);
    EXPECT_EQ(rect.retryAfterCheck, 1);
    EXPECT_NE(rect.minNorm->basis, nullptr);
    EXPECT_NE(rect.minNorm->work, nullptr);
    EXPECT_NE(rect.minNorm->pivots, nullptr);
    // The minimum-norm solution has one entry per variable, so the vector needs the larger of 2
    // equations and 4 variables.
    EXPECT_EQ(rect.leastSquares.rightHandSideLength, 4);
    // Its own size words are 0. The sizes come from pair entry {1, 3}: 3 variables and 3 - 1 = 2
    // equations.
    const BlockRecord& paired = r.blocks[1];
    EXPECT_EQ(paired.nVariables, 3);
    EXPECT_EQ(paired.nEquations, 2);
    EXPECT_EQ(paired.numericColumnCount, 1);
    EXPECT_EQ(paired.numericColumns[0], 2);
    EXPECT_NE(paired.pairJacobian, nullptr);
    EXPECT_NE(paired.pairValues, nullptr);
    EXPECT_NE(paired.pairPermutation, nullptr);
}

// Each row holds a fault and must give -1. In the fourth, {1, 2} asks for one column with index 2
// where only 0 and 1 exist; in the last, three columns are listed for two variables.
TEST(BlockRecords, MalformedTablesAreRefused) {
    const std::vector<std::pair<Info, std::vector<int32_t>>> cases = {
        {{-1, 2, 0, 0, 0, 0, -1, 0}, {0}},  // negative count
        {{2, 2, 0, 0, 0, 0, -2, 0}, {0}},   // pair index below -1
        {{2, 2, 0, 0, 0, 0, 0, 0}, {0}},    // pair index without a pair table
        {{2, 2, 0, 0, 0, 0, -1, 0}, {1, 2}}, // numeric column outside the block
        {{2, 2, 0, 0, 0, 0, -1, 0}, {3, 0, 1, 1}}, // more numeric columns than variables
    };
    for (const auto& [info, numeric] : cases) {
        Records r(1);
        EXPECT_EQ(InitBlockRecords(r.blocks.data(), 1, info.data(), numeric.data(), nullptr, nullptr), -1);
    }
}

// An allocator that fails from the given call on; released memory is counted by the sanitizer's leak check.
thread_local int gAllocationsLeft = 0;
// Takes the arguments of calloc and, while calls remain, returns zeroed memory from it. The
// counter is compared before it is lowered: with 1 left this call is served and the next one gets
// null.
void* FailingAllocator(size_t count, size_t size) {
    if (gAllocationsLeft-- <= 0) return nullptr;
    return calloc(count, size);
}

// Makes each allocation fail in turn. A first run with a very large allowance counts the calls
// that a full set-up needs; the loop then repeats the set-up with 0, 1, 2 and so on up to one call
// too few.
TEST(BlockRecords, RunningOutOfMemoryIsReportedAndReleasable) {
    const int32_t info[] = {2, 4, 1, 2, 3, 2, -1, 0, 3, 3, 0, 0, 0, 0, -1, 0};
    const int32_t numeric[] = {1, 1, 0};
    gAllocationsLeft = 1 << 20;
    {
        Records r(2);
        ASSERT_EQ(InitBlockRecords(r.blocks.data(), 2, info, numeric, nullptr, FailingAllocator), 0);
    }
    const int served = (1 << 20) - gAllocationsLeft;
    for (int allowed = 0; allowed < served; ++allowed) {
        gAllocationsLeft = allowed;
        Records r(2);
        // Each shortened run must return -1, and the destructor of r then has to release partly
        // built records without touching what was not allocated.
        EXPECT_EQ(InitBlockRecords(r.blocks.data(), 2, info, numeric, nullptr, FailingAllocator), -1) << allowed;
    }
}

TEST(BlockRecords, OptionsAndRelationReset) {
    const Info info{1, 2, 0, 0, 0, 3, -1, 0};
    Records r(1);
    ASSERT_EQ(InitBlockRecords(r.blocks.data(), 1, info.data(), nullptr, nullptr, nullptr), 0);
    BlockRecord& b = r.blocks[0];
    b.hasMaximum[1] = 1;
    // The option -1 starts with linear solver 0 and leaves one change open in solverSwitch; the
    // option 1 below selects solver 1 at once with no change left.
    SetBlockOptions(1, &b, 1e-9, -1, 1);
    EXPECT_EQ(b.tolerance, 1e-9);
    EXPECT_EQ(b.linearSolver, 0);
    EXPECT_EQ(b.solverSwitch, 1);
    EXPECT_EQ(b.ignoreMinMax, 1);
    EXPECT_EQ(b.checkBounds, 0);
    SetBlockOptions(1, &b, 1e-7, 1, 0);
    EXPECT_EQ(b.linearSolver, 1);
    EXPECT_EQ(b.solverSwitch, 0);
    EXPECT_EQ(b.checkBounds, 1);
    b.hasMaximum[1] = 0;
    SetBlockOptions(1, &b, 1e-7, 0, 0);
    EXPECT_EQ(b.checkBounds, 1); // never cleared here
    std::fill(b.zeroFunctionValues, b.zeroFunctionValues + 3, 5.0);
    b.relationCounters[0] = 7;
    // The number of values to clear comes from the info table, here 3 in word 5.
    ResetBlockRelations(1, &b, info.data());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b.zeroFunctionValues[k], 0.0);
    EXPECT_EQ(b.relationCounters[0], 0);
}

TEST(BlockRecords, NormsAndProducts) {
    const double v[] = {3, -4};
    const double scale[] = {1, 2};
    // The root of the mean square: (9 + 16) / 2 = 12.5.
    EXPECT_DOUBLE_EQ(BlockRmsNorm(v, 2), sqrt(12.5));
    EXPECT_EQ(BlockRmsNorm(v, 0), 0.0);
    // Each entry is divided by its scale first: 3 / 1 and -4 / 2 give (9 + 4) / 2 = 6.5.
    EXPECT_DOUBLE_EQ(BlockScaledRmsNorm(v, scale, 2), sqrt(6.5));
    const double huge[] = {1e300, 1e300};
    // Squaring 1e300 overflows a double, so the norm has to scale its entries before it squares
    // them.
    EXPECT_DOUBLE_EQ(BlockRmsNorm(huge, 2), 1e300);
    EXPECT_EQ(BlockDotProduct(v, scale, 2), -5.0);
}

// ---- names and messages ---------------------------------------------------------------------------------------

struct NamedBlock {
    // The pointers in names lead into these strings, so text must stay unchanged once the
    // constructor has filled names.
    std::vector<std::string> text;
    std::vector<const char*> names;
    std::vector<double> x, step, minimum, maximum, pairX, pairValues;
    BlockRecord block{};
    std::unique_ptr<RuntimeRecord> runtime{new RuntimeRecord{}};

    // Builds a record by hand without InitBlockRecords: its arrays are the vectors of this object,
    // so nothing goes through FreeBlockRecords. The figures set here are the ones that the
    // expected message texts below are worked out from.
    explicit NamedBlock(std::vector<std::string> variableNames) : text(std::move(variableNames)) {
        for (const std::string& t : text) names.push_back(t.c_str());
        const size_t v = text.size();
        x = {2.0, 1.0, 0.0};
        step = {4.0, -1.0, 0.5};
        minimum = {1.0, 0.5, 0.0};
        maximum = {3.0, 1.5, 0.0};
        pairX = {6.0, 0.0, 0.0};
        pairValues = {0.25, 9.0, 0.0};
        x.resize(std::max<size_t>(v, 3));
        block.messages = &vekBlockMessages;
        block.nVariables = block.nEquations = static_cast<int32_t>(v);
        block.names = names.data();
        block.x = x.data();
        block.step = step.data();
        block.minimum = minimum.data();
        block.maximum = maximum.data();
        block.pairX = pairX.data();
        block.pairValues = pairValues.data();
        // The texts count steps from 1, so this prints as step 5.
        block.stepCount = 4;
        block.stepNorm = 0.5;
        block.maxSteps = 7;
        block.boundDamping = 0.125;
        block.proceed = 1;
        RuntimeRecordInit(runtime.get(), nullptr);
        runtime->linearSolverReport = 2;
    }
    std::string Newest() const { return runtime->messages[runtime->newestMessage].text; }
};

TEST(BlockMessages, JoinedNames) {
    NamedBlock two({"a", "b"});
    char buffer[VEK_BLOCK_NAMES_CAPACITY] = {};
    JoinBlockNames(&two.block, buffer, 2);
    EXPECT_STREQ(buffer, "a, b");
    NamedBlock tooLong({std::string(997, 'n'), "b"});
    char empty[VEK_BLOCK_NAMES_CAPACITY] = {};
    // A name that does not fit ends the joining: the short b after it is not added either.
    JoinBlockNames(&tooLong.block, empty, 2);
    EXPECT_STREQ(empty, "");
    NamedBlock half({std::string(500, 'a'), std::string(500, 'b')});
    char cut[VEK_BLOCK_NAMES_CAPACITY] = {};
    // The second name no longer fits, but the separator before it stays in the list.
    JoinBlockNames(&half.block, cut, 2);
    EXPECT_EQ(std::string(cut), std::string(500, 'a') + ", ");
}

struct MessageCase {
    const char* label;
    std::function<void(BlockRecord*, RuntimeRecord*)> call;
    const char* text;
    bool fatal;
};

class BlockMessageText : public ::testing::TestWithParam<MessageCase> {};

TEST_P(BlockMessageText, IsExactAndWarns) {
    NamedBlock b({"x", "y", "z"});
    GetParam().call(&b.block, b.runtime.get());
    ASSERT_EQ(b.runtime->messageCount, 1);
    EXPECT_EQ(b.Newest(), GetParam().text);
    // Messages that end the solve carry the warning type too; only failed and proceed tell the two
    // kinds apart.
    EXPECT_EQ(b.runtime->messages[b.runtime->newestMessage].type, VEK_MESSAGE_WARNING);
    EXPECT_STREQ(b.runtime->messages[b.runtime->newestMessage].label, "Warning");
    EXPECT_EQ(b.block.failed, GetParam().fatal ? 1 : 0);
    EXPECT_EQ(b.block.proceed, GetParam().fatal ? 0 : 1);
}

const BlockMessageTable& M = vekBlockMessages;

// The damped cases print x - step and a factor of half the distance to the bound divided by the
// step. For belowMinimumDamped that is 2 - 4 = -2 and 0.5 * (2 - 1) / 4 = 0.125. The pair forms
// read the value from pairX: 6 - 4 = 2 with 0.5 * (6 - 1) / 4 = 0.625, and for the maximum, with
// step entry 2, 6 - 0.5 = 5.5 with 0.5 * (6 - 3) / 0.5 = 3. In belowMinimum the first index
// selects the pair value and the second the variable.
INSTANTIATE_TEST_SUITE_P(
    Slots, BlockMessageText,
    ::testing::Values(
        MessageCase{"border", [](BlockRecord* b, RuntimeRecord* r) { M.border(b, r, 1); }, "Step 5: y exceeds a border.",
                    true},
        MessageCase{"noBracket", [](BlockRecord* b, RuntimeRecord* r) { M.noBracket(b, r); },
                    "Problem during solving equation for x.\nAn initial bracket for the root of equation could not be "
                    "found.",
                    true},
        MessageCase{"lambdaSystem", [](BlockRecord* b, RuntimeRecord* r) { M.lambdaTooSmall(b, r, 3); },
                    "Problem during solving system of equations for x, y, z.\nAfter 5 steps lambda is too small "
                    "(||S|| = 0.5).",
                    true},
        MessageCase{"lambdaScalar", [](BlockRecord* b, RuntimeRecord* r) { M.lambdaTooSmall(b, r, 1); },
                    "Problem during solving equation for x.\nAfter 5 steps lambda is too small lambda (S = 4).", true},
        MessageCase{"tooManySteps", [](BlockRecord* b, RuntimeRecord* r) { M.tooManySteps(b, r, 2); },
                    "Problem during solving system of equations for x, y.\nMore than 7 steps.", true},
        MessageCase{"tooManyStepsScalar", [](BlockRecord* b, RuntimeRecord* r) { M.tooManySteps(b, r, 1); },
                    "Problem during solving system of equations for x.\nMore than 7 steps.", true},
        MessageCase{"notInImageSystem", [](BlockRecord* b, RuntimeRecord* r) { M.notInImage(b, r, 2); },
                    "Problem during solving system of equations for x, y.\nAfter 5 steps residual is not in the image "
                    "of the Jacobian.",
                    true},
        MessageCase{"notInImageScalar", [](BlockRecord* b, RuntimeRecord* r) { M.notInImage(b, r, 1); },
                    "Problem during solving equation for x.\nAfter 5 steps residual is not in the image of the "
                    "Jacobian.",
                    true},
        MessageCase{"belowMinimum", [](BlockRecord* b, RuntimeRecord* r) { M.belowMinimum(b, r, 0, 1); },
                    "The value 0.25 is below the minimum (0.5) of y.", false},
        MessageCase{"belowMinimumDamped", [](BlockRecord* b, RuntimeRecord* r) { M.belowMinimumDamped(b, r, 0); },
                    "Step 5: The value -2 is below the minimum (1) of x (Damping factor: 0.125).", false},
        MessageCase{"belowMinimumDampedPair",
                    [](BlockRecord* b, RuntimeRecord* r) { M.belowMinimumDampedPair(b, r, 0, 0); },
                    "Step 5: The value 2 is below the minimum (1) of x (Damping factor: 0.625).", false},
        MessageCase{"aboveMaximum", [](BlockRecord* b, RuntimeRecord* r) { M.aboveMaximum(b, r, 1, 1); },
                    "The value 9 exceeds the maximum (1.5) of y.", false},
        MessageCase{"aboveMaximumDamped", [](BlockRecord* b, RuntimeRecord* r) { M.aboveMaximumDamped(b, r, 1); },
                    "Step 5: The value 2 exceeds the maximum (1.5) of y (Damping factor: 0.25).", false},
        MessageCase{"aboveMaximumDampedPair",
                    [](BlockRecord* b, RuntimeRecord* r) { M.aboveMaximumDampedPair(b, r, 0, 2); },
                    "Step 5: The value 5.5 exceeds the maximum (3) of x (Damping factor: 3).", false},
        MessageCase{"dampingReduced", [](BlockRecord* b, RuntimeRecord* r) { M.dampingReduced(b, r, 2); },
                    "Step 5: Reducing the damping factor to 0.125 because of z.", false},
        MessageCase{"inconsistent", [](BlockRecord* b, RuntimeRecord* r) { M.inconsistent(b, r, 3, 2, 3); },
                    "Problem during solving system of equations for x, y, z.\nStep 5: Residual is not in the image of "
                    "the 3*2-Jacobian: Equation 2",
                    false}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.label); });

TEST(BlockMessages, PhaseLabelIsStoredWithoutAMessage) {
    NamedBlock b({"x"});
    vekBlockMessages.setPhaseLabel(b.runtime.get(), "jacobian");
    EXPECT_STREQ(b.runtime->phaseLabel, "jacobian");
    EXPECT_EQ(b.runtime->messageCount, 0);
}

// The name is longer than the buffers of these texts, so each must stop at a fixed length. The
// lengths end in 99, one short of a round size, because the closing zero takes a place too.
TEST(BlockMessages, TextsAreCutToTheirBuffers) {
    NamedBlock b({std::string(3000, 'v')});
    const std::vector<std::pair<std::function<void()>, size_t>> cases = {
        {[&] { M.border(&b.block, b.runtime.get(), 0); }, 399},
        {[&] { M.noBracket(&b.block, b.runtime.get()); }, 1199},
        {[&] { M.lambdaTooSmall(&b.block, b.runtime.get(), 1); }, 1199},
        {[&] { M.belowMinimumDamped(&b.block, b.runtime.get(), 0); }, 499},
        {[&] { M.aboveMaximum(&b.block, b.runtime.get(), 0, 0); }, 499},
        {[&] { M.dampingReduced(&b.block, b.runtime.get(), 0); }, 399},
    };
    for (const auto& [call, length] : cases) {
        call();
        EXPECT_EQ(b.Newest().size(), length);
    }
    // A single name longer than the joining buffer is left out of a joined list.
    M.inconsistent(&b.block, b.runtime.get(), 1, 1, 1);
    EXPECT_EQ(b.Newest(),
              "Problem during solving system of equations for .\nStep 5: Residual is not in the image of the "
              "1*1-Jacobian: Equation 2");
}

TEST(BlockMessages, MissingNamesPrintEmpty) {
    NamedBlock b({"x"});
    // Without a name table the message is still made, with empty text for the name; this leaves
    // the two spaces in the expected line.
    b.block.names = nullptr;
    M.border(&b.block, b.runtime.get(), 0);
    EXPECT_EQ(b.Newest(), "Step 5:  exceeds a border.");
}

}  // namespace
