#!/usr/bin/env bash
# Builds the suite and co-simulates every finished model library with our master, writing CSV files to out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$root/build/plain" -j "$(nproc)"
mkdir -p "$root/out"
master="$root/build/plain/tools/fmu_master/fmu_master"
fmu="$root/build/plain/fmu"
if [[ -f "$fmu/Strevon.fmu" ]]; then
    "$master" "$fmu/Strevon.fmu" --stop 2 --step 0.01 --set w_in=10 --set tau_ext=-50 \
        --record tau_shaft,inertia.w,springDamper.phi_rel,springDamper.a_rel --output "$root/out/Strevon.csv"
    echo "wrote out/Strevon.csv"
fi
if [[ -f "$fmu/Quorrel.fmu" ]]; then
    "$master" "$fmu/Quorrel.fmu" --stop 1 --step 0.01 --set viscosity=2e-5 --set pressure=500 --set w=300 \
        --record dragTorque,power,torque,relation[1],relation[2] --output "$root/out/Quorrel.csv"
    echo "wrote out/Quorrel.csv"
fi
