#!/usr/bin/env bash
# Times one benchmark program of two builds (an earlier one and this one) in alternating rounds, so that both
# meet the same machine load, and prints per benchmark the median CPU time over every repetition of every round.
# Usage: bench/ruvesk/before_after.sh <earlier build dir> <this build dir> <program under the build dir>
#        [rounds] [google benchmark options...]
# e.g.   bench/ruvesk/before_after.sh ../base/build/bench build/bench bench/ruvesk/ruvesk_equations_benchmark 7 \
#        --benchmark_filter=evaluateEquations
set -euo pipefail
if [[ $# -lt 3 ]]; then
    sed -n '2,7p' "$0"
    exit 2
fi
before="$1/$3"
after="$2/$3"
rounds="${4:-5}"
shift $(( $# < 4 ? $# : 4 ))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for ((round = 0; round < rounds; ++round)); do
    for side in before after; do
        program="$before"
        [[ "$side" == after ]] && program="$after"
        "$program" --benchmark_repetitions=3 --benchmark_format=json "$@" > "$work/$side.$round.json"
    done
done
python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
times = {}
for side in ("before", "after"):
    for r in range(rounds):
        for b in json.load(open(f"{work}/{side}.{r}.json"))["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            times.setdefault(b["run_name"], {}).setdefault(side, []).append((b["cpu_time"], b["time_unit"]))
for name, sides in times.items():
    cells = []
    for side in ("before", "after"):
        values = sides.get(side, [])
        median = statistics.median(v for v, _ in values) if values else float("nan")
        cells.append(f"{side} {median:.4g} {values[0][1] if values else ''} (n={len(values)})")
    print(f"{name}: " + ", ".join(cells))
EOF
