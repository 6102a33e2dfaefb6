// Shared-table cache: two locks stand in for the process-wide critical section, one for the reading and one for
// the cache. An error raised while reading unwinds through the lock guards, which release the locks. The messages
// of a read (and the error that ends one) reach the master's logger once the reading lock is let go. A fork()
// takes the cache's lock across the fork, through the trap handler library's register of fork locks where the
// process's trap library has one, else through fork handlers of this copy's own, and the child makes the reading
// lock, and matio's loading lock, anew when a thread of the parent held them.
#include "modelica_shared_tables.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "ModelicaIO.h"
#include "ModelicaStandardTables.h"
#include "modelica_matio.h"
#include "never_destroyed.h"
#include "posix_fp_traps.h"
#include "qorva_fptrap.h"
#include "vek_runtime_record.h"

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

// Constant-initialized: there before any constructor of the library runs.
constinit OwnedLock tablesLock;
constinit OwnedLock readingLock; // one table read at a time, its check and its messages included

// Whether this thread took the tables' lock for the fork it is in (it may hold it already, should a fork come from
// the master's code while the lock is held). Each forking thread keeps its own, so forks on several threads at once
// need no order among their handlers; the child, whose one thread is the forking one, finds it as the parent left it.
constinit thread_local bool tablesLockTakenForFork = false;

void TakeLocksForFork(void*) {
    tablesLockTakenForFork = !tablesLock.HeldByThisThread();
    if (tablesLockTakenForFork) tablesLock.lock();
}

void ReleaseLocksAfterFork(void*) {
    if (tablesLockTakenForFork) tablesLock.unlock();
}

// The child's only thread is the one that took the tables' lock for the fork: it lets go of it as in the parent.
// The reading, or the loading of matio, that another thread of the parent was in goes no further in the child:
// nothing it left half done is shared (the cache is changed under the cache's lock only, matio is published whole).
void ReleaseLocksInChild(void* context) {
    ReleaseLocksAfterFork(context);
    readingLock.FreeIfHeldByAnotherThread();
    ForgetMatioLoadingInChild();
}

// In the register of the trap handler's library, which is never unmapped (qorva_fptrap.h): this copy's
// callbacks run inside its one fork handler, and the copy leaves the register before it is unmapped.
QorvaForkLocks forkLocks = {TakeLocksForFork, ReleaseLocksAfterFork, ReleaseLocksInChild, nullptr, nullptr};

// The register is looked up at run time, in the trap handler library this copy is bound to: an earlier build's
// copy of that library, without the register, may serve the process (one loaded before ours, or found first
// through LD_LIBRARY_PATH), and a copy that needed the register at link time would not load beside it.
struct ForkRegister {
    decltype(&qorva_fptrap_fork_register) join = nullptr;
    decltype(&qorva_fptrap_fork_unregister) leave = nullptr;
};
ForkRegister forkRegister; // found by the constructor; empty where the process's trap library has none

// The object that holds `code`, opened again without loading anything (null when that fails), with `flags` added.
void* ObjectHolding(const void* code, int flags) {
    Dl_info info{};
    if (dladdr(code, &info) == 0 || !info.dli_fname) return nullptr;
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | flags);
}

ForkRegister FindForkRegister() {
    ForkRegister found;
    // A function of the first version, which every copy of the library has: its object is the library this copy
    // is bound to, which is never unmapped (-z nodelete), so its functions stay when the handle is closed.
    if (void* trapLibrary = ObjectHolding(reinterpret_cast<const void*>(&qorva_fptrap_acquire), 0)) {
        found.join = reinterpret_cast<decltype(found.join)>(
            dlvsym(trapLibrary, "qorva_fptrap_fork_register", QORVA_FPTRAP_FORK_REGISTER_VERSION));
        found.leave = reinterpret_cast<decltype(found.leave)>(
            dlvsym(trapLibrary, "qorva_fptrap_fork_unregister", QORVA_FPTRAP_FORK_REGISTER_VERSION));
        dlclose(trapLibrary);
    }
    return found.join && found.leave ? found : ForkRegister{};
}

// Without the register: fork handlers of this copy's own (pthread_atfork), which a close of the copy could unmap
// while a fork runs them (the C library runs them without a lock of its own since glibc 2.36). So the copy pins
// itself first: it stays mapped until the process ends, once per folder it is loaded from. A copy that cannot pin
// itself keeps no handlers: one unmapped under a fork would end the parent, where a lock held at a fork stops only
// the child's table reads.
bool PinThisCopy() {
    return ObjectHolding(reinterpret_cast<const void*>(&PinThisCopy), RTLD_NODELETE) != nullptr;
}

__attribute__((constructor)) void HoldLocksAcrossFork() {
    forkRegister = FindForkRegister();
    if (forkRegister.join) forkRegister.join(&forkLocks);
    else if (PinThisCopy())
        pthread_atfork([] { TakeLocksForFork(nullptr); }, [] { ReleaseLocksAfterFork(nullptr); },
                       [] { ReleaseLocksInChild(nullptr); });
    dlerror(); // a missing register is no error for the master to find
}

// A pinned copy is closed only as the process ends: its handlers stay.
__attribute__((destructor)) void LeaveForkRegister() {
    if (forkRegister.leave) forkRegister.leave(&forkLocks);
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

namespace {

SharedMatrix FoundOrRead(const std::string& fileName, const std::string& tableName, bool forceRead, bool verbose,
                         MatrixCheck check) {
    const std::lock_guard reading(readingLock);
    const std::string key = CacheKey(fileName, tableName);
    SharedMatrix matrix;
    if (!forceRead) {
        const std::lock_guard guard(SharedTablesLock());
        auto& cache = Cache();
        if (auto found = cache.find(key); found != cache.end()) matrix = found->second;
    }
    const bool fresh = !matrix;
    if (fresh) matrix = ReadMatrix(fileName, tableName, verbose);
    check(*matrix, tableName.c_str(), fileName.c_str());
    if (fresh) {
        const std::lock_guard guard(SharedTablesLock());
        Cache()[key] = matrix;
    }
    return matrix;
}

} // namespace

// The read's messages, and the error that ends it, reach the master's logger once the reading lock is let go, so
// that a logger may use the library (another instance's tables are read under the same lock). A cancellation
// that ends the read sends none of them. Should the logger end the call, the matrix goes as if released.
SharedMatrix AcquireSharedMatrix(const std::string& fileName, const std::string& tableName, bool forceRead,
                                 bool verbose, MatrixCheck check) {
    HeldBackReports held;
    SharedMatrix matrix;
    try {
        matrix = FoundOrRead(fileName, tableName, forceRead, verbose, check);
    } catch (...) {
        if (!qorva::posix::UnwindOfTheMasters()) held.Send();
        throw;
    }
    try {
        held.Send();
    } catch (...) {
        ReleaseSharedMatrix(fileName, tableName, matrix);
        throw;
    }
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
