// Serialised state of the integrator memory, so that a restored memory continues exactly where it was written.
//
// One routine walks the fields in their stored order for all modes (write, read, size, check). Layout: int32 and
// IEEE doubles, little-endian, no padding, no header; K history vectors (13 Adams, 6 BDF), N the vector length,
// nrt the number of zero functions, a vector block = length (int32) + its doubles:
//   uround | lmm iter itol | reltol | Sabstol (CV_SS) or a tolerance vector block (CV_SV, CV_WF) | zn[0..K-1] |
//   ewt acor tempv ftemp | tstopset istop | tstop | q qprime next_q qwait L |
//   hin h hprime next_h eta hscale tn tretlast | tau[0..K] | tq[0..5] | l[0..K-1] |
//   rl1 gamma gammap gamrat crate acnrm nlscoef | mnewt qmax mxstep maxcor mxhnil maxnef maxncf |
//   hmin hmax_inv etamax | nst nfe ncfn netf nni nsetups nhnil | etaqm1 etaq etaqp1 | lrw1 liw1 lrw liw |
//   qu nstlp | h0u hu saved_tq5 | jcur | tolsf | qmax_alloc indx_acor setupNonNull dampedRetry
//   VabstolMallocDone MallocDone | sldeton | ssdat[0..3][0] | nscon nor | nrtfn | iroots[nrt] | tlo thi trout |
//   glo[nrt] ghi[nrt] grout[nrt] | toutc ttol | taskc irfnd nge | rootCandidates[nrt] | numRootCandidates |
//   pre-signs[nrt] | rootStartSigns[nrt] | rootCrossings[nrt] | the six quadratic points | rootHysteresis |
//   rootEpsilon | linear solver block (its hooks) | user block (the user hooks).
//
// A stored block is read only into a memory of the same structure: method, tolerance type, vector length,
// allocated orders, number of zero functions and linear solver. The whole block is checked against the buffer's
// end and against the memory first (sizes, and the fields that index arrays); a misfit changes nothing.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>

#include "cvode_impl.h"
#include "sundials_serialization.h"

namespace {

constexpr const char* kMsgMisfit = "The serialized state does not fit this integrator memory.";
constexpr double kHuge = DBL_MAX;
// Rounding allowance of the step-size limits: a step set to a bound by scaling lands within it up to rounding.
constexpr double kBoundFuzz = 1e-8;
// The longest wait before an order change that the step sets (after repeated error-test failures).
constexpr int kLongestOrderWait = 10;

struct Pass {
    int mode;
    unsigned char* at;           // modes write and read
    const unsigned char* end;    // modes read and check
    CVBlockProbe probe{at, end};  // mode check
    long long size = 0;          // mode size
    const unsigned char* linearBlockAt = nullptr;  // found by mode check
    int linearBlockBytes = 0;                       // found by mode check, skipped by mode read
    double time = 0.0;                              // the block's tn (the stored one in mode check)
    double lastStep = 0.0;                          // the block's hu (the stored one in mode check)

