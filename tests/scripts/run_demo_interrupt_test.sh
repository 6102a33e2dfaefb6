#!/usr/bin/env bash
# run-demo.sh stopped by Ctrl-C: a copy of the script in a folder of its own runs the demo with an existing build
# (QORVA_DEMO_BUILD) in a process group of its own; once Calvorin's run is writing its rows, SIGINT goes to the
# whole group, as a terminal sends it, or to fmu_master alone. The script must end with 130 at once: no library after Calvorin runs (the
# control unit writes no CSV), no "the demo failed" line, Calvorin's unpacked FMU removed from the temporary
# folder and no staging file left.
set -uo pipefail
source "$(dirname "$0")/script_test_setup.sh"

mkdir -p "$work/scripts" "$work/tmp"
cp "$repo/scripts/run-demo.sh" "$repo/scripts/build-settings.sh" "$work/scripts/"
for folder in models/plant/demo models/drivetrain/demo tools/tcu_host/drives; do
    mkdir -p "$work/$folder"
    cp "$repo/$folder/"*.csv "$work/$folder/"
done

# Calvorin's run in the copy goes on until the signal (to 1e6 s instead of 60 s): the signal comes during the run
# however late the test looks for it, where a run of a second could have ended between two looks.
sed -i '/^    run_demo Calvorin /s/ --stop 60 / --stop 1e6 /' "$work/scripts/run-demo.sh"
grep -q '^    run_demo Calvorin .* --stop 1e6 ' "$work/scripts/run-demo.sh" ||
    { echo "run-demo.sh's Calvorin line has no --stop 60 to make open-ended"; exit 1; }

# group: Ctrl-C in a terminal, to the whole process group; master: SIGINT to fmu_master alone (kill -INT), which
# the script learns of only from how the master ended.
for target in group master; do
    rm -rf "$work/out" "$work/tmp" && mkdir -p "$work/out" "$work/tmp"
    set -m  # the demo in a process group of its own, which the signal goes to as a whole
    TMPDIR="$work/tmp" QORVA_DEMO_BUILD="$build" "$work/scripts/run-demo.sh" > "$work/demo.log" 2>&1 &
    demo=$!
    set +m
    # Until Calvorin's run writes its rows, or the demo has ended without it.
    staging=""
    while [[ -z "$staging" ]] && kill -0 "$demo" 2> /dev/null; do
        staging="$(compgen -G "$work/out/Calvorin.csv.partial.*" | head -n 1)"
        [[ -n "$staging" ]] || sleep 0.02
    done
    if [[ -z "$staging" ]]; then
        echo "$target: Calvorin's run never started writing; run-demo.sh's output:"
        cat "$work/demo.log"
        exit 1
    fi
    if [[ $target == group ]]; then kill -INT -- "-$demo"; else kill -INT "${staging##*.}"; fi
    wait "$demo"
    status=$?

    [[ $status -eq 130 ]] || problem "$target: run-demo.sh's exit status is $status after SIGINT, expected 130"
    grep -q "the demo failed" "$work/demo.log" && problem "$target: run-demo.sh reports a failed demo instead of stopping"
    [[ ! -e "$work/out/QORVA_DCT_AT.csv" ]] || problem "$target: the control unit ran after SIGINT"
    [[ ! -e "$work/out/Calvorin.csv" ]] || problem "$target: out/Calvorin.csv was written although its run was stopped"
    leftovers="$(find "$work/tmp" "$work/out" -mindepth 1 \( -name 'fmu_master.*' -o -name '*.partial.*' \))"
    [[ -z "$leftovers" ]] || problem "$target: left behind: $leftovers"
    if ((failed)); then
        echo "--- run-demo.sh's output ($target):"
        cat "$work/demo.log"
        exit 1
    fi
done
exit 0
