#!/usr/bin/env bash
# Builds what the demo runs (the five model libraries as FMUs, the control unit, our co-simulation master and the
# unit's test host) and runs each finished model library with them, writing CSV files to out/. The build folder
# build/plain is the one scripts/run-tests.sh builds the rest of the suite in.
#
# Every library runs, also when another one fails. out/ holds only CSV files this run wrote completely: the ones
# an earlier run left are removed first, and a run that fails leaves no CSV (the rows it wrote up to the failure
# are in out/<name>.csv.partial). The script then fails, naming the libraries that failed.
#
# QORVA_DEMO_BUILD=<build folder> runs the demo with the tools and libraries of that build as they are, without
# building anything (the script's own test runs a copy of it so).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/build-settings.sh"
demo_targets=(Strevon_fmu Quorrel_fmu Ruvesk_fmu Pellidar_fmu Calvorin_fmu QORVA_DCT_AT_msf fmu_master tcu_host)
demo_results=(Strevon Quorrel Ruvesk Pellidar Calvorin QORVA_DCT_AT)
mkdir -p "$root/out"
for name in "${demo_results[@]}"; do
    rm -f "$root/out/$name.csv" "$root/out/$name.csv.partial" "$root/out/$name.csv.partial".*
done
# show_finished_targets: reads a build's output and prints "built <target>" the first time the build reports a
# target finished (make: "[ 42%] Built target Ruvesk", again for every later target that depends on it; Ninja,
# which names what it makes, a library or program linked and an FMU packed: "[12/345] Linking CXX shared library
# models/plant/Ruvesk.so", "[13/345] Packing Ruvesk.fmu", the comment of qorva_pack_fmu in cmake/Qorva.cmake).
show_finished_targets() {
    local line target
    local -A shown=()
    while IFS= read -r line; do
        if [[ "$line" =~ Built\ target\ ([^ ]+)$ ]]; then
            target="${BASH_REMATCH[1]}"
        elif [[ "$line" =~ ^\[[0-9]+/[0-9]+\]\ Linking\ .*\ ([^ ]+)$ ]]; then
            target="$(basename "${BASH_REMATCH[1]}")"
        elif [[ "$line" =~ ^\[[0-9]+/[0-9]+\]\ Packing\ ([^ ]+\.fmu)$ ]]; then
            target="${BASH_REMATCH[1]}"
        else
            continue
        fi
        [[ -n "${shown[$target]:-}" ]] && continue
        shown[$target]=1
        echo "  built $target"
    done
}

if [[ -n "${QORVA_DEMO_BUILD:-}" ]]; then
    build="$(cd "$QORVA_DEMO_BUILD" && pwd)"
    echo "running the demo with the build in $build"
else
    build="$root/build/plain"
    echo "building the demo's libraries and tools in build/plain (log: build/plain.demo-build.log)"
    configure_build build/plain "${plain_options[@]}"
    # The whole output goes to the log, a line per finished target to the terminal: a build of some minutes
    # shows its progress.
    cmake --build "$build" -j "$(nproc)" --target "${demo_targets[@]}" 2>&1 | tee "$root/build/plain.demo-build.log" |
        show_finished_targets || { tail -40 "$root/build/plain.demo-build.log"; exit 1; }
fi
# Ctrl-C stops the demo: the tools clean up and end by the signal, so that bash runs this trap once the running
# one has ended, and the libraries after it do not run.
trap 'echo "run-demo.sh: interrupted"; exit 130' INT
master="$build/tools/fmu_master/fmu_master"
fmu="$build/fmu"
failed=()

# run_demo <name> <command...>: runs a command that writes out/<name>.csv; a failure is reported and noted, and
# the demo goes on.
run_demo() {
    local name="$1"; shift
    local status=0
    "$@" || status=$?
    if ((status == 0)); then
        echo "wrote out/$name.csv"
        return 0
    fi
    # A tool ended by SIGINT, SIGTERM or SIGHUP (130, 143, 129) was stopped, not failed: the demo stops with it.
    case "$status" in
        129 | 130 | 143) echo "run-demo.sh: $name's run was stopped by a signal; the demo stops"; exit "$status" ;;
    esac
    local kept=""
    [[ -f "$root/out/$name.csv.partial" ]] && kept="; out/$name.csv.partial holds its rows up to the failure"
    echo "$name's run failed (see above)$kept"
    failed+=("$name")
    return 1
}