    // An int field; mode check keeps it only when the stored value lies in [lo, hi]. Returns the field's value
    // (the stored one in mode check).
    int integer(int& field, int lo = INT_MIN, int hi = INT_MAX) {
        switch (mode) {
            case CV_SER_WRITE: cvWriteInt(&at, field); return field;
            case CV_SER_READ: field = cvReadInt(&at); return field;
            case CV_SER_SIZE: size += 4; return field;
            default: return probe.readIntIn(lo, hi);
        }
    }
    void integers(int* a, int count, int lo = INT_MIN, int hi = INT_MAX) {
        for (int k = 0; k < count; k++) integer(a[k], lo, hi);
    }
    // A double field; mode check keeps it only when the stored value is finite and lies in [lo, hi]. Returns the
    // field's value (the stored one in mode check).
    double real(double& field, double lo = -kHuge, double hi = kHuge) {
        switch (mode) {
            case CV_SER_WRITE: cvWriteDouble(&at, field); return field;
            case CV_SER_READ: field = cvReadDouble(&at); return field;
            case CV_SER_SIZE: size += 8; return field;
            default: {
                const unsigned char* stored = probe.take(1, 8);
                const double v = stored != nullptr ? CVBlockProbe::doubleAt(stored, 0) : 0.0;
                if (!(v >= lo && v <= hi)) probe.ok = false;  // NaN and infinities fail as well
                return v;
            }
        }
    }
    void reals(double* a, int count, double lo = -kHuge, double hi = kHuge) {
        for (int k = 0; k < count; k++) real(a[k], lo, hi);
    }
    // A vector block whose elements must be finite and at least lo.
    void vector(N_Vector v, double lo = -kHuge) {
        switch (mode) {
            case CV_SER_WRITE: SerializeNVector(&at, v); break;
            case CV_SER_READ: DeserializeNVector(&at, end, v); break;
            case CV_SER_SIZE: size += 4 + 8LL * NV_LENGTH_S(v); break;
            default: {
                const int n = NV_LENGTH_S(v);
                probe.readIntIn(n, n);
                const unsigned char* elements = probe.take(n, 8);
                for (int k = 0; elements != nullptr && k < n; k++) {
                    const double x = CVBlockProbe::doubleAt(elements, k);
                    if (!(x >= lo && x <= kHuge)) probe.ok = false;
                }
            }
        }
    }
    // A relation between stored fields that must hold (mode check).
    void require(bool holds) {
        if (mode == CV_SER_CHECK && !holds) probe.ok = false;
    }
    // Stand-in for an array the memory does not have: zeros are written, the stored values are skipped.
    void absentIntegers(int count) {
        for (int k = 0; k < count; k++) {
            int zero = 0;
            integer(zero);
        }
    }
    void absentVector(int length) {
        int stored = length;
        integer(stored, length, length);
        for (int k = 0; k < length; k++) {
            double zero = 0.0;
            real(zero);
        }
    }
};

void tolerance_part(Pass& p, CVodeMem m, int n) {
    if (m->itol == CV_SS) {
        p.real(m->Sabstol, 0.0);
    } else if (m->itol == CV_SV || m->itol == CV_WF) {
        // A memory with its own weight function has no tolerance vector; the block keeps its place.
        if (m->Vabstol != nullptr) {
            p.vector(m->Vabstol, 0.0);
        } else {
            p.absentVector(n);
        }
    }
}

bool has_linear_solver_hooks(CVodeMem m) {
    return m->cv_lser_write != nullptr && m->cv_lser_read != nullptr && m->cv_lser_size != nullptr &&
           m->cv_lser_check != nullptr;
}

// The linear solver's block; a memory without a linear solver has an empty one.
void linear_solver_block(Pass& p, CVodeMem m) {
    if (!has_linear_solver_hooks(m)) return;
    switch (p.mode) {
        case CV_SER_WRITE: m->cv_lser_write(m->lmem, &p.at); break;
        case CV_SER_READ: p.at += p.linearBlockBytes; break;  // already read, before any field changed
        case CV_SER_SIZE: p.size += m->cv_lser_size(m->lmem); break;
        default: {
            const int bytes = p.probe.ok ? m->cv_lser_check(m->lmem, p.probe.at, p.probe.end) : -1;
            p.linearBlockAt = p.probe.at;
            p.linearBlockBytes = bytes;
            p.probe.take(bytes, 1);
        }
    }
}

void user_block(Pass& p, CVodeMem m) {
    const int bytes = m->cv_user_ser_size != nullptr ? m->cv_user_ser_size(m->cv_user_ser_data) : 0;
    switch (p.mode) {
        case CV_SER_WRITE:
            if (m->cv_user_ser_write != nullptr) m->cv_user_ser_write(m->cv_user_ser_data, &p.at);
            break;
        case CV_SER_READ:
            if (m->cv_user_ser_read != nullptr) m->cv_user_ser_read(m->cv_user_ser_data, &p.at);
            break;
        case CV_SER_SIZE: p.size += bytes; break;
        default: p.probe.take(bytes, 1);
    }
}

// Signs are -1, 0 or 1; counters are never negative; flags are 0 or 1.
void root_part(Pass& p, CVodeMem m) {
    const int nrt = m->nrtfn;
    p.integer(m->nrtfn, nrt, nrt);
    p.integers(m->iroots, nrt, -1, 1);
    for (double* v : {&m->tlo, &m->thi, &m->trout}) p.real(*v);
    for (double* a : {m->glo, m->ghi, m->grout}) p.reals(a, nrt);
    p.real(m->toutc);
    p.real(m->ttol, 0.0);
    p.integer(m->taskc, 0, CV_ONE_STEP);
    p.integer(m->irfnd, 0, 1);
    p.integer(m->nge, 0);
    // Candidates index the zero functions.
    p.integers(m->rootCandidates, nrt, 0, nrt - 1);
    p.integer(m->numRootCandidates, -1, nrt);
    if (m->rootPreSigns != nullptr) {
        p.integers(m->rootPreSigns, nrt);
    } else {
        p.absentIntegers(nrt);
    }
    p.integers(m->rootStartSigns, nrt, -1, 1);
    p.integers(m->rootCrossings, nrt, 0);
    for (double* v : {&m->quadTLeft, &m->quadGLeft, &m->quadTRight, &m->quadGRight, &m->quadTMid, &m->quadGMid})
        p.real(*v);
    p.integer(m->rootHysteresis, 0, 1);
    p.real(m->rootEpsilon, 0.0);
}

// Every stored field in its order; the structure comes from the memory itself, which a stored block must match.
// Mode check also keeps every field within what it means (orders within the allocated ones, counters not
// negative, workspace counts those of this memory, tolerances and coefficients positive, step bounds ordered
// and the step inside them), so that a restored memory steps as one that was never interrupted could.
void transfer(Pass& p, CVodeMem m) {
    const int K = cvHistoryVectors(m->lmm);
    const int n = NV_LENGTH_S(m->ewt);
    const int qa = m->qmax_alloc;
    p.real(m->uround, m->uround, m->uround);
    p.integer(m->lmm, m->lmm, m->lmm);
    // Newton iteration needs a linear solver to solve with.
    p.integer(m->iter, CV_FUNCTIONAL, m->lsolve != nullptr ? CV_NEWTON : CV_FUNCTIONAL);
    p.integer(m->itol, m->itol, m->itol);
    p.real(m->reltol, 0.0);
    tolerance_part(p, m, n);
    for (int j = 0; j < K; j++) p.vector(m->zn[j]);
    p.vector(m->ewt, 0.0);
    for (N_Vector v : {m->acor, m->tempv, m->ftemp}) p.vector(v);
    p.integer(m->tstopset, 0, 1);
    p.integer(m->istop, 0, 1);
    p.real(m->tstop);
    // The orders index the history array and its coefficients.
    const int q = p.integer(m->q, 1, qa);
    p.integer(m->qprime, 0, qa);
    p.integer(m->next_q, 0, qa);
    p.integer(m->qwait, 0, std::max(qa + 1, kLongestOrderWait));
    p.integer(m->L, q + 1, q + 1);
    p.real(m->hin);
    const double h = p.real(m->h);
    // The step sizes the memory keeps besides h (the history's coefficients are built from them): whether one
    // points against h.
    bool keptStepAgainstH = false;
    auto keptStep = [&](double& field) { keptStepAgainstH |= p.real(field) * h < 0.0; };
    for (double* v : {&m->hprime, &m->next_h}) keptStep(*v);
    p.real(m->eta, 0.0);
    keptStep(m->hscale);
    p.time = p.real(m->tn);
    p.real(m->tretlast);
    for (int k = 0; k <= K; k++) keptStep(m->tau[k]);
    p.reals(m->tq, 6);
    p.reals(m->l, K);
    for (double* v : {&m->rl1, &m->gamma, &m->gammap, &m->gamrat}) p.real(*v);
    p.real(m->crate, 0.0);
    p.real(m->acnrm, 0.0);
    // The iteration limits and the Newton coefficient bound the work of every step; the runtime sets them once
    // for all its memories, so a stored block carries the receiving memory's own values.
    p.real(m->nlscoef, m->nlscoef, m->nlscoef);
    p.integer(m->mnewt, 0);
    const int qmax = p.integer(m->qmax, 1, qa);
    for (int* v : {&m->mxstep, &m->maxcor, &m->mxhnil, &m->maxnef, &m->maxncf}) p.integer(*v, *v, *v);
    const double hmin = p.real(m->hmin, 0.0);
    const double hmaxInv = p.real(m->hmax_inv, 0.0);
    p.real(m->etamax, DBL_MIN);
    const int nst = p.integer(m->nst, 0);
    for (int* v : {&m->nfe, &m->ncfn, &m->netf, &m->nni, &m->nsetups, &m->nhnil}) p.integer(*v, 0);
    for (double* v : {&m->etaqm1, &m->etaq, &m->etaqp1}) p.real(*v, 0.0);
    // The workspace counts are what this memory computed for its own arrays.
    for (int* v : {&m->lrw1, &m->liw1, &m->lrw, &m->liw}) p.integer(*v, *v, *v);
    p.integer(m->qu, 0, qa);
    p.integer(m->nstlp, 0);
    p.real(m->h0u);
    const double lastStep = p.lastStep = p.real(m->hu);
    keptStepAgainstH |= lastStep * h < 0.0;
    p.real(m->saved_tq5);
    p.integer(m->jcur, 0, 1);
    p.real(m->tolsf, 0.0);
    // The allocation flags say what the memory owns and must free: they must be the memory's own.
    p.integer(m->qmax_alloc, qa, qa);
    p.integer(m->indx_acor, 0, qa);
    p.integer(m->setupNonNull, 0, m->lsetup != nullptr ? 1 : 0);
    p.integer(m->dampedRetry, 0, 1);
    p.integer(m->VabstolMallocDone, m->VabstolMallocDone, m->VabstolMallocDone);
    p.integer(m->MallocDone, 1, 1);
    p.integer(m->sldeton, 0, 1);
    for (int i = 0; i < 4; i++) p.real(m->ssdat[i][0]);
    p.integer(m->nscon, 0);
    p.integer(m->nor, 0);
    // Step bounds ordered; once stepping, the step inside them and the order within the maximum.
    p.require(hmin * hmaxInv <= 1.0);
    const double habs = std::fabs(h);
    p.require(nst == 0 || (habs > 0.0 && habs >= hmin * (1.0 - kBoundFuzz) && habs * hmaxInv <= 1.0 + kBoundFuzz));
    p.require(nst == 0 || std::fabs(lastStep) * hmaxInv <= 1.0 + kBoundFuzz);
    p.require(q <= qmax);
    // Once stepping, every kept step size points the way h does (or is 0, never used yet): one of the other
    // sign makes the method's coefficients NaN, and the step never converges.
    p.require(nst == 0 || !keptStepAgainstH);
    root_part(p, m);
    linear_solver_block(p, m);
    user_block(p, m);
}

CVodeMem allocated(void* cvode_mem, const char* fname) {
    auto* m = static_cast<CVodeMem>(cvode_mem);
    if (!m->MallocDone) {
        cvProcessError(m, CV_NO_MALLOC, CV_MODULE, fname, MSG_NO_MALLOC);
        return nullptr;
    }
    return m;
}

bool valid_buffer(unsigned char** cursor, const unsigned char* end) {
    return cursor != nullptr && *cursor != nullptr && end != nullptr && end >= *cursor;
}

int deserialize(CVodeMem m, unsigned char** cursor, const unsigned char* end) {
    bool fits = valid_buffer(cursor, end);
    Pass check{CV_SER_CHECK, fits ? *cursor : nullptr, end};
    if (fits) {
        transfer(check, m);
        fits = check.probe.ok;
    }
    // The linear solver reads its block first: it may still refuse (memory), and nothing else has changed yet.
    if (fits && has_linear_solver_hooks(m)) {
        unsigned char* block = *cursor + (check.linearBlockAt - *cursor);
        fits = m->cv_lser_read(m->lmem, &block, end) == 0;
    }
    if (!fits) {
        cvProcessError(m, CV_ILL_INPUT, CV_MODULE, "CVodeDeserialize", kMsgMisfit);
        return CV_ILL_INPUT;
    }
    Pass read{CV_SER_READ, *cursor, end};
    read.linearBlockBytes = check.linearBlockBytes;
    transfer(read, m);
    // A fresh memory meets its weight function only at its first step, which a restored memory has behind it.
    if (m->itol != CV_WF) {
        m->efun = CVEwtSet;
        m->e_data = m;
    }
    const int bytes = static_cast<int>(read.at - *cursor);
    *cursor = read.at;
    return bytes;
}

}  // namespace

