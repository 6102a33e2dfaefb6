#include "broken_pipe_held_off.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace qorva::files {
namespace {

sigset_t OnlyBrokenPipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool BrokenPipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// Takes the SIGPIPE pending for this thread without waiting: a write that fails with EPIPE raises it in the
// writing thread, where it stays pending while blocked.
void TakeBackBrokenPipe() {
    const sigset_t brokenPipe = OnlyBrokenPipe();
    const timespec noWait{};
    while (sigtimedwait(&brokenPipe, nullptr, &noWait) < 0 && errno == EINTR) {
    }
}

} // namespace

BrokenPipeHeldOff::BrokenPipeHeldOff() : callersError_(errno) {
    const sigset_t brokenPipe = OnlyBrokenPipe();
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previousMask_);
    pendingBefore_ = BrokenPipePending();
}

BrokenPipeHeldOff::~BrokenPipeHeldOff() {
    if (raised_ && !pendingBefore_) TakeBackBrokenPipe();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    errno = callersError_;
}

bool BrokenPipeHeldOff::NoteFailure() {
    if (errno != EPIPE) return false;
    raised_ = true;
    return true;
}

} // namespace qorva::files
