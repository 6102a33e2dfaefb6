// Writing into a file a user named that may be a pipe (`/dev/stdout` into `| head`, a named pipe): a reader that
// goes away makes write(2) fail with EPIPE and raise SIGPIPE in the writing thread, whose default action ends the
// master's process. The library's writes are the master's business only as far as their bytes go: a broken pipe
// must fail the write, never end the master.
#pragma once

#include <signal.h>

namespace qorva::files {

// Blocks SIGPIPE in the calling thread for the scope, which should hold the write(2) calls into a pipe and nothing
// more: the guard itself costs system calls. Where a write in the scope failed on a broken pipe (NoteBrokenPipe),
// the SIGPIPE it raised for the thread is taken back before the mask is given back, unless the thread had one
// pending already (the master's own, which stays pending); one pending for the whole process stays as it was. On
// leaving, the mask, the pending signals and errno are as the scope found them; SIGPIPE's disposition is never
// touched.
class BrokenPipeHeldOff {
public:
    BrokenPipeHeldOff();
    ~BrokenPipeHeldOff();
    BrokenPipeHeldOff(const BrokenPipeHeldOff&) = delete;
    BrokenPipeHeldOff& operator=(const BrokenPipeHeldOff&) = delete;

    // Called right after a write in the scope failed with EPIPE.
    void NoteBrokenPipe() { raised_ = true; }

private:
    sigset_t previousMask_;
    int callersError_ = 0;
    bool threadHadOne_ = false;
    bool raised_ = false;
};

} // namespace qorva::files
