// Runs a command under the block guard, as timeout(1) runs one, for the tests that run the tools through a
// shell: it ends as the command ends (its exit status, or the signal that ended it), or, where the command's tree
// made no progress for the guard's limit (no wait of its leading threads began or ended: they spun, or slept),
// kills the tree, says so on standard error with how the guard's clock ran, and exits with
// block_guard::kBlockedExitStatus.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "block_guard.h"
#include "interrupts.h"

namespace {

constexpr int kNotRunExitStatus = 125; // the guard itself failed, as timeout(1) says so

// Ends as the command ended: by its signal (let through where the mask this process inherited blocks it, as the
// command may have let it through itself or met it as a fault), or with its exit status.
[[noreturn]] void EndAs(int status) {
    if (WIFSIGNALED(status)) endBySignal(WTERMSIG(status));
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kNotRunExitStatus);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: block_guard_run command [argument...]\n");
        return kNotRunExitStatus;
    }
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(kNotRunExitStatus);
    }
    if (child < 0) return kNotRunExitStatus;
    const block_guard::Ending ending = block_guard::WaitGuarded(child, nullptr);
    if (!ending.blocked.empty()) {
        fprintf(stderr, "%s: %s\n", argv[1], ending.blocked.c_str());
        return block_guard::kBlockedExitStatus;
    }
    if (ending.status == -1) return kNotRunExitStatus;
    EndAs(ending.status);
}
