#!/usr/bin/env bash
# run-demo.sh when libraries fail: a copy of the script in a folder of its own runs the demo with an existing
# build (QORVA_DEMO_BUILD), without Calvorin's inputs file (its run cannot start) and with Ruvesk's inputs
# changed so that its run fails after 1 s (from then on clutch 1 holds its shaft at a capacity command of 500,
# which 0.01 s steps cannot take). Every other library still writes its complete CSV, the failed ones leave none (Ruvesk its
# rows up to the failure in Ruvesk.csv.partial), no CSV of an earlier run is left, and the script fails naming
# both.
set -uo pipefail
source "$(dirname "$0")/script_test_setup.sh"

mkdir -p "$work/scripts" "$work/models/plant/demo" "$work/models/drivetrain/demo" "$work/tools/tcu_host/drives" "$work/out"
cp "$repo/scripts/run-demo.sh" "$repo/scripts/build-settings.sh" "$work/scripts/"
cp "$repo/tools/tcu_host/drives/standard_drive.csv" "$work/tools/tcu_host/drives/"
ruvesk_header="$(head -1 "$repo/models/plant/demo/ruvesk_inputs.csv")"
printf '%s\n%s\n%s\n%s\n%s\n' "$ruvesk_header" \
    0,3e-5,20,150,0,0,10,1,1,100,0,0,0,0,0,0,0 \
    1,3e-5,20,150,0,0,10,1,1,100,0,0,0,0,0,0,0 \
    1,3e-5,20,0,500,0,10,1,1,100,0,0,0,0,0,0,0 \
    2,3e-5,20,0,500,0,10,1,1,100,0,0,0,0,0,0,0 > "$work/models/plant/demo/ruvesk_inputs.csv"
# CSV files of an earlier run, which this run must not leave as if it had written them.
for name in Strevon Ruvesk Calvorin; do echo "an earlier run" > "$work/out/$name.csv"; done
echo "an earlier run" > "$work/out/Calvorin.csv.partial"

QORVA_DEMO_BUILD="$build" "$work/scripts/run-demo.sh" > "$work/demo.log" 2>&1
status=$?
[[ $status -ne 0 ]] || problem "run-demo.sh: exit status 0 although two libraries failed"
last="$(tail -1 "$work/demo.log")"
[[ "$last" == "the demo failed: Ruvesk Calvorin (see above)" ]] || problem "run-demo.sh's last line: $last"
grep -qx "Ruvesk's run failed (see above); out/Ruvesk.csv.partial holds its rows up to the failure" "$work/demo.log" ||
    problem "run-demo.sh does not point at Ruvesk's partial rows"

# Lines of each complete CSV: the header and one row per communication point (the unit: per 0.01 s step of
# the 260 s standard drive, both ends included).
declare -A lines=([Strevon]=202 [Quorrel]=102 [Pellidar]=122 [QORVA_DCT_AT]=26002)
for name in "${!lines[@]}"; do
    file="$work/out/$name.csv"
    if [[ ! -f "$file" ]]; then problem "out/$name.csv is missing"; continue; fi
    count="$(wc -l < "$file")"
    [[ "$count" -eq "${lines[$name]}" ]] || problem "out/$name.csv has $count lines, expected ${lines[$name]}"
    [[ "$(head -c 5 "$file")" == "time," ]] || problem "out/$name.csv does not start with its header"
done
for name in Ruvesk Calvorin; do
    [[ ! -e "$work/out/$name.csv" ]] || problem "out/$name.csv is left although its run failed"
done
[[ ! -e "$work/out/Calvorin.csv.partial" ]] || problem "out/Calvorin.csv.partial of an earlier run is left"
# Ruvesk's rows up to its failure: the header and every communication point from 0 to one after 1 s, where
# the clutch starts to hold, and before 2 s.
partial="$work/out/Ruvesk.csv.partial"
if [[ -f "$partial" ]]; then
    end="$(tail -1 "$partial" | cut -d, -f1)"
    awk -v end="$end" -v lines="$(wc -l < "$partial")" \
        'BEGIN { exit !(end >= 1 && end < 2 && lines == int(end * 100 + 0.5) + 2) }' ||
        problem "out/Ruvesk.csv.partial: $(wc -l < "$partial") lines up to t=$end"
else
    problem "out/Ruvesk.csv.partial is missing"
fi
leftovers="$(find "$work/out" -name '*.partial.*')"
[[ -z "$leftovers" ]] || problem "staging files left: $leftovers"

if ((failed)); then
    echo "--- run-demo.sh's output:"
    cat "$work/demo.log"
fi
exit $failed
