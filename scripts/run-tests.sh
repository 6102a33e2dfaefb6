#!/usr/bin/env bash
# Builds the suite three times and runs every test: the plain build (build/plain, configured as
# scripts/run-demo.sh configures it, so that it builds on what the demo built), then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize), and beside both the fuzzers of the FMU states
# (build/fuzz, clang).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
# intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 guesses the bounds of a library's dynamic thread
# storage from the bytes before it, and where the block happens to lie at 16 bytes past a page boundary the
# leak check reads a bogus range and crashes. Untracked, those blocks are heap memory reached through the
# thread's own records, so the leak check still sees what they point to.
export ASAN_OPTIONS="allow_user_segv_handler=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
source "$root/scripts/build-settings.sh"
source "$root/scripts/time-limits.sh"

build_and_test() {
    local dir="$1"; shift
    configure_build "$dir" "$@" || return 1
    cmake --build "$root/$dir" -j "$jobs"
    (cd "$root/$dir" && ctest --output-on-failure -j "$jobs" --timeout "$test_time_limit")
}

# The fuzz stage gives the same verdict for the same commit on any machine: each fuzzer replays its seeds, then
# runs a fixed number of inputs from a fixed random seed, starting from an empty corpus (no wall-clock budget, no
# inputs left over from an earlier run). Open-ended fuzzing: scripts/fuzz-explore.sh.
source "$root/scripts/fuzz-targets.sh"
fuzz_random_seed=1
# The three run side by side, single-threaded, beside the builds. A run replays exactly these inputs wherever it
# runs, only the time it takes differs; which inputs a seed reaches follows the code they cover, so a change of
# the libraries can make a fuzzer cheaper or costlier (on two cores, from under a minute to some minutes where
# Ruvesk's reaches states whose one step runs into the integrator's limit of steps).
declare -A fuzz_runs=(
    [compact_state_fuzzer]="${QORVA_COMPACT_FUZZ_RUNS:-50000}"
    [ruvesk_state_fuzzer]="${QORVA_RUVESK_FUZZ_RUNS:-20000}"
    [common_state_fuzzer]="${QORVA_COMMON_FUZZ_RUNS:-2500}")

run_fuzzer() {
    local target="$1" corpus="$fuzz_dir/corpus.$target"
    rm -rf "$corpus" && mkdir -p "$corpus"
    # shellcheck disable=SC2046  # the options are words
    "$fuzz_dir/${fuzz_binary[$target]}" -seed="$fuzz_random_seed" -runs="${fuzz_runs[$target]}" \
        $(fuzz_options "$target") "$corpus" "${fuzz_seeds[$target]}" > "$fuzz_dir.$target.log" 2>&1 ||
        { tail -60 "$fuzz_dir.$target.log"; return 1; }
    echo "$target: $(grep -m1 '^Done' "$fuzz_dir.$target.log")"
}

# The fuzz stage (its build, then the three fuzzers side by side, each single-threaded) runs beside the plain and
# sanitizer stages and shares the cores with them, so that no core waits while a stage configures, links or runs
# its last long test; its results are printed when both stages are done.
fuzz_results="$root/build/fuzz.results"
run_fuzzers() {
    local pids=() failed=0
    for target in "${fuzz_targets[@]}"; do
        run_fuzzer "$target" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    return $failed
}

status=0
mkdir -p "$root/build"
{ build_fuzzers && run_fuzzers; } > "$fuzz_results" 2>&1 &
fuzzers=$!
echo "== plain build"
build_and_test build/plain "${plain_options[@]}" || status=1
echo "== sanitizer build (address, undefined)"
build_and_test build/sanitize "${sanitizer_options[@]}" -DQORVA_FUZZ=OFF -DQORVA_BENCHMARKS=OFF || status=1
echo "== fuzzing the FMU states of both runtimes (built and run beside the two builds)"
wait "$fuzzers" || status=1
cat "$fuzz_results"
exit $status
