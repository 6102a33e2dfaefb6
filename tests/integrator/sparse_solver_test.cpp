// Sparse linear solver module: code generation and replay, the added diagonal, agreement with the dense module
// on the classic problems, and its serialised block.
#include <gtest/gtest.h>

#include <cstring>

#include "cvode_impl.h"
#include "integrator_problems.h"
#include "sundials_serialization.h"

using namespace integrator_test;

namespace {

using Bytes = std::vector<unsigned char>;
using Pattern = std::vector<std::vector<int>>;

// A memory of n equations with the sparse solver over the pattern; the Jacobian comes from the table J.
struct Attached {
    MessageLog log;
    Memory mem;
    CVodeMem m;
    CVSparseMem s;
    std::vector<double> J;  // line-major n x n, read through the pattern
    Vector y, fy, t1, t2, t3;
    int n;
    explicit Attached(const Pattern& pattern) : n(static_cast<int>(pattern.size())) {
        mem = make_problem(CV_BDF, CV_FUNCTIONAL, 5, zero_rhs, nullptr, 0.0, std::vector<double>(pattern.size(), 1.0),
                           1e-6, 1e-8, &log);
        m = rec(mem);
        CVSparse(mem.get(), n);
        s = static_cast<CVSparseMem>(m->lmem);
        install_pattern(s, pattern);
        CVSparseBuildColumnIndex(s);
        CVSparseSavePattern(s);
        CVSparseSetJacFn(mem.get(), table_jac, this);
        CVSparseInit(m);
        for (Vector* v : {&y, &fy, &t1, &t2, &t3}) *v = make_vector(std::vector<double>(pattern.size(), 0.0));
        m->gamma = m->gammap = 1.0;
        m->gamrat = 1.0;
    }
    static int table_jac(int n, double, N_Vector, N_Vector, void* data, N_Vector, N_Vector, N_Vector) {
        auto* self = static_cast<Attached*>(data);
        const MA_SparseMatrix& P = self->s->saved;
        for (int l = 0; l < n; l++)
            for (int e = P.startline[l]; e < P.startline[l + 1]; e++)
                self->s->A.value[e] = self->J[static_cast<size_t>(l * n + P.col[e])];
        return 0;
    }
    int setup(int convfail, int* jcur) {
        return CVSparseSetup(m, convfail, y.get(), fy.get(), jcur, t1.get(), t2.get(), t3.get());
    }
    std::vector<double> solve(const std::vector<double>& rhs) {
        Vector b = make_vector(rhs);
        EXPECT_EQ(CVSparseSolve(m, b.get(), nullptr, nullptr, nullptr), 0);
        std::vector<double> x(rhs.size());
        for (size_t i = 0; i < x.size(); i++) x[i] = NV_Ith_S(b.get(), i);
        return x;
    }
};

TEST(SparseSolver, GeneratesOnceReplaysAndRegeneratesAfterASmallPivot) {
    Attached a(Pattern{{0, 1}, {0, 1}});
    a.J = {0.0, 0.0, 0.0, 0.0};  // M = I
    int jcur = 0;
    ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);
    int value = 0;
    EXPECT_EQ(jcur, 1);
    CVSparseGetNumJacEvals(a.mem.get(), &value);
    EXPECT_EQ(value, 1);
    CVSparseGetNumCodeGen(a.mem.get(), &value);
    EXPECT_EQ(value, 1);
    CVSparseGetNumDecomp(a.mem.get(), &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(a.solve({3.0, 4.0}), (std::vector<double>{3.0, 4.0}));

    // A later step within 50 of the last Jacobian, no failure: the saved Jacobian is reused and the code replayed.
    a.m->nst = 1;
    ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);
    EXPECT_EQ(jcur, 0);
    CVSparseGetNumDecomp(a.mem.get(), &value);
    EXPECT_EQ(value, 1);
    CVSparseGetNumCodeGen(a.mem.get(), &value);
    EXPECT_EQ(value, 1);

    // New Jacobian with M = [[0, -1], [-1, 1]]: the replayed first pivot is 0, so pivots are searched anew.
    a.J = {1.0, 1.0, 1.0, 0.0};
    ASSERT_EQ(a.setup(CV_FAIL_OTHER, &jcur), 0);
    CVSparseGetNumDecomp(a.mem.get(), &value);
    EXPECT_EQ(value, 2);
    CVSparseGetNumCodeGen(a.mem.get(), &value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(a.s->A.nel, a.s->S.nelDecomposed);
    // -x1 = 1, -x0 + x1 = 2.
    EXPECT_EQ(a.solve({1.0, 2.0}), (std::vector<double>{-3.0, -1.0}));
}

TEST(SparseSolver, MissingDiagonalsAreAddedAndZeroedBeforeEachJacobian) {
    // y0' = y1, y1' = 0: no diagonal element in the model's pattern at all.
    Attached a(Pattern{{1}, {}});
    EXPECT_EQ(a.s->nAddedDiag, 2);
    a.J = {0.0, 2.0, 0.0, 0.0};
    a.m->gamma = a.m->gammap = 0.5;
    a.s->A.value[a.s->addedDiag[0]] = 7.0;  // stale values never reach M
    a.s->A.value[a.s->addedDiag[1]] = 7.0;
    int jcur = 0;
    ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);
    // M = [[1, -1], [0, 1]]: x1 = 2, x0 - x1 = 1.
    EXPECT_EQ(a.solve({1.0, 2.0}), (std::vector<double>{3.0, 2.0}));
}

