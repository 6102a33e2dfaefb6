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

# Feeds the FMU state functions of the compact runtime arbitrary and damaged bytes for a bounded time.
fuzz_compact_states() {
    local dir="$root/build/fuzz"
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORVA_FUZZ=ON \
        -DQORVA_BENCHMARKS=OFF > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" --target compact_state_fuzzer -j "$jobs"
    mkdir -p "$dir/corpus"
    "$dir/tests/fuzz_compact/compact_state_fuzzer" -max_total_time="${QORVA_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 \
        "$dir/corpus" > "$dir.log" 2>&1 || { tail -60 "$dir.log"; return 1; }
    tail -2 "$dir.log"
}

mkdir -p "$root/build"
status=0
echo "== plain build"
build_and_test build/plain -DQORVA_SANITIZE=OFF || status=1
echo "== fuzzing the compact FMU states"
fuzz_compact_states || status=1
echo "== sanitizer build (address, undefined)"
build_and_test build/sanitize -DQORVA_SANITIZE=ON -DQORVA_BENCHMARKS=OFF || status=1
exit $status
