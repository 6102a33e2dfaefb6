// The process's SIGFPE disposition while fresh copies of Calvorin and Pellidar are loaded, used and closed in
// interleaved orders. The master's own handler, installed before any copy, receives every SIGFPE of the
// master's own code (a trap of its arithmetic and a signal it raises) while copies are loaded and after each
// one is closed; once all are closed the disposition is the one before, and no copy stays mapped. A handler the
// master installs on top of a copy, chaining to it, keeps that one copy mapped, and no other. A signal the
// master ignores stays ignored.
#include <fenv.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fmu_copies.h"
#include "scratch_folder.h"

namespace {

using fmu_copies::FmuCopy;

constexpr unsigned kMxcsrAllMasks = 0x1f80;

// The master's own handler. A trap of its own arithmetic is let through by masking every exception in the
// interrupted context, so that the instruction completes when it runs again.
volatile sig_atomic_t trapsReceived = 0;
volatile sig_atomic_t signalsReceived = 0;

void MasterHandler(int, siginfo_t* info, void* context) {
    if (info->si_code > 0) {
        trapsReceived = trapsReceived + 1;
        static_cast<ucontext_t*>(context)->uc_mcontext.fpregs->mxcsr |= kMxcsrAllMasks;
    } else {
        signalsReceived = signalsReceived + 1;
    }
}

// A second handler of the master's, installed later on top of whatever is there, that chains to it.
struct sigaction replacedBySecond {};
volatile sig_atomic_t secondReceived = 0;

void SecondHandler(int signal, siginfo_t* info, void* context) {
    secondReceived = secondReceived + 1;
    if (replacedBySecond.sa_flags & SA_SIGINFO) replacedBySecond.sa_sigaction(signal, info, context);
}

struct sigaction Action(void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return action;
}

struct sigaction Disposition() {
    struct sigaction now {};
    sigaction(SIGFPE, nullptr, &now);
    return now;
}

// Handler, flags and the signals the mask blocks (the C library hands back the kernel's part of the mask only).
bool SameDisposition(const struct sigaction& a, const struct sigaction& b) {
    if (a.sa_sigaction != b.sa_sigaction || a.sa_flags != b.sa_flags) return false;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&a.sa_mask, signal) != sigismember(&b.sa_mask, signal)) return false;
    return true;
}

// A division by zero of the master's own, with the trap unmasked: true when the master's handler took it.
bool MastersTrapReachesItsHandler() {
    const int before = trapsReceived;
    fenv_t saved;
    fegetenv(&saved);
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0.0;
    volatile double result = 1.0 / zero;
    fesetenv(&saved);
    return trapsReceived == before + 1 && std::isinf(result);
}

// A SIGFPE the master raises itself: true when its handler received it.
bool MastersSignalReachesItsHandler() {
    const int before = signalsReceived;
    raise(SIGFPE);
    return signalsReceived == before + 1;
}

// Copies named "C1", "P2", ... (Calvorin or Pellidar, and a number), each in a folder of its own.
class Copies {
public:
    explicit Copies(const std::string& folder) : folder_(folder) {}

    bool Load(const std::string& name) {
        const fmu_copies::PackedFmu fmu = fmu_copies::ModelFmu(name[0] == 'C' ? "Calvorin" : "Pellidar");
        copies_[name] = std::make_unique<FmuCopy>(fmu, folder_ + "/" + name + "-" + std::to_string(++made_));
        if (!models_.count(fmu.name)) models_[fmu.name] = readModelDescription(copies_[name]->folder / "modelDescription.xml");
        return Use(name);
    }
    // A short run of the copy, which must succeed.
    bool Use(const std::string& name) {
        const FmuCopy& copy = *copies_.at(name);
        const std::string model = name[0] == 'C' ? "Calvorin" : "Pellidar";
        return fmu_copies::Run(copy.fmi, models_.at(model), copy.ResourceUri(), 10, 0.01).completed;
    }
    void Close(const std::string& name) { copies_.erase(name); }

private:
    std::string folder_;
    int made_ = 0;
    std::map<std::string, std::unique_ptr<FmuCopy>> copies_;
    std::map<std::string, ModelDescription> models_;
};