TEST(SparseSolver, BdfScalingGettersAndFailures) {
    Attached a(Pattern{{0}, {1}});
    a.J = {0.0, 0.0, 0.0, 0.0};
    int jcur = 0;
    ASSERT_EQ(a.setup(CV_NO_FAILURES, &jcur), 0);
    a.m->gamrat = 3.0;  // scaled by 2 / (1 + gamrat)
    EXPECT_EQ(a.solve({2.0, 4.0}), (std::vector<double>{1.0, 2.0}));
    a.m->lmm = CV_ADAMS;
    EXPECT_EQ(a.solve({2.0, 4.0}), (std::vector<double>{2.0, 4.0}));

    int lenrw = -1, leniw = -1;
    EXPECT_EQ(CVSparseGetWorkSpace(a.mem.get(), &lenrw, &leniw), 0);
    EXPECT_EQ(lenrw, 0);
    EXPECT_EQ(leniw, 0);
    char* name = CVSparseGetReturnFlagName(-4);
    EXPECT_STREQ(name, "CVSPARSE_MEM_FAIL");
    std::free(name);
    name = CVSparseGetReturnFlagName(-7);
    EXPECT_STREQ(name, "NONE");
    std::free(name);
    int out = 0;
    EXPECT_EQ(CVSparseGetNumElim(nullptr, &out), CVSPARSE_MEM_NULL);
    Memory bare = make_problem(CV_BDF, CV_FUNCTIONAL, 5, zero_rhs, nullptr, 0.0, {1.0}, 1e-6, 1e-8, &a.log);
    EXPECT_EQ(CVSparseGetNumElim(bare.get(), &out), CVSPARSE_SMEM_NULL);
    EXPECT_EQ(a.log.last().text, "CVSPARSE memory is NULL.");

    // Without a Jacobian function the set-up fails instead of calling through null.
    Attached b(Pattern{{0}});
    CVSparseSetJacFn(b.mem.get(), nullptr, nullptr);
    b.s->jac = nullptr;
    EXPECT_EQ(b.setup(CV_NO_FAILURES, &jcur), -1);
    CVSparseGetLastFlag(b.mem.get(), &out);
    EXPECT_EQ(out, CVSPARSE_JACFUNC_UNRECVR);
    // Without factors the solve fails instead of handing back a stale solution.
    Vector rhs = make_vector({1.0});
    EXPECT_EQ(CVSparseSolve(b.m, rhs.get(), nullptr, nullptr, nullptr), -1);
}

// The two modules integrate the same problem to within the problem's tolerances of each other. Their LU factors
// round differently, so the step sequences part and the runs differ by their global errors, which on the
// oscillators grow over the periods to some hundred local tolerances (scaled by the largest magnitude seen).
TEST(SparseSolver, AgreesWithTheDenseModuleOnTheClassicProblems) {
    for (const Problem& p : classic_problems()) {
        SCOPED_TRACE(p.name);
        std::vector<int> signs_dense, signs_sparse;
        Memory dense = make_classic(p, signs_dense, nullptr);
        attach_dense(dense.get(), p);
        Memory sparse = make_classic(p, signs_sparse, nullptr);
        attach_sparse(sparse.get(), p);
        std::vector<double> expected, trace;
        ASSERT_EQ(integrate(dense.get(), p, 0, p.outputs.size(), expected), CV_SUCCESS);
        ASSERT_EQ(integrate(sparse.get(), p, 0, p.outputs.size(), trace), CV_SUCCESS);
        ASSERT_EQ(trace.size(), expected.size());
        const size_t stride = p.y0.size() + 1;
        std::vector<double> largest(stride, 0.0);
        for (size_t k = 0; k < expected.size(); k++) largest[k % stride] = std::max(largest[k % stride], std::fabs(expected[k]));
        for (size_t k = 0; k < trace.size(); k++) {
            const size_t i = k % stride;
            const double scale = p.rtol * largest[i] + (i == 0 ? 0.0 : p.atol[i - 1]);
            EXPECT_NEAR(trace[k], expected[k], 1000.0 * scale) << "entry " << k;
        }
        int codegen = 0, decomp = 0, nje = 0;
        CVSparseGetNumCodeGen(sparse.get(), &codegen);
        CVSparseGetNumDecomp(sparse.get(), &decomp);
        CVSparseGetNumJacEvals(sparse.get(), &nje);
        EXPECT_GE(codegen, 1);
        EXPECT_GE(decomp, 1);
        EXPECT_GE(nje, 1);
    }
}

