/* The process's one SIGFPE handler for the floating-point guards of every library of the common runtime:
 * libqorva_fptrap.so.1, a small library that each model library links by its soname.
 *
 * The loader maps one copy of it per process, however many model libraries and copies of them from however many
 * folders link it (it finds a loaded object by its soname), and never unmaps it (it is linked with -z nodelete).
 * So the handler a master's own handlers may chain to stays mapped for the life of the process, and the copies
 * of the model libraries need not know of each other: they only tell it when an instance begins and ends and
 * when a guard begins and ends on a thread.
 *
 * The interface is versioned: its symbols carry the version node QORVA_FPTRAP_1, the soname the major version.
 * An incompatible change takes a new soname (libqorva_fptrap.so.2, node QORVA_FPTRAP_2): builds of either
 * version then run side by side, each handler passing on what is not its own as the kernel would. An addition
 * goes into a new node of this soname (QORVA_FPTRAP_1.1). A model library links only the first node and looks an
 * addition up at run time (dlvsym on the copy it is bound to): an earlier build's copy, without the addition,
 * may serve the process (it was loaded first, or LD_LIBRARY_PATH names its folder), and the model library loads
 * and runs beside it all the same, doing without the addition as its comment below says. */
#ifndef QORVA_FPTRAP_H
#define QORVA_FPTRAP_H

#ifdef __cplusplus
extern "C" {
#endif

/* One guarded computation on one thread, innermost first. `raiseTrap` is called on the guard's thread, from the
 * signal handler, for a trap of an instruction inside the guard (of the guarded computation itself: a trap of a
 * signal handler that interrupted it goes on as any SIGFPE outside a guard, and so does a trap whose frames end
 * before the guard's, in code without unwind information); it does not return (it throws
 * out of the handler to the guard's caller). Kept by the caller, on its stack, from push to pop: the handler finds
 * the frame that holds it by its address, following the frames from the trap by their unwind information. */
typedef struct QorvaTrapFrame {
    struct QorvaTrapFrame* outer;
    void (*raiseTrap)(int signalCode);
} QorvaTrapFrame;

/* An instance begins: with the first one in the process the handler goes on top of the SIGFPE disposition
 * (again, when ours stayed below another handler and the master has since put the default action or an ignored
 * SIGFPE on top, which calls no handler). 0, or the errno of the failure (nothing changed then). */
int qorva_fptrap_acquire(void);

/* An instance ends: with the last one the handler leaves the disposition again, which is then as it was before
 * the first, unless a handler installed later sits on top of ours (it may chain to ours: ours stays then, and
 * passes on what is not its own). */
void qorva_fptrap_release(void);

/* A model library is closed: with no instance left, takes off a handler that stayed because another sat on top
 * of it, once that one is gone again. */
void qorva_fptrap_settle(void);

/* Enters and leaves a guard on this thread. push: 0, or ENOMEM when this thread's guards cannot be kept (nothing
 * changed then). pop takes off the innermost frame, `frame`: `frame->outer` is the innermost guard after it, as
 * it has been in every version. A library also takes its guards off the thread with it while code of the
 * master's runs inside them (a callback the master handed over), so that a trap or a SIGFPE of that code goes to
 * the master's handlers as if no guard were active, and puts them back afterwards: pop of a frame of its own
 * whose `outer` is null, then of one whose `outer` is the guards. */
int qorva_fptrap_push(QorvaTrapFrame* frame);
void qorva_fptrap_pop(QorvaTrapFrame* frame);

/* The innermost guard of this thread, or null. */
QorvaTrapFrame* qorva_fptrap_innermost(void);

/* Version node QORVA_FPTRAP_1.1: the process-wide locks of a library copy, held across fork().
 *
 * A copy that registers its own fork handlers with pthread_atfork has them run while the copy may be closed and
 * unmapped on another thread (the C library runs the handlers without a lock of its own since glibc 2.36), and,
 * before glibc 2.36, a handler that waits for a lock held by a thread loading a library waits for ever (that
 * thread waits for the C library's handler lock). So a copy registers its fork locks here instead: this library,
 * which is never unmapped, has the one fork handler, which calls every registered copy's `prepare` before the
 * fork and its `parent` or `child` after it (a null callback is skipped), all under the lock of the register,
 * which also keeps forks through this handler to one at a time. A copy registers in a constructor and leaves in
 * a destructor: leaving waits for a fork in progress, so no callback of a copy runs while it is closed, and none
 * of a closed copy runs ever again. The callbacks may take only locks that no thread holds while it loads or
 * closes a library, waits for a fork or calls into this register. Kept by the caller from register to
 * unregister; `next` is this library's.
 *
 * A copy finds the two functions at run time, by their version QORVA_FPTRAP_FORK_REGISTER_VERSION, in the
 * object that holds qorva_fptrap_acquire (dladdr, then dlopen of that object with RTLD_NOLOAD, then dlvsym).
 * Where the process's copy of this library is an earlier one without them, the model library keeps fork handlers
 * of its own (pthread_atfork) and pins itself first (dlopen of its own path with RTLD_NOLOAD | RTLD_NODELETE), so
 * that no close unmaps them: it then stays mapped until the process ends. */
#define QORVA_FPTRAP_FORK_REGISTER_VERSION "QORVA_FPTRAP_1.1"

typedef struct QorvaForkLocks {
    void (*prepare)(void* context);
    void (*parent)(void* context);
    void (*child)(void* context);
    void* context;
    struct QorvaForkLocks* next;
} QorvaForkLocks;

/* Joins the register; 0. Registering twice is a no-op. */
int qorva_fptrap_fork_register(QorvaForkLocks* locks);

/* Leaves the register, after a fork in progress has let go of the locks; a no-op for locks not registered. */
void qorva_fptrap_fork_unregister(QorvaForkLocks* locks);

#ifdef __cplusplus
}
#endif

#endif
