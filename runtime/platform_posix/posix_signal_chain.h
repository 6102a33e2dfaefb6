// This library's place in the process's chain of SIGFPE handlers.
//
// Each loaded copy of a library of the common runtime (each library, and each fresh copy of one loaded from
// another folder) puts its handler on top of the SIGFPE disposition when it is loaded; a handler passes what it
// does not take on to the action it replaced. When the copy is closed its handler leaves the chain again, from
// wherever it is: from the top by putting back the action it replaced, from the middle by handing that action
// to the copy of ours directly above it. So any number of copies can be loaded, used and closed in any order,
// and once all are closed the disposition is the one the process had before.
//
// Copies know nothing of each other but what the disposition shows. A handler of ours is marked by flags that
// mean nothing for SIGFPE (SA_NOCLDSTOP and SA_NOCLDWAIT concern SIGCHLD only) and answers requests made by
// calling it directly (a siginfo_t with a request code no kernel produces, no context, and a versioned record).
// Every change of the chain is made by the loader's constructors and destructors, which glibc runs one at a
// time under its load lock.
//
// A handler that is not ours, installed directly on top of ours, may keep a pointer to ours and call it: such
// a copy must never be unmapped. It cannot be kept once its destructor runs, so the check is made earlier, when
// an instance is freed: the copy then stays loaded for the rest of the process (one per such handler).
#pragma once

#include <signal.h>

namespace qorva::posix {

using SignalAction = void (*)(int, siginfo_t*, void*);

// At load: puts handler on top of the SIGFPE disposition (flags: SA_SIGINFO plus extraFlags plus the mark).
void JoinSignalChain(SignalAction handler, int extraFlags);

// At close: takes this copy's handler out of the chain (see above).
void LeaveSignalChain();

// First thing in the handler: true when the call was a request of another copy (then answered, nothing else
// to do).
bool AnswerChainRequest(const siginfo_t* info, const void* context);

// Calls the action this copy's handler replaced as the kernel would have, or takes the default action.
void PassOnToPrevious(int signal, siginfo_t* info, void* context);

// When an instance is freed: keeps this copy loaded for good if a handler that is not ours sits directly on
// top of ours.
void StayMappedIfAForeignHandlerChainsToOurs();

} // namespace qorva::posix
