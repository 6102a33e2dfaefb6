// Serialised state of the integrator memory: sizes, byte-identical round trips, restored runs that continue bit
// for bit, and blocks that do not fit the receiving memory.
#include <gtest/gtest.h>

#include <cstring>

#include "cvode_impl.h"
#include "integrator_problems.h"
#include "sundials_serialization.h"

using namespace integrator_test;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes serialize(void* mem) {
    Bytes bytes(static_cast<size_t>(CVodeGetSerializedSize(mem)));
    unsigned char* cursor = bytes.data();
    EXPECT_EQ(CVodeSerialize(mem, &cursor), static_cast<int>(bytes.size()));
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    return bytes;
}

int unit_weights(N_Vector, N_Vector ewt, void*) {
    N_VConst(1.0, ewt);
    return 0;
}

// Size of the integrator block with the dense solver: fixed part, tolerance part, history and work vectors,
// coefficient arrays, root arrays, then the dense block.
int expected_size(int lmm, int itol, int n, int nrt) {
    const int K = lmm == CV_ADAMS ? 13 : 6;
    const int T = itol == CV_SS ? 8 : 4 + 8 * n;
    return 584 + T + (K + 4) * (4 + 8 * n) + 8 * (2 * K + 1) + 44 * nrt + (16 * n * n + 4 * n + 40);
}

struct SizeCase {
    int lmm, maxord, itol, n, nrt;
};

TEST(IntegratorSerialization, SizesFollowTheLayout) {
    const SizeCase cases[] = {
        {CV_BDF, 5, CV_SV, 2, 1}, {CV_BDF, 2, CV_SV, 2, 1}, {CV_BDF, 5, CV_SS, 3, 0},  {CV_ADAMS, 12, CV_SV, 1, 2},
        {CV_ADAMS, 4, CV_SS, 4, 3}, {CV_BDF, 5, CV_WF, 2, 0}, {CV_ADAMS, 12, CV_WF, 3, 1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "lmm " << c.lmm << " maxord " << c.maxord << " itol " << c.itol << " n "
                                        << c.n << " nrt " << c.nrt);
        Memory mem(CVodeCreate(c.lmm, CV_NEWTON, c.maxord));
        Vector y = make_vector(std::vector<double>(static_cast<size_t>(c.n), 1.0));
        Vector atol = make_vector(std::vector<double>(static_cast<size_t>(c.n), 1e-8));
        double satol = 1e-8;
        ASSERT_EQ(CVodeMalloc(mem.get(), zero_rhs, 0.0, y.get(), c.itol == CV_SS ? CV_SS : CV_SV, 1e-6,
                              c.itol == CV_SS ? static_cast<void*>(&satol) : atol.get()),
                  CV_SUCCESS);
        if (c.itol == CV_WF) CVodeSetEwtFn(mem.get(), unit_weights, nullptr);
        ASSERT_EQ(CVDense(mem.get(), c.n), CVDENSE_SUCCESS);
        std::vector<int> signs(static_cast<size_t>(c.nrt), 0);
        if (c.nrt > 0) {
            CVodeRootInit(mem.get(), c.nrt, first_component, nullptr);
            CVodeSetRootSigns(mem.get(), signs.data());
        }
        // The history part has K vectors whatever the maximum order; a memory's own weight function leaves
        // the tolerance vector's place filled with zeros.
        EXPECT_EQ(CVodeGetSerializedSize(mem.get()), expected_size(c.lmm, c.itol, c.n, c.nrt));
        Bytes bytes = serialize(mem.get());
        unsigned char* cursor = bytes.data();
        EXPECT_EQ(CVodeDeserialize(mem.get(), &cursor, bytes.data() + bytes.size()), static_cast<int>(bytes.size()));
        EXPECT_EQ(serialize(mem.get()), bytes);
    }
    // The worked case: BDF, N = 2, one zero function, dense solver, no user block.
    EXPECT_EQ(expected_size(CV_BDF, CV_SV, 2, 1), 1064);
}

struct UserBlock {
    int writes = 0, reads = 0;
    static int write(void* data, unsigned char** cursor) {
        static_cast<UserBlock*>(data)->writes++;
        for (int k = 0; k < 3; k++) cvWriteInt(cursor, 7);
        return 0;
    }
    static int read(void* data, unsigned char** cursor) {
        static_cast<UserBlock*>(data)->reads++;
        *cursor += 12;
        return 0;
    }
    static int size(void*) { return 12; }
};

