// The main of a benchmark of the FMUs as users take them: this build's (QORVA_FMU_DIR) and, with
// QORVA_BASELINE_BUILD=<another build folder>, that build's beside them in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

// Registers each build's benchmarks through registerBuild(label, folder of its unpacked FMUs), then runs them.
template <typename RegisterBuild>
int RunBesideBaseline(int argc, char** argv, RegisterBuild registerBuild) {
    registerBuild("this_build", std::filesystem::path(QORVA_FMU_DIR));
    if (const char* baseline = std::getenv("QORVA_BASELINE_BUILD"))
        registerBuild("baseline", std::filesystem::path(baseline) / "fmu");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
