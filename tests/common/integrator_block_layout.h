// Where fields lie in the integrator block of a common-runtime FMU state, for tests that damage one of them.
#pragma once

#include <stddef.h>

namespace integrator_block {
// A BDF memory (six history vectors) with a tolerance vector, for n states; offsets from the block's start.
constexpr size_t kHistory = 6;
constexpr size_t Vector(size_t n) { return 4 + 8 * n; }
constexpr size_t Orders(size_t n) { return 44 + (kHistory + 5) * Vector(n); } // q qprime next_q qwait L
constexpr size_t Steps(size_t n) { return Orders(n) + 20; }                   // hin h hprime next_h eta ...
constexpr size_t Newton(size_t n) { return Steps(n) + 64 + 8 * (kHistory + 1) + 48 + 8 * kHistory; }
constexpr size_t Limits(size_t n) { return Newton(n) + 56; }  // mnewt qmax mxstep maxcor mxhnil maxnef maxncf
constexpr size_t Bounds(size_t n) { return Limits(n) + 28; }  // hmin hmax_inv etamax
constexpr size_t Counters(size_t n) { return Bounds(n) + 24; } // nst nfe ncfn netf nni nsetups nhnil
constexpr size_t Workspace(size_t n) { return Counters(n) + 28 + 24; } // lrw1 liw1 lrw liw
constexpr size_t Time(size_t n) { return Steps(n) + 48; }               // tn, after hin h hprime next_h eta hscale
// The driver's position on the time grid opens the runtime's addition after the persisted layout, behind the
// addition's mark; its first field is the driver's time.
constexpr size_t kGridPositionBytes = 108;
constexpr size_t kGridPositionAfterPersisted = 4;
// The slave part opens the state: three flags and the slave's state, then its communication point and end.
constexpr size_t kCommunicationPoint = 16;
constexpr size_t kCommunicationEnd = 24;
} // namespace integrator_block
