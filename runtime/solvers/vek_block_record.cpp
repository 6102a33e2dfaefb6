// Set-up, options and release of the nonlinear-block records, and the vector operations the solvers share.
#include "vek_block_record.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

constexpr double kMinLambda = 1e-8;
// Value of info word 6 for a block without an entry in the pair table.
constexpr int32_t kPairNone = -1;
// Work length for the minimum-norm solver with k surplus variables is 35 * k + 32, so k = 2 asks
// for 102.
constexpr int64_t kMinNormWorkPerColumn = 35;
constexpr int64_t kMinNormWorkBase = 32;

// The counts of one block as the model's tables give them.
struct BlockShape {
    int32_t equations = 0;
    int32_t variables = 0;
    bool paired = false;
    // p0 and p1 are meaningful only when paired is set; then 0 <= p0 <= p1, variables = p1 and
    // equations = p1 - p0.
    int32_t p0 = 0;
    int32_t p1 = 0;
};

// Words 0 to 5 are sizes and must not be negative. Word 6 chooses the source of the shape: -1
// takes words 0 and 1 directly, a value from 0 up selects a row of pairTable. Word 6 = 2 reads
// entries 4 and 5; if they hold 1 and 4, the block has 4 variables and 3 equations.
bool ReadShape(const int32_t* info, const int32_t* pairTable, BlockShape& shape) {
    for (int w = 0; w < 6; ++w)
        if (info[w] < 0) return false;
    if (info[6] < 0) {
        if (info[6] != kPairNone && info[6] < 0) return false;
        shape.equations = info[0];
        shape.variables = info[1];
        return true;
    }
    if (!pairTable) return false;
    shape.paired = true;
    // Widened before doubling so that a large row index cannot overflow int32.
    shape.p0 = pairTable[2 * static_cast<int64_t>(info[6])];
    shape.p1 = pairTable[2 * static_cast<int64_t>(info[6]) + 1];
    if (shape.p0 < 0 || shape.p1 < shape.p0) return false;
    shape.variables = shape.p1;
    shape.equations = shape.p1 - shape.p0;
    return true;
}

// Allocates the record's arrays and remembers whether every request was served.
struct RecordAllocator {
    // May be null, in which case calloc is used. FreeBlockRecords releases the arrays with free,
    // so a supplied allocator must return memory that free accepts.
    BlockAllocator allocate;
    // Once false it stays false; InitOne goes on with the other requests and looks at it at the
    // end.
    bool complete = true;

    template <typename T>
    void Take(T*& field, int64_t count) {
        // An empty array is not a failure: the field keeps the null pointer of the zero-filled
        // record.
        if (count <= 0) return;
        void* memory = allocate ? allocate(static_cast<size_t>(count), sizeof(T))
                                : calloc(static_cast<size_t>(count), sizeof(T));
        field = static_cast<T*>(memory);
        if (!memory) complete = false;
    }
};

// With p0 = 1 and p1 = 4 both matrices get 3 * 4 = 12 entries, pairValues gets 5, and
// pairPermutation and pairX get 4 each.
void AllocatePairArrays(BlockRecord& b, const BlockShape& shape, RecordAllocator& memory) {
    const int64_t pairMatrix = static_cast<int64_t>(shape.p1 - shape.p0) * shape.p1;
    memory.Take(b.pairJacobian, pairMatrix);
    memory.Take(b.pairWork, pairMatrix);
    memory.Take(b.pairPermutation, shape.p1);
    memory.Take(b.pairValues, static_cast<int64_t>(shape.p1) + shape.p0);
    memory.Take(b.pairX, shape.p1);
}

