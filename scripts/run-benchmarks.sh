#!/usr/bin/env bash
# Builds the suite (plain, optimised with debug information) and runs every benchmark program under bench/.
# Extra arguments go to each program, e.g. --benchmark_filter=Strevon or --benchmark_repetitions=5.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORVA_BENCHMARKS=ON > /dev/null
cmake --build "$root/build/plain" -j "$(nproc)"
for program in $(find "$root/build/plain/bench" -maxdepth 2 -type f -executable | sort); do
    echo "== $(basename "$program")"
    "$program" "$@"
done