int cvSerializeMem(int mode, CVodeMem cv_mem, unsigned char** cursor, const unsigned char* end) {
    if (cv_mem == nullptr) return 0;
    static const char* const kNames[] = {"CVodeSerialize", "CVodeDeserialize", "CVodeGetSerializedSize",
                                         "CVodeDeserialize"};
    if (mode < CV_SER_WRITE || mode > CV_SER_CHECK) return 0;
    CVodeMem m = allocated(cv_mem, kNames[mode]);
    if (m == nullptr) return CV_NO_MALLOC;
    switch (mode) {
        case CV_SER_WRITE: {
            Pass write{CV_SER_WRITE, *cursor, nullptr};
            transfer(write, m);
            const int bytes = static_cast<int>(write.at - *cursor);
            *cursor = write.at;
            return bytes;
        }
        case CV_SER_READ: return deserialize(m, cursor, end);
        case CV_SER_SIZE: {
            Pass size{CV_SER_SIZE, nullptr, nullptr};
            transfer(size, m);
            return static_cast<int>(size.size);
        }
        default: {
            double time = 0.0, lastStep = 0.0;
            return cvCheckStoredBlock(m, cursor, end, &time, &lastStep);
        }
    }
}

int cvCheckStoredBlock(CVodeMem cv_mem, unsigned char** cursor, const unsigned char* end, double* time,
                       double* lastStep) {
    *time = *lastStep = 0.0;
    if (cv_mem == nullptr || !valid_buffer(cursor, end)) return -1;
    Pass check{CV_SER_CHECK, *cursor, end};
    transfer(check, cv_mem);
    const int walked = check.probe.walked(*cursor);
    if (walked > 0) {
        *time = check.time;
        *lastStep = check.lastStep;
    }
    return walked;
}

extern "C" {

int CVodeSerialize(void* cvode_mem, unsigned char** cursor) {
    return cvSerializeMem(CV_SER_WRITE, static_cast<CVodeMem>(cvode_mem), cursor, nullptr);
}

int CVodeDeserialize(void* cvode_mem, unsigned char** cursor, const unsigned char* end) {
    return cvSerializeMem(CV_SER_READ, static_cast<CVodeMem>(cvode_mem), cursor, end);
}

int CVodeGetSerializedSize(void* cvode_mem) {
    return cvSerializeMem(CV_SER_SIZE, static_cast<CVodeMem>(cvode_mem), nullptr, nullptr);
}

int CVodeSetUserSerialization(void* cvode_mem, CVSerializeFn write, CVSerializeFn read, CVSerializedSizeFn size,
                              void* data) {
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, CV_MEM_NULL, CV_MODULE, "CVodeSetUserSerialization", MSG_NULL_MEM);
        return CV_MEM_NULL;
    }
    auto* m = static_cast<CVodeMem>(cvode_mem);
    m->cv_user_ser_write = write;
    m->cv_user_ser_read = read;
    m->cv_user_ser_size = size;
    m->cv_user_ser_data = data;
    return CV_SUCCESS;
}

}  // extern "C"