TEST(IntegratorSerialization, NullMemoryUnallocatedMemoryAndUserBlock) {
    unsigned char byte = 0;
    unsigned char* cursor = &byte;
    EXPECT_EQ(CVodeSerialize(nullptr, &cursor), 0);
    EXPECT_EQ(CVodeDeserialize(nullptr, &cursor, &byte + 1), 0);
    EXPECT_EQ(CVodeGetSerializedSize(nullptr), 0);
    EXPECT_EQ(cursor, &byte);
    EXPECT_EQ(CVodeSetUserSerialization(nullptr, nullptr, nullptr, nullptr, nullptr), CV_MEM_NULL);

    MessageLog log;
    Memory bare(CVodeCreate(CV_BDF, CV_NEWTON, 5));
    CVodeSetErrHandlerFn(bare.get(), MessageLog::handler, &log);
    EXPECT_EQ(CVodeGetSerializedSize(bare.get()), CV_NO_MALLOC);
    EXPECT_EQ(CVodeSerialize(bare.get(), &cursor), CV_NO_MALLOC);
    EXPECT_EQ(log.last().text, "Attempt to call before CVodeMalloc.");

    Memory mem = make_problem(CV_BDF, CV_NEWTON, 5, zero_rhs, nullptr, 0.0, {1.0, 2.0}, 1e-6, 1e-8, &log);
    const int plain = CVodeGetSerializedSize(mem.get());
    UserBlock user;
    ASSERT_EQ(CVodeSetUserSerialization(mem.get(), UserBlock::write, UserBlock::read, UserBlock::size, &user), 0);
    EXPECT_EQ(CVodeGetSerializedSize(mem.get()), plain + 12);
    Bytes bytes = serialize(mem.get());
    EXPECT_EQ(user.writes, 1);
    int last = 0;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last, 7);
    // A buffer that ends inside the user block is refused before the user's reader runs.
    cursor = bytes.data();
    EXPECT_EQ(CVodeDeserialize(mem.get(), &cursor, bytes.data() + bytes.size() - 1), CV_ILL_INPUT);
    EXPECT_EQ(user.reads, 0);
    EXPECT_EQ(CVodeDeserialize(mem.get(), &cursor, bytes.data() + bytes.size()), static_cast<int>(bytes.size()));
    EXPECT_EQ(user.reads, 1);
}

TEST(IntegratorSerialization, EmptyVectorBlockIsItsLengthAlone) {
    Vector empty(N_VNew_Serial(0));
    Bytes bytes(4, 0xff);
    unsigned char* cursor = bytes.data();
    SerializeNVector(&cursor, empty.get());
    EXPECT_EQ(cursor, bytes.data() + 4);
    EXPECT_EQ(bytes, Bytes(4, 0));
    cursor = bytes.data();
    EXPECT_EQ(DeserializeNVector(&cursor, bytes.data() + 4, empty.get()), 0);
    EXPECT_EQ(cursor, bytes.data() + 4);
    // A block that claims more elements than the buffer holds, or another length, is refused unread.
    Vector two = make_vector({1.0, 2.0});
    cursor = bytes.data();
    EXPECT_EQ(DeserializeNVector(&cursor, bytes.data() + 4, two.get()), -1);
    EXPECT_EQ(cursor, bytes.data());
}

// Uninterrupted, and interrupted after half the outputs with the state restored into a fresh memory: the two
// runs are the same bit for bit, and the restored memory writes the block it read byte for byte.
TEST(IntegratorSerialization, RestoredRunContinuesBitForBit) {
    for (AttachFn attach : {attach_dense, attach_sparse}) {
        for (const Problem& p : classic_problems()) {
            SCOPED_TRACE(testing::Message() << p.name << (attach == attach_dense ? ", dense" : ", sparse"));
            const size_t half = p.outputs.size() / 2;
            std::vector<int> signs_a, signs_b, signs_c;
            Memory whole = make_classic(p, signs_a, nullptr);
            attach(whole.get(), p);
            std::vector<double> expected;
            ASSERT_EQ(integrate(whole.get(), p, 0, p.outputs.size(), expected), CV_SUCCESS);

            Memory first = make_classic(p, signs_b, nullptr);
            attach(first.get(), p);
            std::vector<double> trace;
            ASSERT_EQ(integrate(first.get(), p, 0, half, trace), CV_SUCCESS);
            const Bytes state = serialize(first.get());
            first.reset();

            Memory second = make_classic(p, signs_c, nullptr);
            attach(second.get(), p);
            unsigned char* cursor = const_cast<unsigned char*>(state.data());
            ASSERT_EQ(CVodeDeserialize(second.get(), &cursor, state.data() + state.size()),
                      static_cast<int>(state.size()));
            EXPECT_EQ(serialize(second.get()), state);
            ASSERT_EQ(integrate(second.get(), p, half, p.outputs.size(), trace), CV_SUCCESS);

            ASSERT_EQ(trace.size(), expected.size());
            EXPECT_EQ(std::memcmp(trace.data(), expected.data(), trace.size() * sizeof(double)), 0);
            EXPECT_EQ(serialize(second.get()), serialize(whole.get()));
        }
    }
}

