// The loop that solves one of Calvorin's two clutch blocks by reverse communication with the block solver:
// up to 26 passes, each a damped Newton solve whose steps are pulled back to the first sign change of a
// clutch relation, until the relations and the start flags no longer change between two passes.
#pragma once

#include <stdint.h>

#include <array>

#include "calvorin_variables.h"
#include "calvorin_vectors.h"
#include "vek_block_record.h"
#include "vek_solver_instance.h"

namespace calvorin {

inline constexpr int32_t kBlockRelations = 6;
inline constexpr int32_t kBlockPasses = 26;

// What distinguishes one block: its record, where its two iteration variables live in the iteration vector
// (block positions 0 and 1), its relations in the order they are tracked, and its evaluation.
struct BlockEquations {
    int32_t block;
    std::array<BlockValue, kBlockVariables> positions;
    std::array<Relation, kBlockRelations> relations;
    // Relations, start flags and residuals at the iteration vector; the Jacobian too when withJacobian.
    void (*evaluate)(ModelContext* sd, BlockRecord* block, bool withJacobian);
};

// A block's 2 x 2 Jacobian by entry: the derivative of each residual by each iteration variable.
struct BlockJacobian {
    double firstResidualByFirst, secondResidualByFirst, firstResidualBySecond, secondResidualBySecond;
};
// Into the block's record, which keeps it column by column: both residuals by the first variable, then by the
// second.
void StoreJacobian(BlockRecord* block, const BlockJacobian& entries);

// Results of SolveClutchBlock.
enum class BlockResult : int32_t {
    kSolved = 0,          // solved with a consistent set of relations
    kFailed = 1,          // the solver ended with failure after its one retry
    kFirstCallFailed = 2, // an evaluation at the start point was unwound
    kUnsettled = 3        // 26 passes without a consistent set of relations: the last iterate stands
};
// The block record's relation counter that counts the solves ending kUnsettled (seen in the block statistics).
inline constexpr int32_t kUnsettledSolves = 0;

// Whether a relation of the block may take its current sign as its pre sign, and the start flags be
// recomputed, at this evaluation.
bool BlockRefreshAllowed(const ModelContext* sd, const BlockRecord* block);

// Relation k between a and b: evaluated and marked, as the root finder watches it.
void EvaluateRelation(ModelContext* sd, double a, double b, Relation k);
// Relation k inside a block: its pre sign refreshed first when the block allows it.
void EvaluateBlockRelation(ModelContext* sd, const BlockRecord* block, double a, double b, Relation k);
// Relation k not reached by this evaluation.
void SkipRelation(ModelContext* sd, Relation k);
inline int32_t Sign(const ModelContext* sd, Relation k) { return RelationSigns(sd)[k]; }

// Solves the block from the values now in the iteration vector. Each evaluation runs under a guard of its
// own: an unwound evaluation counts as failed (the solver steps back), or ends the solve at the start point.
BlockResult SolveClutchBlock(ModelContext* sd, const BlockEquations& equations);
inline bool BlockSolved(BlockResult result) { return result == BlockResult::kSolved || result == BlockResult::kUnsettled; }

} // namespace calvorin
