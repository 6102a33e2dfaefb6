#!/usr/bin/env bash
# Builds the suite twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
export ASAN_OPTIONS="allow_user_segv_handler=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

build_and_test() {
    local dir="$1"; shift
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$root/$dir.configure.log" 2>&1 ||
        { cat "$root/$dir.configure.log"; return 1; }
    cmake --build "$root/$dir" -j "$jobs"
    (cd "$root/$dir" && ctest --output-on-failure -j "$jobs" --timeout 900)
}

# The libFuzzer targets (clang, coverage and sanitizers) in a build folder of their own.
configure_fuzz_build() {
    local dir="$root/build/fuzz"
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORVA_FUZZ=ON \
        -DQORVA_BENCHMARKS=OFF > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}

# Builds one fuzz target and runs it for a bounded time on its own corpus (and on seed folders given after
# the time); any crash, sanitizer report, leak or hang fails the run.
run_fuzzer() {
    local target="$1" binary="$2" seconds="$3"; shift 3
    local dir="$root/build/fuzz"
    configure_fuzz_build || return 1
    cmake --build "$dir" --target "$target" -j "$jobs" > "$dir.$target.build.log" 2>&1 ||
        { tail -40 "$dir.$target.build.log"; return 1; }
    mkdir -p "$dir/corpus.$target"
    "$dir/$binary" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -artifact_prefix="$dir/" \
        "$dir/corpus.$target" "$@" \
        > "$dir.$target.log" 2>&1 || { tail -60 "$dir.$target.log"; return 1; }
    tail -2 "$dir.$target.log"
}

# Feeds the FMU state functions of the compact runtime arbitrary and damaged bytes for a bounded time.
fuzz_compact_states() {
    run_fuzzer compact_state_fuzzer tests/fuzz_compact/compact_state_fuzzer "${QORVA_FUZZ_SECONDS:-60}"
}

# The same for Ruvesk's states, the largest of the compact libraries.
fuzz_ruvesk_states() {
    run_fuzzer ruvesk_state_fuzzer tests/fuzz_compact/ruvesk_state_fuzzer "${QORVA_FUZZ_SECONDS:-60}"
}

# Feeds the FMU states of the common runtime, serialised and in memory, damaged bytes for a bounded time,
# starting from seeds that damage the integrator block in the ways found before.
fuzz_common_states() {
    run_fuzzer common_state_fuzzer tests/fuzz_common/common_state_fuzzer "${QORVA_COMMON_FUZZ_SECONDS:-45}" \
        "$root/tests/fuzz_common/seeds"
}

mkdir -p "$root/build"
status=0
echo "== plain build"
build_and_test build/plain -DQORVA_SANITIZE=OFF || status=1
echo "== fuzzing the compact FMU states"
fuzz_compact_states || status=1
echo "== fuzzing Ruvesk's FMU states"
fuzz_ruvesk_states || status=1
echo "== fuzzing the common FMU states"
fuzz_common_states || status=1
echo "== sanitizer build (address, undefined)"
build_and_test build/sanitize -DQORVA_SANITIZE=ON -DQORVA_BENCHMARKS=OFF || status=1
exit $status
