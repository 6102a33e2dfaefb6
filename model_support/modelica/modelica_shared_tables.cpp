// Shared-table cache: a mutex stands in for the process-wide critical section. Reading happens under the
// lock; an error raised while reading unwinds through the lock guard, which releases the lock. A fork() takes
// the lock (and matio's inside it) across the fork.
#include "modelica_shared_tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "ModelicaIO.h"
#include "ModelicaStandardTables.h"
#include "modelica_matio.h"
#include "never_destroyed.h"

namespace modelica_tables {

namespace {

// Empty again once the last object that holds a matrix has released it.
std::map<std::string, SharedMatrix>& Cache() {
    static NeverDestroyed<std::map<std::string, SharedMatrix>> cache;
    return cache.get();
}

std::string CacheKey(const std::string& fileName, const std::string& tableName) {
    return fileName + '\0' + tableName;
}

struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};

SharedMatrix ReadMatrix(const std::string& fileName, const std::string& tableName, bool verbose) {
    size_t rows = 0, cols = 0;
    std::unique_ptr<double, FreeDeleter> values(
        ModelicaIO_readRealTable(fileName.c_str(), tableName.c_str(), &rows, &cols, verbose ? 1 : 0));
    return MatrixFromValues(values.get(), rows, cols);
}

constinit OwnedLock tablesLock; // constant-initialized: there before any constructor of the library runs

// Whether the forking thread took the tables' lock for the fork (it may hold it already: a fork from the
// master's logger during a table read). Forks run their handlers one at a time.
bool tablesLockTakenForFork = false;

void TakeLocksForFork() {
    tablesLockTakenForFork = !tablesLock.HeldByThisThread();
    if (tablesLockTakenForFork) tablesLock.lock();
    HoldMatioLoading();
}

void ReleaseLocksAfterFork() {
    LetGoOfMatioLoading();
    if (tablesLockTakenForFork) tablesLock.unlock();
}

// Registered with this copy of the library, whose closing removes the handlers again.
__attribute__((constructor)) void HoldLocksAcrossFork() {
    pthread_atfork(TakeLocksForFork, ReleaseLocksAfterFork, ReleaseLocksAfterFork);
}

} // namespace

OwnedLock& SharedTablesLock() { return tablesLock; }

SharedMatrix MatrixFromValues(const double* table, size_t rows, size_t cols) {
    auto matrix = std::make_shared<TableMatrix>();
    matrix->rows = rows;
    matrix->cols = cols;
    if (table && rows > 0 && cols > 0) matrix->values.assign(table, table + rows * cols);
    else matrix->rows = matrix->cols = 0;
    return matrix;
}

SharedMatrix AcquireSharedMatrix(const std::string& fileName, const std::string& tableName, bool forceRead,
                                 bool verbose, MatrixCheck check) {
    std::lock_guard guard(SharedTablesLock());
    auto& cache = Cache();
    const std::string key = CacheKey(fileName, tableName);
    auto found = cache.find(key);
    if (found != cache.end() && !forceRead) {
        check(*found->second, tableName.c_str(), fileName.c_str());
        return found->second;
    }
    SharedMatrix matrix = ReadMatrix(fileName, tableName, verbose);
    check(*matrix, tableName.c_str(), fileName.c_str());
    cache[key] = matrix;
    return matrix;
}

void ReleaseSharedMatrix(const std::string& fileName, const std::string& tableName, SharedMatrix& matrix) {
    std::lock_guard guard(SharedTablesLock());
    auto& cache = Cache();
    matrix.reset();
    auto found = cache.find(CacheKey(fileName, tableName));
    if (found != cache.end() && found->second.use_count() == 1) cache.erase(found);
}

bool IsNoName(const char* name) {
    return !name || name[0] == '\0' || std::strcmp(name, MODELICA_TABLES_NO_NAME) == 0;
}

size_t FindInterval(const double* grid, size_t n, double u, size_t& last) {
    size_t i = last <= n - 2 ? last : 0;
    if (grid[i] <= u && u < grid[i + 1]) return i;
    // upper_bound gives the first point above u; the interval starts one before it.
    const size_t above = static_cast<size_t>(std::upper_bound(grid, grid + n, u) - grid);
    i = above == 0 ? 0 : std::min(above - 1, n - 2);
    if (u != u) i = 0;
    last = i;
    return i;
}

} // namespace modelica_tables