void AllocateSolverArrays(BlockRecord& b, RecordAllocator& memory) {
    // step and simplifiedStep get m entries, the same length as the solver's right-hand side in
    // SetUpLeastSquares, so they can hold a vector of n or of v entries when the block is not
    // square.
    const int64_t n = b.nEquations, v = b.nVariables, m = std::max(n, v);
    for (double** field : {&b.x, &b.evaluationBase, &b.savedStart, &b.stepBase, &b.perturbation, &b.minimum,
                           &b.maximum, &b.startValue, &b.reserved, &b.stepDifference, &b.xScale, &b.eventValues})
        memory.Take(*field, v);
    memory.Take(b.hasMinimum, v);
    memory.Take(b.hasMaximum, v);
    memory.Take(b.names, v);
    memory.Take(b.limitedIndex, v);
    memory.Take(b.jacobian, n * v);
    memory.Take(b.residual, n);
    memory.Take(b.baseResidual, n);
    memory.Take(b.residualScale, n);
    memory.Take(b.step, m);
    memory.Take(b.simplifiedStep, m);
    memory.Take(b.rowPivots, n);
    memory.Take(b.columnPivots, n);
}

// Reads the block's numeric-column list; a column outside the block's variables makes the table malformed.
bool TakeNumericColumns(BlockRecord& b, const int32_t*& list, RecordAllocator& memory) {
    // The list is a cursor shared by all blocks, passed by reference, and each block moves it past
    // its own part. From 2, 0, 3, 0, 1, 1 the first block takes columns 0 and 3, the second none
    // and the third column 1. A null list means no columns for any block.
    const int32_t count = list ? *list++ : 0;
    if (count < 0 || count > b.nVariables) return false;
    b.numericColumnCount = count;
    // At least one entry is requested, so there is room for the -1 that marks an empty list.
    memory.Take(b.numericColumns, std::max(count, 1));
    // Running out of memory is not a malformed table: true lets InitOne continue, and the
    // allocator's complete flag makes it fail at the end.
    if (!b.numericColumns) return true;
    if (count == 0) {
        b.numericColumns[0] = -1;
        return true;
    }
    for (int32_t k = 0; k < count; ++k) {
        const int32_t column = list[k];
        if (column < 0 || column >= b.nVariables) return false;
        b.numericColumns[k] = column;
    }
    list += count;
    return true;
}

// k is the surplus of variables over equations, 0 for a square block. With 5 variables and 3
// equations k = 2, the matrix has 5 * 2 = 10 entries and the work array 102. The narrowing casts
// keep their values because Addressable has already bounded the number of variables.
void SetUpMinNorm(BlockRecord& b, RecordAllocator& memory) {
    memory.Take(b.minNorm, 1);
    if (!b.minNorm) return;
    const int64_t k = std::max(b.nVariables - b.nEquations, 0);
    const int64_t work = k > 0 ? kMinNormWorkPerColumn * k + kMinNormWorkBase : 0;
    if (LeastSquaresSolverAlloc(b.minNorm, b.nVariables, static_cast<int32_t>(k),
                                static_cast<int32_t>(b.nVariables * k), static_cast<int32_t>(work),
                                memory.allocate) != 0)
        memory.complete = false;
}

void SetUpLeastSquares(BlockRecord& b, RecordAllocator& memory) {
    LeastSquaresSolver& s = b.leastSquares;
    // The solver works directly on the record's jacobian, so AllocateSolverArrays must have run
    // before, and the record stays the owner of the matrix.
    s.matrix = b.jacobian;
    s.m = b.nEquations;
    s.n = b.nVariables;
    s.rightHandSideLength = std::max(b.nEquations, b.nVariables);
    // Needs the dimensions set above; the work array below is sized from lwork as it stands after
    // this call.
    LeastSquaresSolverInit(&s);
    memory.Take(s.work, s.lwork);
    memory.Take(s.columnPivots, s.n);
}

// Sizes whose products an int32 index of LAPACK could not address are refused.
bool Addressable(const BlockShape& shape) {
    // The limit is 33554431, so 5000 variables pass with 25000000 and 6000 fail with 36000000.
    // Raising zero variables to 1 keeps the number of equations bounded in that case too.
    constexpr int64_t kLimit = INT32_MAX / 64;
    return static_cast<int64_t>(shape.equations) * std::max(shape.variables, 1) < kLimit &&
           static_cast<int64_t>(shape.variables) * std::max(shape.variables, 1) < kLimit;
}

