#include "interrupts.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void noteInterrupt(int) { requested = 1; }

}  // namespace

void catchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = noteInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interruptRequested() { return requested != 0; }
