#!/usr/bin/env bash
# run-benchmarks.sh as the pages give it: every --benchmark_filter example in README.md and docs/*.md runs as
# written with an existing build's benchmark programs (QORVA_BENCH_BUILD) and measures something, a row with its
# times; a filter that matches no benchmark of any program (they are case-sensitive) fails the script with one
# line, having run nothing.
set -uo pipefail
source "$(dirname "$0")/script_test_setup.sh"

# run_benchmarks <arguments...>: runs the script from the repository root; its status in $status, its output in
# $work/out and $work/err.
run_benchmarks() {
    (cd "$repo" && QORVA_BENCH_BUILD="$build" scripts/run-benchmarks.sh "$@") > "$work/out" 2> "$work/err"
    status=$?
}

# A result row of Google Benchmark's console output: the name, then the time and CPU time with their units.
result_row='^[A-Za-z_][^ ]* +[0-9.]+ (ns|us|ms|s) +[0-9.]+ (ns|us|ms|s) +[0-9]+'

examples="$(cd "$repo" && grep -oh -- '--benchmark_filter=[^` )]*' README.md docs/*.md | sort -u)"
[[ -n "$examples" ]] || problem "no --benchmark_filter example found in README.md or docs/*.md"
for example in $examples; do
    run_benchmarks "$example"
    [[ $status -eq 0 ]] || { problem "run-benchmarks.sh $example: exit status $status"; cat "$work/err"; }
    grep -Eq "$result_row" "$work/out" || { problem "run-benchmarks.sh $example measured nothing:"; cat "$work/out"; }
done

run_benchmarks --benchmark_filter=strevonsimulatedsecond
[[ $status -ne 0 ]] || problem "run-benchmarks.sh --benchmark_filter=strevonsimulatedsecond: exit status 0 with no benchmark matched"
[[ "$(wc -l < "$work/err")" -eq 1 && "$(cat "$work/err")" == *"no benchmark of any program matches"* ]] ||
    { problem "run-benchmarks.sh --benchmark_filter=strevonsimulatedsecond does not say so in one line:"; cat "$work/err"; }
[[ ! -s "$work/out" ]] || { problem "run-benchmarks.sh --benchmark_filter=strevonsimulatedsecond ran a program:"; cat "$work/out"; }
exit $failed
