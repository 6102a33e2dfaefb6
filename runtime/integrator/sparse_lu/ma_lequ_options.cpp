// Result texts, options of the current state, and the option and statistics reports of the sparse LU.
#include <cstring>

#include "ma_lequ_sparse.h"
#include "ma_lequ_state_internal.h"
#include "ma_sparse_internal.h"

namespace {

// Translates code generation results into text and severity, sets solver options by key, and
// prints the options and statistics of a state. Result texts and option keys live in constant
// tables that are searched linearly, so a new result or another spelling of a key needs only a
// table row. Options are kept in the caller's state and not globally, so each state has its own
// tolerances and trace level.
struct ResultText {
    int code;
    const char* text;
    int severity;
};

constexpr ResultText kCodegenResults[] = {
    {MA_CODEGEN_FULL_RANK, "", 0},
    {MA_CODEGEN_SINGULAR, "MA_LequSparseCodegen: matrix singular", 1},
    {MA_CODEGEN_BAD_SIZE, "MA_LequSparseCodegen: line or column < 1", 2},
    {MA_CODEGEN_NO_MEMORY, "MA_LequSparseCodegen: not enough memory", 2},
    {MA_CODEGEN_BAD_TOLERANCES, "MA_LequSparseCodegen: tolerances not suitable", 1},
    {MA_CODEGEN_NOT_SPARSE, "MA_LequSparseCodegen: no sparse matrix", 2},
};

// Separates the meaning of an option from its spelling. DebugLevel is the one kind stored as an
// int; the others are doubles.
enum class OptionKind { DebugLevel, PivAbsTol, PivRelTol, GenerPivScope, DecompPivScope };

struct OptionKey {
    const char* key;
    OptionKind kind;
};

// Each tolerance or scope has two accepted spellings that lead to the same field: "egpivr" and
// "piv_rel_tol" both set piv_rel_tol. SparseDebug has just one.
constexpr OptionKey kOptionKeys[] = {
    {"SparseDebug", OptionKind::DebugLevel},
    {"egpiva", OptionKind::PivAbsTol},         {"piv_abs_tol", OptionKind::PivAbsTol},
    {"egpivr", OptionKind::PivRelTol},         {"piv_rel_tol", OptionKind::PivRelTol},
    {"egpivsw", OptionKind::GenerPivScope},    {"gener_piv_scope", OptionKind::GenerPivScope},
    {"egpivl", OptionKind::DecompPivScope},    {"decomp_piv_scope", OptionKind::DecompPivScope},
};

// Returns the address of the field inside S, so the caller can write through it. DebugLevel yields
// null, and the caller must handle that kind beforehand.
double* double_option(MA_LequSparseState& S, OptionKind kind) {
    switch (kind) {
        case OptionKind::PivAbsTol: return &S.piv_abs_tol;
        case OptionKind::PivRelTol: return &S.piv_rel_tol;
        case OptionKind::GenerPivScope: return &S.gener_piv_scope;
        case OptionKind::DecompPivScope: return &S.decomp_piv_scope;
        case OptionKind::DebugLevel: break;
    }
    return nullptr;
}

}  // namespace

extern "C" {

int MA_LequSparseMessage(int code, const char** text) {
    for (const ResultText& r : kCodegenResults) {
        if (r.code == code) {
            if (text != nullptr) {
                *text = r.text;
            }
            return r.severity;
        }
    }
    // An unknown code gives the same severity as full rank and leaves *text untouched, so callers
    // should preset it.
    return 0;
}

int MA_LequSparseSetOption(MA_LequSparseState* S, const char* key, const int* intValue, const double* doubleValue) {
    if (key == nullptr || S == nullptr) {
        return 1;
    }
    for (const OptionKey& option : kOptionKeys) {
        if (std::strcmp(option.key, key) != 0) {
            continue;
        }
        // Must come before the double branch, because double_option has no field for this kind and
        // its result is dereferenced unchecked. A doubleValue passed with this key is ignored.
        if (option.kind == OptionKind::DebugLevel) {
            if (intValue == nullptr) {
                return 1;
            }
            S->SparseDebug = *intValue;
            return 0;
        }
        if (doubleValue == nullptr) {
            return 1;
        }
        *double_option(*S, option.kind) = *doubleValue;
        return 0;
    }
    return 1;
}

int MA_LequSparsePrintOptions(const MA_LequSparseState* state, FILE* out) {
    if (state == nullptr) {
        return 1;
    }
    const MA_LequSparseState& S = *state;
    ma::say(out, "\n  sparse matrix solver");
    ma::say(out, "\n  piv_abs_tol  piv_rel_tol  gener_piv_scope  decomp_piv_scope  SparseDebug");
    ma::say(out, "\n  % 11.1e  % 11.1e  % 15.1e  % 16.1e  %11ld", S.piv_abs_tol, S.piv_rel_tol, S.gener_piv_scope,
            S.decomp_piv_scope, static_cast<long>(S.SparseDebug));
    return 0;
}

void MA_LequSparsePrintStatistics(const MA_LequSparseState* S, FILE* out) {
    ma::say(out, "\n  sparse matrix solver");
    ma::say(out, "\n  fill_ins  dec_code_length  sol_code_length  fill_ins_after_dec");
    ma::say(out, "\n %9ld  %15ld  %15ld  %18ld", static_cast<long>(S->statNonzerosBefore),
            static_cast<long>(S->statDecCodeLength), static_cast<long>(S->statSolCodeLength),
            static_cast<long>(S->statNonzerosAfter));
    ma::say(out, "\n  sec_nonzero_elements      rank");
    // Prints the growth in stored elements: 120 before and 150 after give 30.
    ma::say(out, "\n %21ld %9ld \n",
            static_cast<long>(S->statNonzerosAfter) - static_cast<long>(S->statNonzerosBefore),
            static_cast<long>(S->rank));
    if (S->criticalLine >= 0) {
        ma::say(out, "\n  critical position in case of singularity");
        ma::say(out, "\n  line:   %10d            column:   %10d \n", S->criticalLine, S->criticalColumn);
    }
}

}  // extern "C"
