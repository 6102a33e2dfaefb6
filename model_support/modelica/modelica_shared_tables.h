// The process-wide cache of table matrices read from files, shared by every table object of the same file
// and matrix name; a matrix is released with the last object that uses it. One lock guards the cache, another
// keeps the reading into it to one thread at a time.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace modelica_tables {

struct TableMatrix {
    std::vector<double> values; // row-major
    size_t rows = 0;
    size_t cols = 0;
    double At(size_t i, size_t j) const { return values[i * cols + j]; }
};

using SharedMatrix = std::shared_ptr<const TableMatrix>;

// A mutex that knows the thread holding it, so that a fork() from that thread neither waits for it nor frees it,
// and a forked child makes it anew when a thread of the parent held it. A POSIX mutex, made anew in the child as
// the C library makes its own locks there: storage that a static initializer sets free again (a language mutex
// held by a thread the child does not have cannot be made anew without leaving the language's rules).
class OwnedLock {
public:
    void lock() {
        pthread_mutex_lock(&mutex_);
        owner_.store(pthread_self(), std::memory_order_relaxed);
    }
    void unlock() {
        owner_.store(pthread_t{}, std::memory_order_relaxed);
        pthread_mutex_unlock(&mutex_);
    }
    // Only this thread ever stores its own id: the answer is exact for it.
    bool HeldByThisThread() const { return pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self()); }
    // In a forked child: held by a thread of the parent, which the child does not have, the lock is made anew
    // (free). Held by the thread that forked, the child's only thread, it stays that thread's to let go of.
    void FreeIfHeldByAnotherThread() {
        if (HeldByThisThread()) return;
        mutex_ = kFree;
        owner_.store(pthread_t{}, std::memory_order_relaxed);
    }

private:
    static constexpr pthread_mutex_t kFree = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t mutex_ = kFree;
    std::atomic<pthread_t> owner_{};
};

// The process-wide lock that guards the cache of shared table matrices and the register of grids taken from
// them (modelica_shared_grids), and nothing else; no code of the master's runs under it. A fork() takes it, so
// that the child's only thread never finds it held by a thread the child does not have: through the trap handler
// library's register of fork locks (qorva_fptrap.h), or, where the process's trap library has none, through fork
// handlers of the copy's own (modelica_shared_tables.cpp). The reading of
// a table runs under a lock of its own that a fork does not take, and neither does it take matio's loading lock
// (modelica_matio.h): the child makes either anew when a thread of the parent held it. No code of the master's
// runs under the reading lock either: the read's messages and errors reach the master's logger after it.
OwnedLock& SharedTablesLock();
// Raises an error (no return) when the matrix does not suit the table kind.
using MatrixCheck = void (*)(const TableMatrix& matrix, const char* tableName, const char* fileName);

// The matrix of (fileName, tableName): from the cache, or read now (always read when forceRead is set, which
// replaces the cache entry; objects holding the previous matrix keep it). check runs on every result. The read's
// messages and the error that ends it (the check's too) reach the master's logger, in their order, once the
// reading lock is let go.
SharedMatrix AcquireSharedMatrix(const std::string& fileName, const std::string& tableName, bool forceRead,
                                 bool verbose, MatrixCheck check);
// Gives up one object's hold; the cache drops the matrix when no object holds it any more.
void ReleaseSharedMatrix(const std::string& fileName, const std::string& tableName, SharedMatrix& matrix);

// A matrix of its own made from the values handed over (row-major).
SharedMatrix MatrixFromValues(const double* table, size_t rows, size_t cols);

// Whether a name means "no name" (null, empty or "NoName").
bool IsNoName(const char* name);

// Index i of the interval grid[i] <= u < grid[i + 1] (i in 0 .. n - 2, n >= 2), clamped to the end
// intervals for u outside the grid (and for NaN); the last interval found is tried first.
size_t FindInterval(const double* grid, size_t n, double u, size_t& last);

} // namespace modelica_tables