// The shape is checked and stored first because the later steps size their arrays from it. A
// malformed table ends the set-up at once, a failed allocation only at the end. In both cases the
// fields hold null or memory owned by the record, provided it was zero-filled at the start, and
// FreeBlockRecords relies on that.
bool InitOne(BlockRecord& b, const int32_t* info, const int32_t*& numericList, const int32_t* pairTable,
             BlockAllocator allocate) {
    b.messages = &vekBlockMessages;
    BlockShape shape;
    if (!ReadShape(info, pairTable, shape) || !Addressable(shape)) return false;
    b.nEquations = shape.equations;
    b.nVariables = shape.variables;
    RecordAllocator memory{allocate};
    if (shape.paired) AllocatePairArrays(b, shape, memory);
    AllocateSolverArrays(b, memory);
    if (!TakeNumericColumns(b, numericList, memory)) return false;
    b.firstCall = 1;
    b.minLambda = kMinLambda;
    b.stepCount = 0;
    b.limitedCount = 0;
    SetUpMinNorm(b, memory);
    SetUpLeastSquares(b, memory);
    memory.Take(b.relationValues, info[3]);
    memory.Take(b.blockReals2, info[2]);
    memory.Take(b.blockReals4, info[4]);
    memory.Take(b.zeroFunctionValues, info[5]);
    // Word 7 is copied as it is; ReadShape puts no condition on it.
    b.retryAfterCheck = info[7];
    b.relationCounters[0] = b.relationCounters[1] = 0;
    return memory.complete;
}

}  // namespace