if [[ -f "$fmu/Strevon.fmu" ]]; then
    run_demo Strevon "$master" "$fmu/Strevon.fmu" --stop 2 --step 0.01 --set w_in=10 --set tau_ext=-50 \
        --record tau_shaft,inertia.w,springDamper.phi_rel,springDamper.a_rel --output "$root/out/Strevon.csv" || true
fi
if [[ -f "$fmu/Quorrel.fmu" ]]; then
    run_demo Quorrel "$master" "$fmu/Quorrel.fmu" --stop 1 --step 0.01 --set viscosity=2e-5 --set pressure=500 --set w=300 \
        --record dragTorque,power,torque,relation[1],relation[2] --output "$root/out/Quorrel.csv" || true
fi
if [[ -f "$fmu/Ruvesk.fmu" ]] &&
    run_demo Ruvesk "$master" "$fmu/Ruvesk.fmu" --stop 2 --step 0.01 --inputs "$root/models/plant/demo/ruvesk_inputs.csv" \
        --record inputShaft1.w,inputShaft2.w,outputSideSpeedOut,gear_Subsystem3.synchronizerTorqueLag,lossPower[1],lossPower[2],outputSideTorque,engineSideTorque \
        --output "$root/out/Ruvesk.csv"; then
    # Third gear synchronised: its synchronizer's speed difference, 31/13 of the output side's speed minus
    # 21/61 of input shaft 2's, stays inside the synchronizer's +-0.1 rad/s band once the shaft is up to speed.
    if ! awk -F, 'NR > 1 && $1 >= 0.1 {
            d = 31 / 13 * $4 - 21 / 61 * $3
            if ((d > 0.1 || d < -0.1) && !bad) { printf "t=%s: third gear synchronizer slips %g rad/s\n", $1, d; bad = 1 }
        } END { exit bad }' "$root/out/Ruvesk.csv"; then
        echo "Ruvesk's demo does not hold third gear synchronised (see above)"
        failed+=(Ruvesk)
    fi
fi
if [[ -f "$fmu/Pellidar.fmu" ]]; then
    run_demo Pellidar "$master" "$fmu/Pellidar.fmu" --stop 60 --step 0.5 --set TinENtoCH=363.15 --set TinENtoSD=353.15 \
        --set TinTStoOC=358.15 --set TinAirtoCH=298.15 --set VIdot1OilCooler=0.000166667 \
        --set VIdot2OilCooler=0.000333333 --set QfGear=1500 --set QfOil=800 --set QfStartDevice=2500 \
        --set vCaseHousing=13.8889 --record ToutOil,ToutGeartoCH,ToutSDtoCH,QfOutCHtoAir,QfOutOCtoTS,nuOil \
        --output "$root/out/Pellidar.csv" || true
fi
# The engine-side start speed wIn0 matches the drive's first wInSD; the other start speeds are 0 like its wheels.
if [[ -f "$fmu/Calvorin.fmu" ]]; then
    run_demo Calvorin "$master" "$fmu/Calvorin.fmu" --stop 60 --step 0.01 \
        --inputs "$root/models/drivetrain/demo/calvorin_inputs.csv" --set wIn0=100 \
        --record tauOutSD,tauOutDS,tauOutEop,tauGtoF,QfSD,QfGB,QfQuorrel,GearRatioOut,clutchMode \
        --output "$root/out/Calvorin.csv" || true
fi
unit="$build/deliverables/QORVA_DCT_AT_msf.so"
if [[ -f "$unit" ]]; then
    run_demo QORVA_DCT_AT "$build/tools/tcu_host/tcu_host" --drive "$root/tools/tcu_host/drives/standard_drive.csv" \
        --output "$root/out/QORVA_DCT_AT.csv" "$unit" || true
fi
if ((${#failed[@]})); then
    echo "the demo failed: ${failed[*]} (see above)"
    exit 1
fi