// A memory with y' = -y on two components, one zero function and the dense solver, stepped to t = 1.
struct Stepped {
    std::vector<int> signs;
    MessageLog log;
    Memory mem;
    Stepped(int lmm, int n, int nrt, int iter = CV_NEWTON) {
        mem = Memory(CVodeCreate(lmm, iter, lmm == CV_BDF ? 5 : 12));
        Vector y = make_vector(std::vector<double>(static_cast<size_t>(n), 1.0));
        double atol = 1e-8;
        CVodeMalloc(mem.get(), decay_all, 0.0, y.get(), CV_SS, 1e-6, &atol);
        CVodeSetErrHandlerFn(mem.get(), MessageLog::handler, &log);
        if (iter == CV_NEWTON) CVDense(mem.get(), n);
        signs.assign(static_cast<size_t>(nrt), 0);
        if (nrt > 0) {
            CVodeRootInit(mem.get(), nrt, first_component, nullptr);
            CVodeSetRootSigns(mem.get(), signs.data());
        }
        Vector out = make_vector(std::vector<double>(static_cast<size_t>(n), 0.0));
        double t = 0.0;
        CVode(mem.get(), 1.0, out.get(), &t, CV_NORMAL);
    }
    static int decay_all(double, N_Vector y, N_Vector ydot, void*) {
        N_VScale(-1.0, y, ydot);
        return 0;
    }
};

void put_int(Bytes& bytes, size_t offset, int value) { std::memcpy(bytes.data() + offset, &value, 4); }

TEST(IntegratorSerialization, MisfitBlocksAreRefusedAndChangeNothing) {
    Stepped source(CV_BDF, 2, 1);
    const Bytes good = serialize(source.mem.get());
    ASSERT_EQ(good.size(), 1064u - (4u + 8u * 2u) + 8u);  // a scalar tolerance in place of the vector block

    // Offsets in the block written by source (scalar tolerance, N = 2, K = 6, nrt = 1).
    constexpr size_t kLmm = 8, kQ = 8 + 12 + 8 + 8 + 10 * 20 + 8 + 8, kL = kQ + 16;
    const size_t integrator_end = good.size() - 112;
    const size_t candidates = integrator_end - 80, pivots = integrator_end + 12 + 32;

    struct Misfit {
        const char* what;
        Bytes bytes;
        size_t end;
    };
    std::vector<Misfit> misfits;
    for (size_t end : {size_t{0}, size_t{3}, kQ, integrator_end, good.size() - 1})
        misfits.push_back({"truncated", good, end});
    auto damaged = [&](const char* what, size_t offset, int value) {
        Bytes bytes = good;
        put_int(bytes, offset, value);
        misfits.push_back({what, bytes, bytes.size()});
    };
    damaged("other method", kLmm, CV_ADAMS);
    damaged("order beyond the history", kQ, 9);
    damaged("L not q + 1", kL, 5);
    damaged("root candidate out of range", candidates, 1);
    damaged("pivot out of range", pivots, 2);
    damaged("other vector length", 28 + 8 + 0, 3);

    Stepped target(CV_BDF, 2, 1);
    const Bytes before = serialize(target.mem.get());
    for (const Misfit& m : misfits) {
        SCOPED_TRACE(testing::Message() << m.what << ", " << m.end << " bytes");
        unsigned char* cursor = const_cast<unsigned char*>(m.bytes.data());
        EXPECT_EQ(CVodeDeserialize(target.mem.get(), &cursor, m.bytes.data() + m.end), CV_ILL_INPUT);
        EXPECT_EQ(cursor, m.bytes.data());
        EXPECT_EQ(target.log.last().code, CV_ILL_INPUT);
        EXPECT_EQ(target.log.last().text, "The serialized state does not fit this integrator memory.");
        EXPECT_EQ(serialize(target.mem.get()), before);
    }

    // Memories of another structure refuse the good block.
    Stepped other_n(CV_BDF, 3, 1), other_nrt(CV_BDF, 2, 0), other_method(CV_ADAMS, 2, 1),
        functional(CV_BDF, 2, 1, CV_FUNCTIONAL);
    for (Stepped* other : {&other_n, &other_nrt, &other_method, &functional}) {
        const Bytes own = serialize(other->mem.get());
        unsigned char* cursor = const_cast<unsigned char*>(good.data());
        EXPECT_EQ(CVodeDeserialize(other->mem.get(), &cursor, good.data() + good.size()), CV_ILL_INPUT);
        EXPECT_EQ(serialize(other->mem.get()), own);
    }
    // The good block itself is read, and a longer buffer is fine: the block knows where it ends.
    Bytes longer = good;
    longer.resize(good.size() + 16, 0);
    unsigned char* cursor = longer.data();
    EXPECT_EQ(CVodeDeserialize(target.mem.get(), &cursor, longer.data() + longer.size()), static_cast<int>(good.size()));
    EXPECT_EQ(serialize(target.mem.get()), good);
}

}  // namespace