Bytes serialize(void* mem) {
    Bytes bytes(static_cast<size_t>(CVodeGetSerializedSize(mem)));
    unsigned char* cursor = bytes.data();
    EXPECT_EQ(CVodeSerialize(mem, &cursor), static_cast<int>(bytes.size()));
    return bytes;
}

// Robertson with the sparse module after a few outputs, and the offset of its sparse block.
struct SparseRun {
    std::vector<int> signs;
    MessageLog log;
    Memory mem;
    explicit SparseRun(int outputs) {
        const Problem& p = classic_problems()[2];
        mem = make_classic(p, signs, &log);
        attach_sparse(mem.get(), p);
        std::vector<double> trace;
        integrate(mem.get(), p, 0, static_cast<size_t>(outputs), trace);
    }
    CVSparseMem sparse() const { return static_cast<CVSparseMem>(rec(mem)->lmem); }
    size_t block_offset() const { return static_cast<size_t>(CVodeGetSerializedSize(mem.get()) - CVSparseSerializedSize(sparse())); }
};

void put_int(Bytes& bytes, size_t offset, int value) { std::memcpy(bytes.data() + offset, &value, 4); }

TEST(SparseSolver, SerializedBlockMisfitsAreRefusedAndChangeNothing) {
    SparseRun source(3);
    const Bytes good = serialize(source.mem.get());
    const size_t block = source.block_offset();
    CVSparseMem s = source.sparse();
    ASSERT_GT(s->S.decLength, 0);
    // Offsets inside the sparse block (n = 3): n, then matrix A.
    const size_t a_nel = block + 4 + 12;
    const size_t a_end = block + 4 + 24 + 12LL * s->A.nel + 4LL * (s->A.nlin + 1) + 4;
    const size_t saved_end = a_end + 24 + 12LL * s->saved.nel + 4LL * (s->saved.nlin + 1) + 4;
    const size_t dec_code = saved_end + 16 * 4 + 4 * 8 + 4 + 4 * 3 + 4 + 4 * 3 + 4;  // isort, jsort, no zeros
    const size_t col_index = good.size() - 28 - 24 - 16 - 36;  // before counters, diagonals, colStart
    ASSERT_EQ(s->S.rank, 3);

    struct Misfit {
        const char* what;
        size_t offset;
        int value;
        size_t end;
    };
    const Misfit misfits[] = {
        {"truncated in the block", 0, 0, block + 40},
        {"truncated in the codes", 0, 0, dec_code + 8},
        {"truncated before the counters", 0, 0, good.size() - 4},
        {"other system size", block, 4, good.size()},
        {"more elements than the capacity", a_nel, 10, good.size()},
        {"a full description", a_nel + 8, MA_FLAG_FULL_DESCRIPTION, good.size()},
        {"code index beyond the factors", dec_code, 1000, good.size()},
        {"column index beyond the capacity", col_index, 9, good.size()},
    };
    SparseRun target(2);
    const Bytes before = serialize(target.mem.get());
    for (const Misfit& m : misfits) {
        SCOPED_TRACE(m.what);
        Bytes bytes = good;
        if (m.offset != 0) put_int(bytes, m.offset, m.value);
        unsigned char* cursor = bytes.data();
        EXPECT_EQ(CVodeDeserialize(target.mem.get(), &cursor, bytes.data() + m.end), CV_ILL_INPUT);
        EXPECT_EQ(cursor, bytes.data());
        EXPECT_EQ(serialize(target.mem.get()), before);
    }
    // The good block is read in full, and the memory then writes it byte for byte.
    unsigned char* cursor = const_cast<unsigned char*>(good.data());
    EXPECT_EQ(CVodeDeserialize(target.mem.get(), &cursor, good.data() + good.size()), static_cast<int>(good.size()));
    EXPECT_EQ(serialize(target.mem.get()), good);
    // A dense memory of the same problem refuses the sparse block.
    std::vector<int> signs;
    MessageLog log;
    Memory dense = make_classic(classic_problems()[2], signs, &log);
    attach_dense(dense.get(), classic_problems()[2]);
    cursor = const_cast<unsigned char*>(good.data());
    EXPECT_EQ(CVodeDeserialize(dense.get(), &cursor, good.data() + good.size()), CV_ILL_INPUT);
}

}  // namespace
