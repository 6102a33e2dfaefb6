#!/usr/bin/env bash
# Builds the tests labelled `threads` (instances of one library in parallel threads; libraries loaded, run and
# closed again and again, also in two threads at once) and what they load with ThreadSanitizer, in a build folder
# of their own (build/tsan), and runs them. Any data race fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
build="$root/build/tsan"
source "$root/scripts/time-limits.sh"
mkdir -p "$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DQORVA_TSAN=ON -DQORVA_SANITIZE=OFF -DQORVA_BENCHMARKS=OFF > "$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target qorva_threads_tests -j "$jobs"
# halt_on_error: the first report ends the test with a failure; exitcode makes any report fail it.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
ctest --test-dir "$build" -L threads --output-on-failure -j "$jobs" --timeout "$test_time_limit"
