#!/usr/bin/env bash
# Builds the benchmark programs (optimised, with line tables for profiles) in a build folder of their own,
# build/bench, and runs every one of them. Extra arguments go to each program, e.g.
# --benchmark_filter=strevonSimulatedSecond or --benchmark_repetitions=5.
#
# A program none of whose benchmarks the arguments select is not run; when no program has one (a filter matches
# names case-sensitively), the script fails, having measured nothing.
#
# QORVA_BENCH_BUILD=<build folder> runs the benchmark programs of that build as they are, without building
# anything (the script's own test runs the pages' examples so).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-settings.sh"
if [[ -n "${QORVA_BENCH_BUILD:-}" ]]; then
    build="$(cd "$QORVA_BENCH_BUILD" && pwd)"
else
    build="$root/build/bench"
    configure_build build/bench "${line_table_options[@]}" -DQORVA_SANITIZE=OFF -DQORVA_FUZZ=OFF -DQORVA_BENCHMARKS=ON
    cmake --build "$build" -j "$(nproc)" --target benchmarks
fi

# The programs with a benchmark the arguments select, listed by each program itself. Its complaint that nothing
# matched is dropped; any other refusal of the arguments stops the script with the program's own message.
programs=""
[[ -d "$build/bench" ]] && programs="$(find "$build/bench" -maxdepth 2 -type f -executable | sort)"
if [[ -z "$programs" ]]; then
    echo "run-benchmarks.sh: no benchmark programs in $build/bench" >&2
    exit 1
fi
selected=()
listing_errors="$(mktemp)"
trap 'rm -f "$listing_errors"' EXIT
for program in $programs; do
    if ! listed="$("$program" "$@" --benchmark_list_tests=true 2> "$listing_errors")"; then
        cat "$listing_errors" >&2
        echo "run-benchmarks.sh: $(basename "$program") refused the arguments: $*" >&2
        exit 1
    fi
    [[ -n "$listed" ]] && selected+=("$program")
done
if ((${#selected[@]} == 0)); then
    echo "run-benchmarks.sh: no benchmark of any program matches the arguments (a filter is case-sensitive): $*" >&2
    exit 1
fi
for program in "${selected[@]}"; do
    echo "== $(basename "$program")"
    "$program" "$@"
done
