#!/usr/bin/env bash
# Builds the suite twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
export ASAN_OPTIONS="allow_user_segv_handler=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Line tables are enough for the sanitizers' and the fuzzers' stack traces and compile much faster than full
# debug information; the code generated is the same.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

build_and_test() {
    local dir="$1"; shift
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" "$@" \
        > "$root/$dir.configure.log" 2>&1 || { cat "$root/$dir.configure.log"; return 1; }
    cmake --build "$root/$dir" -j "$jobs"
    (cd "$root/$dir" && ctest --output-on-failure -j "$jobs" --timeout 900)
}

# The libFuzzer targets (clang, coverage and sanitizers) in a build folder of their own: each feeds the FMU
# state functions of one runtime arbitrary and damaged bytes (the compact libraries, Ruvesk as the largest of
# them, and the common runtime's states, serialised and in memory, from seeds that damage the integrator block
# in the ways found before).
fuzz_dir="$root/build/fuzz"
fuzz_targets=(compact_state_fuzzer ruvesk_state_fuzzer common_state_fuzzer)
declare -A fuzz_binary=(
    [compact_state_fuzzer]=tests/fuzz_compact/compact_state_fuzzer
    [ruvesk_state_fuzzer]=tests/fuzz_compact/ruvesk_state_fuzzer
    [common_state_fuzzer]=tests/fuzz_common/common_state_fuzzer)
declare -A fuzz_seconds=(
    [compact_state_fuzzer]="${QORVA_FUZZ_SECONDS:-60}"
    [ruvesk_state_fuzzer]="${QORVA_FUZZ_SECONDS:-60}"
    [common_state_fuzzer]="${QORVA_COMMON_FUZZ_SECONDS:-45}")
declare -A fuzz_seeds=([common_state_fuzzer]="$root/tests/fuzz_common/seeds")

build_fuzzers() {
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" \
        -DQORVA_FUZZ=ON -DQORVA_BENCHMARKS=OFF > "$fuzz_dir.configure.log" 2>&1 ||
        { cat "$fuzz_dir.configure.log"; return 1; }
    cmake --build "$fuzz_dir" --target "${fuzz_targets[@]}" -j "$jobs" > "$fuzz_dir.build.log" 2>&1 ||
        { tail -40 "$fuzz_dir.build.log"; return 1; }
}

# Runs one fuzz target for a bounded time on its own corpus (and its seed folder); any crash, sanitizer
# report, leak or hang fails the run.
run_fuzzer() {
    local target="$1" seeds=()
    [[ -n "${fuzz_seeds[$target]:-}" ]] && seeds=("${fuzz_seeds[$target]}")
    mkdir -p "$fuzz_dir/corpus.$target"
    "$fuzz_dir/${fuzz_binary[$target]}" -max_total_time="${fuzz_seconds[$target]}" -timeout=60 \
        -rss_limit_mb=2048 -artifact_prefix="$fuzz_dir/" "$fuzz_dir/corpus.$target" "${seeds[@]}" \
        > "$fuzz_dir.$target.log" 2>&1 || { tail -60 "$fuzz_dir.$target.log"; return 1; }
    echo "$target: $(tail -1 "$fuzz_dir.$target.log")"
}

# The fuzzers run side by side: each is single-threaded.
fuzz_states() {
    build_fuzzers || return 1
    local pids=() failed=0
    for target in "${fuzz_targets[@]}"; do
        run_fuzzer "$target" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    return $failed
}

mkdir -p "$root/build"
status=0
echo "== plain build"
build_and_test build/plain -DQORVA_SANITIZE=OFF || status=1
echo "== fuzzing the FMU states of both runtimes"
fuzz_states || status=1
echo "== sanitizer build (address, undefined)"
build_and_test build/sanitize -DQORVA_SANITIZE=ON -DQORVA_BENCHMARKS=OFF || status=1
exit $status
