// How the tools end on a signal. SIGINT, SIGTERM and SIGHUP end a run between its steps like a failure, so
// that the model is freed, the temporary folder removed and the result file left as it was (the rows so far
// kept beside it); the tool then ends by that same signal (the shell sees 130, 143, 129), as a program that
// did not catch it would. A second such signal, which comes when a step does not end, ends the process at
// once: its handler spends at most half a second removing the registered temporary folder, with
// async-signal-safe calls only, and leaves the rows in the file they were being written to, saying so in one
// line (sayOnSecondInterrupt). A third signal during that removal ends the process without waiting for it.
//
// The ending signals interrupt a blocked call (no SA_RESTART): a write into a full pipe whose reader does not
// read fails with EINTR, and a writer that sees a noted signal stops instead of trying again.
//
// SIGPIPE and SIGXFSZ are caught by a handler that does nothing, so that a reader that went away
// (fmu_master ... | head -n 1) shows as a write that fails with EPIPE, and a write past the file size limit
// (ulimit -f) as one that fails with EFBIG ("File too large"). On EPIPE the tool cleans up and ends by
// SIGPIPE, silently, as a shell pipeline expects; where SIGPIPE was ignored already when the tool started,
// EPIPE is an ordinary write failure. A signal ignored at the start stays ignored; a caught one gets its
// default action back in any program the process starts.
#pragma once

#include <signal.h>

#include <string_view>

void catchInterrupts();

// The signal that asked the run to end (SIGINT, SIGTERM, SIGHUP, or SIGPIPE after noteClosedPipe), or 0.
int interruptSignal();
inline bool interruptRequested() { return interruptSignal() != 0; }

// A write failed with EPIPE: the run ends, and the tool by SIGPIPE (see above). False where SIGPIPE was
// ignored when the tool started: then the failure is reported as any other.
bool noteClosedPipe();

// The folder a second signal removes before the process ends (one at a time; the path is copied). Call it
// before anything is written into the folder; forget it once the folder is gone.
void removeOnSecondInterrupt(const char* folder);
void forgetFolderToRemove();

// What waiting for a stream came to.
enum class InputWait { Ready, Interrupted, Failed };

// Waits until descriptor (a pipe, a named pipe, a terminal) is ready for `events` (poll's POLLIN or POLLOUT), or
// its other end went away. Returns Interrupted once an ending signal is noted, also one noted before the call or
// between the check and the wait; Failed with errno.
InputWait waitForDescriptor(int descriptor, short events);

// Waits until descriptor has data or its writers went away (waitForDescriptor for POLLIN).
InputWait waitForInput(int descriptor);

// Ends the process by `signal` with its default action, let through where the thread's mask blocks it (as a
// program that did not catch it would end); with the status a shell gives it (128 + signal) where the signal
// cannot end a process.
[[noreturn]] void endBySignal(int signal);

// Ends the process by the noted signal (endBySignal) where one was noted; returns otherwise. Called last, after
// the tool's own clean-up.
void endByNotedSignal();

// The line a second signal writes to standard error before it ends the process, saying what it leaves (where
// the rows are); the text is copied (cut to fit), and an empty one says nothing. Change it as the run goes on.
void sayOnSecondInterrupt(std::string_view line);

// While one lives, a second signal waits instead of ending the process: for work that a cut would spoil and
// that is bounded (the copy of finished rows into a result file). The ending signals are blocked on the calling
// thread, so its writes are not interrupted either; a second signal taken on another thread is held until the
// end. A first signal is noted as ever, once the work is done.
struct SecondInterruptHeld {
    SecondInterruptHeld();
    ~SecondInterruptHeld();
    SecondInterruptHeld(const SecondInterruptHeld&) = delete;
    SecondInterruptHeld& operator=(const SecondInterruptHeld&) = delete;

    sigset_t previous;  // the thread's mask before, given back at the end
};