class SignalDisposition : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path.empty());
        for (const char* model : {"Calvorin", "Pellidar"})
            ASSERT_NO_THROW(fmu_copies::KeepDependenciesLoaded(fmu_copies::ModelFmu(model), scratch.path));
        const struct sigaction own = Action(MasterHandler);
        ASSERT_EQ(sigaction(SIGFPE, &own, &previous), 0);
        before = Disposition();
    }
    void TearDown() override { sigaction(SIGFPE, &previous, nullptr); }

    ScratchFolder scratch{"disposition"};
    struct sigaction previous {};
    struct sigaction before {};
};

// Each step: "+X" loads copy X and runs it, "*X" runs it again, "-X" closes it (removing its folder).
const char* const kOrders[] = {
    "+C1 +P1 +C2 +P2 -P2 -C2 -P1 -C1", // the newest first
    "+C1 +P1 +C2 +P2 -C1 -P1 -C2 -P2", // the oldest first
    "+C1 +P1 +C2 +P2 -P1 *C1 *C2 -C2 *P2 -C1 -P2", // from the middle
    "+P1 +C1 -P1 +C2 -C1 +P2 *C2 -C2 +C3 -P2 *C3 -C3", // loads and closes interleaved
};

TEST_F(SignalDisposition, TheMastersHandlerGetsItsSignalsAndIsBackWhenEveryCopyIsClosed) {
    for (const char* order : kOrders) {
        SCOPED_TRACE(order);
        Copies copies(scratch.path);
        std::istringstream steps(order);
        for (std::string step; steps >> step;) {
            SCOPED_TRACE(step);
            const std::string name = step.substr(1);
            if (step[0] == '+') {
                ASSERT_TRUE(copies.Load(name));
            } else if (step[0] == '*') {
                ASSERT_TRUE(copies.Use(name));
            } else {
                copies.Close(name);
            }
            EXPECT_TRUE(MastersTrapReachesItsHandler());
            EXPECT_TRUE(MastersSignalReachesItsHandler());
        }
        EXPECT_TRUE(SameDisposition(Disposition(), before));
        EXPECT_EQ(fmu_copies::MappedFilesBelow(scratch.path), 0u);
    }
}

// In a process of its own, as the copy that stays mapped stays for good.
int SecondHandlerOnTopOfACopy(const std::string& folder) {
    Copies copies(folder);
    if (!copies.Load("C1")) return 1;
    const struct sigaction second = Action(SecondHandler);
    if (sigaction(SIGFPE, &second, &replacedBySecond) != 0) return 2;
    if (!copies.Use("C1")) return 3; // freeing its instance sees the handler on top
    copies.Close("C1");
    if (fmu_copies::MappedFilesBelow(folder) != 1) return 4;
    // Later copies go on top of the second handler and leave no trace.
    for (int run = 2; run < 12; ++run) {
        const std::string name = std::string(run % 2 ? "P" : "C") + std::to_string(run);
        if (!copies.Load(name)) return 5;
        copies.Close(name);
    }
    if (fmu_copies::MappedFilesBelow(folder) != 1) return 6;
    const int secondBefore = secondReceived;
    if (!MastersTrapReachesItsHandler() || !MastersSignalReachesItsHandler()) return 7;
    if (secondReceived != secondBefore + 2) return 8;
    // The master takes its second handler away again: the copy that stayed still passes signals on.
    if (sigaction(SIGFPE, &replacedBySecond, nullptr) != 0) return 9;
    if (!MastersTrapReachesItsHandler() || !MastersSignalReachesItsHandler()) return 10;
    return 0;
}

// A master that ignores SIGFPE: a signal it raises while a copy is loaded is ignored as before, and closing the
// copy leaves it ignored.
int IgnoredWhileACopyIsLoaded(const std::string& folder) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGFPE, &ignore, nullptr) != 0) return 1;
    const struct sigaction ignored = Disposition();
    Copies copies(folder);
    if (!copies.Load("C1")) return 2;
    raise(SIGFPE);
    copies.Close("C1");
    if (!SameDisposition(Disposition(), ignored)) return 3;
    return 0;
}

TEST_F(SignalDisposition, AHandlerChainingToACopyKeepsThatOneCopyMapped) {
    ExpectCleanExitInAChildProcess([&] { return SecondHandlerOnTopOfACopy(scratch.path); });
}

TEST_F(SignalDisposition, ASignalTheMasterIgnoresStaysIgnored) {
    ExpectCleanExitInAChildProcess([&] { return IgnoredWhileACopyIsLoaded(scratch.path); });
}

} // namespace