extern "C" {

int32_t InitBlockRecords(BlockRecord* blocks, int32_t count, const int32_t* blockInfo,
                         const int32_t* numericColumnLists, const int32_t* pairTable, BlockAllocator allocate) {
    // No blocks is a success even with null tables; a negative count is an error.
    if (count <= 0) return count == 0 ? 0 : -1;
    if (!blocks || !blockInfo) return -1;
    // Advanced by each InitOne, so the blocks must be set up in table order. The first failure
    // stops the loop and leaves the later records as they were.
    const int32_t* numericList = numericColumnLists;
    for (int32_t i = 0; i < count; ++i)
        if (!InitOne(blocks[i], blockInfo + VEK_BLOCK_INFO_WORDS * static_cast<int64_t>(i), numericList, pairTable,
                     allocate))
            return -1;
    return 0;
}

void FreeBlockRecords(BlockRecord* blocks, int32_t count) {
    if (!blocks) return;
    for (int32_t i = 0; i < count; ++i) {
        BlockRecord& b = blocks[i];
        // The names array is freed but not the strings it points to. leastSquares.matrix is absent
        // because it is the jacobian, which is already listed.
        for (void* array :
             {(void*)b.x, (void*)b.minimum, (void*)b.maximum, (void*)b.startValue, (void*)b.hasMinimum,
              (void*)b.hasMaximum, (void*)b.limitedIndex, (void*)b.names, (void*)b.pairJacobian,
              (void*)b.pairValues, (void*)b.pairX, (void*)b.jacobian, (void*)b.residual, (void*)b.baseResidual,
              (void*)b.step, (void*)b.rowPivots, (void*)b.columnPivots, (void*)b.reserved, (void*)b.perturbation,
              (void*)b.evaluationBase, (void*)b.savedStart, (void*)b.numericColumns, (void*)b.pairWork,
              (void*)b.pairPermutation, (void*)b.eventValues, (void*)b.relationValues, (void*)b.blockReals2,
              (void*)b.blockReals4, (void*)b.zeroFunctionValues, (void*)b.simplifiedStep, (void*)b.stepDifference,
              (void*)b.stepBase, (void*)b.xScale, (void*)b.residualScale, (void*)b.leastSquares.work,
              (void*)b.leastSquares.columnPivots})
            free(array);
        // The workspace's contents go first, since the pointers to them are lost once the struct
        // itself is freed.
        MinNormWorkspaceFree(b.minNorm);
        free(b.minNorm);
        // Drops the freed pointers together with messages and options, so the record must be
        // initialised and given its options again before another solve.
        b = BlockRecord{};
    }
}

void SetBlockOptions(int32_t count, BlockRecord* blocks, double blockTol, int32_t blockLinSolv, int32_t ignoreMinMax) {
    for (int32_t i = 0; i < count; ++i) {
        BlockRecord& b = blocks[i];
        b.tolerance = blockTol;
        // -1 leaves the choice open: the solve starts with LU and may change the linear solver
        // once. Any other value is stored as the fixed choice, with solverSwitch 0.
        if (blockLinSolv == -1) {
            b.solverSwitch = 1;
            b.linearSolver = 0;
        } else {
            b.solverSwitch = 0;
            b.linearSolver = blockLinSolv;
        }
        b.ignoreMinMax = ignoreMinMax;
        if (ignoreMinMax != 0) continue;
        // One bounded variable is enough to turn the checks on. hasMinimum and hasMaximum must
        // therefore be filled in before this call.
        for (int32_t j = 0; j < b.nVariables; ++j)
            if (b.hasMinimum[j] || b.hasMaximum[j]) b.checkBounds = 1;
    }
}

void ResetBlockRelations(int32_t count, BlockRecord* blocks, const int32_t* blockInfo) {
    for (int32_t i = 0; i < count; ++i) {
        BlockRecord& b = blocks[i];
        // The length of zeroFunctionValues is not kept in the record, so it is read again from
        // word 5, which must be the value used at set-up. Without blockInfo only the counters are
        // cleared.
        const int32_t zeroFunctions = blockInfo ? blockInfo[VEK_BLOCK_INFO_WORDS * static_cast<int64_t>(i) + 5] : 0;
        for (int32_t k = 0; k < zeroFunctions && b.zeroFunctionValues; ++k) b.zeroFunctionValues[k] = 0.0;
        b.relationCounters[0] = b.relationCounters[1] = 0;
    }
}

// The sequence of calls and sizes depends only on the tables and on which arrays exist, so a
// visitor that stores the bytes and one that puts them back stay in step. Adding, removing or
// reordering a call changes that layout. The visitor gets addresses inside the record and may
// write through them.
void VisitBlockValues(BlockRecord* blocks, int32_t count, const int32_t* blockInfo, const int32_t* pairTable,
                      BlockValueVisitor visit, void* context) {
    if (!blocks || !blockInfo) return;
    for (int32_t i = 0; i < count; ++i) {
        BlockRecord& b = blocks[i];
        const int32_t* info = blockInfo + VEK_BLOCK_INFO_WORDS * static_cast<int64_t>(i);
        BlockShape shape;
        // The shape is worked out again because p0 and p1 are not stored in the record, and the
        // comparison keeps the sizes below from running past arrays built for another shape.
        if (!ReadShape(info, pairTable, shape) || shape.equations != b.nEquations || shape.variables != b.nVariables)
            continue;
        const size_t n = static_cast<size_t>(b.nEquations), v = static_cast<size_t>(b.nVariables);
        const size_t m = std::max(n, v);
        // Null and empty arrays produce no call at all, not a call with zero bytes.
        auto array = [&](void* data, size_t items, size_t width) {
            if (data && items > 0) visit(context, data, items * width);
        };
        // The size follows the field's type, so an int16_t field passes 2 bytes and changing a
        // field's type changes the layout.
        auto scalar = [&](auto& value) { visit(context, &value, sizeof value); };
        for (double* values : {b.x, b.minimum, b.maximum, b.startValue, b.reserved, b.perturbation, b.evaluationBase,
                               b.savedStart, b.eventValues, b.stepDifference, b.stepBase, b.xScale})
            array(values, v, sizeof(double));
        array(b.limitedIndex, v, sizeof(int32_t));
        for (double* values : {b.residual, b.baseResidual, b.residualScale}) array(values, n, sizeof(double));
        array(b.jacobian, n * v, sizeof(double));
        array(b.step, m, sizeof(double));
        array(b.simplifiedStep, m, sizeof(double));
        array(b.rowPivots, n, sizeof(int32_t));
        array(b.columnPivots, n, sizeof(int32_t));
        if (shape.paired) {
            const size_t p0 = static_cast<size_t>(shape.p0), p1 = static_cast<size_t>(shape.p1);
            array(b.pairJacobian, (p1 - p0) * p1, sizeof(double));
            array(b.pairWork, (p1 - p0) * p1, sizeof(double));
            array(b.pairPermutation, p1, sizeof(int32_t));
            array(b.pairValues, p1 + p0, sizeof(double));
            array(b.pairX, p1, sizeof(double));
        }
        // The lengths of these four come from the same info words that InitOne used to allocate
        // them; relationValues holds int32_t, the others double.
        array(b.relationValues, static_cast<size_t>(info[3]), sizeof(int32_t));
        array(b.blockReals2, static_cast<size_t>(info[2]), sizeof(double));
        array(b.blockReals4, static_cast<size_t>(info[4]), sizeof(double));
        array(b.zeroFunctionValues, static_cast<size_t>(info[5]), sizeof(double));
        scalar(b.limitedCount);
        scalar(b.boundDamping);
        scalar(b.direction);
        scalar(b.checkBounds);
        scalar(b.state);
        scalar(b.firstPass);
        scalar(b.failed);
        scalar(b.jacobianColumn);
        scalar(b.proceed);
        scalar(b.currentPerturbation);
        scalar(b.stepCount);
        scalar(b.firstCall);
        scalar(b.stepNorm);
        scalar(b.lambda);
        scalar(b.simplifiedStepNorm);
        scalar(b.previousStepNorm);
        scalar(b.lambdaReduced);
        scalar(b.minLambda);
        scalar(b.scalarIndex);
        scalar(b.minNormTolerance);
        scalar(b.bracketPositive);
        scalar(b.bracketNegative);
        scalar(b.previousResidual);
        scalar(b.previousScalarStep);
        scalar(b.scalarStep);
        scalar(b.scalarMode);
        scalar(b.restartMode);
        scalar(b.secondPhase);
        scalar(b.retryAfterCheck);
        // SetBlockOptions sets this field and linearSolver too, so values written back by a
        // visitor replace the choice made there.
        scalar(b.solverSwitch);
        scalar(b.linearSolver);
        scalar(b.numericFallback);
        // Bound as a reference to the array, so both counters go out in a single call of 8 bytes.
        scalar(b.relationCounters);
    }
}

void JoinBlockNames(const BlockRecord* block, char* buffer, int32_t count) {
    size_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = block->names && block->names[i] ? block->names[i] : "";
        const size_t length = strlen(name);
        // The 3 covers a separator and the terminating zero. With 990 characters used, a name of 6
        // gives 999 and fits, one of 7 gives 1000 and ends the list. The separator written after
        // the previous name then remains at the end.
        if (used + length + 3 >= VEK_BLOCK_NAMES_CAPACITY) break;
        memcpy(buffer + used, name, length);
        buffer[used + length] = '\0';
        if (i < count - 1) {
            // Copies the separator with its terminating zero, but used grows by 2 only, so the
            // next name overwrites that zero. The names a and bc give "a, bc".
            memcpy(buffer + used + length, ", ", 3);
            used += 2;
        }
        used += length;
    }
}

