#!/usr/bin/env bash
# Builds the benchmark programs (optimised, with line tables for profiles) in a build folder of their own,
# build/bench, and runs every one of them. Extra arguments go to each program, e.g. --benchmark_filter=Strevon or
# --benchmark_repetitions=5.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-settings.sh"
configure_build build/bench "${line_table_options[@]}" -DQORVA_SANITIZE=OFF -DQORVA_FUZZ=OFF -DQORVA_BENCHMARKS=ON
cmake --build "$root/build/bench" -j "$(nproc)" --target benchmarks
for program in $(find "$root/build/bench/bench" -maxdepth 2 -type f -executable | sort); do
    echo "== $(basename "$program")"
    "$program" "$@"
done
