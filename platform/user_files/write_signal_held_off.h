// Writing into a file a user named: a write that fails may raise a signal in the writing thread whose default
// action ends the master's process. Into a pipe whose reader went away (`/dev/stdout` into `| head`, a named
// pipe) write(2) fails with EPIPE and raises SIGPIPE; into a regular file past the process's file size limit
// (`ulimit -f`) it fails with EFBIG and raises SIGXFSZ. The library's writes are the master's business only as far
// as their bytes go: such a write must fail, never end the master.
#pragma once

#include <signal.h>

namespace qorva::files {

// Blocks `signal` in the calling thread for the scope, which should hold the write(2) calls that may raise it and
// nothing more: the guard itself costs system calls. Where a write in the scope raised it (NoteRaised), the signal
// is taken back before the mask is given back, unless the thread had one pending already (the master's own, which
// stays pending); one pending for the whole process stays as it was. On leaving, the mask, the pending signals and
// errno are as the scope found them; the signal's disposition is never touched.
class WriteSignalHeldOff {
public:
    explicit WriteSignalHeldOff(int signal);
    ~WriteSignalHeldOff();
    WriteSignalHeldOff(const WriteSignalHeldOff&) = delete;
    WriteSignalHeldOff& operator=(const WriteSignalHeldOff&) = delete;

    // Called right after a write in the scope failed in the way that raises the signal.
    void NoteRaised() { raised_ = true; }

private:
    int signal_;
    sigset_t previousMask_;
    int callersError_ = 0;
    bool threadHadOne_ = false;
    bool raised_ = false;
};

} // namespace qorva::files
