// Small helpers shared by the integrator tests: owned vectors and records, a message recorder, problem set-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cvode.h"
#include "cvode_dense.h"
#include "nvector_serial.h"

namespace integrator_test {

struct VectorDeleter {
    void operator()(_generic_N_Vector* v) const { N_VDestroy(v); }
};
using Vector = std::unique_ptr<_generic_N_Vector, VectorDeleter>;

inline Vector make_vector(const std::vector<double>& values) {
    Vector v(N_VNew_Serial(static_cast<int>(values.size())));
    for (size_t i = 0; i < values.size(); i++) NV_Ith_S(v.get(), i) = values[i];
    return v;
}

struct MemoryDeleter {
    void operator()(void* mem) const { CVodeFree(&mem); }
};
using Memory = std::unique_ptr<void, MemoryDeleter>;

inline CVodeMem rec(const Memory& m) { return static_cast<CVodeMem>(m.get()); }

inline int zero_rhs(double, N_Vector, N_Vector ydot, void*) {
    N_VConst(0.0, ydot);
    return 0;
}

struct Message {
    int code;
    std::string module;
    std::string function;
    std::string text;
};

// Collects what the integrator reports through its error handler.
struct MessageLog {
    std::vector<Message> messages;
    const Message& last() const { return messages.back(); }
    static void handler(int code, const char* module, const char* function, char* msg, void* data) {
        static_cast<MessageLog*>(data)->messages.push_back({code, module, function, msg});
    }
};

// An allocated record with scalar tolerances and the recorder installed; dense Newton when iter is CV_NEWTON.
inline Memory make_problem(int lmm, int iter, int maxord, CVRhsFn f, void* f_data, double t0,
                           const std::vector<double>& y0, double rtol, double atol, MessageLog* log) {
    Memory mem(CVodeCreate(lmm, iter, maxord));
    Vector y = make_vector(y0);
    CVodeMalloc(mem.get(), f, t0, y.get(), CV_SS, rtol, &atol);
    CVodeSetFdata(mem.get(), f_data);
    if (log != nullptr) CVodeSetErrHandlerFn(mem.get(), MessageLog::handler, log);
    if (iter == CV_NEWTON) CVDense(mem.get(), static_cast<int>(y0.size()));
    return mem;
}

}  // namespace integrator_test
