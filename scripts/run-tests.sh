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

status=0
echo "== plain build"
build_and_test build/plain -DQORVA_SANITIZE=OFF || status=1
echo "== sanitizer build (address, undefined)"
build_and_test build/sanitize -DQORVA_SANITIZE=ON -DQORVA_BENCHMARKS=OFF || status=1
exit $status