double BlockDotProduct(const double* a, const double* b, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

// Dividing by the largest magnitude keeps the squares at 1 or below. For 3e200 and 4e200 the
// quotients are 0.75 and 1, the mean square is 0.78125 and the result about 3.54e200, whereas
// squaring the entries directly would overflow.
double BlockRmsNorm(const double* v, int32_t n) {
    double largest = 0.0;
    for (int32_t i = 0; i < n; ++i) largest = std::max(largest, fabs(v[i]));
    // Covers a zero vector and n <= 0, and so avoids the divisions by largest and by n below.
    if (largest <= 0.0) return largest;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double q = v[i] / largest;
        sum += q * q;
    }
    return largest * sqrt(sum / n);
}

// Same method on the quotients v[i] / scale[i], so no scale entry may be zero. Values 2 and 6 with
// scales 1 and 2 become 2 and 3; the result is sqrt((4 + 9) / 2), about 2.55.
double BlockScaledRmsNorm(const double* v, const double* scale, int32_t n) {
    double largest = 0.0;
    for (int32_t i = 0; i < n; ++i) largest = std::max(largest, fabs(v[i] / scale[i]));
    if (largest <= 0.0) return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double q = v[i] / scale[i] / largest;
        sum += q * q;
    }
    return largest * sqrt(sum / n);
}

int32_t BlockHasTwoVariables(const BlockRecord* block) { return block->nVariables == 2 ? 1 : 0; }

}  // extern "C"
