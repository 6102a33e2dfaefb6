#!/usr/bin/env bash
# run-demo.sh's terminal lines while it builds: "built <target>" once for each library, program and FMU the build
# reports finished, from Ninja's and from make's output. A copy of the script runs in a folder of its own with a
# stand-in cmake on the PATH that prints a build's output; nothing is built, and no library is there to run.
set -uo pipefail
repo="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$repo/scripts/run-demo.sh" "$repo/scripts/build-settings.sh" "$work/repo/scripts/"
cat > "$work/bin/cmake" <<'STAND_IN'
#!/bin/sh
# Configures nothing; a build prints the output given.
[ "$1" = --build ] && cat "$BUILD_OUTPUT"
exit 0
STAND_IN
chmod +x "$work/bin/cmake"

# check_lines <generator> <expected built lines> <build output...>
check_lines() {
    local generator="$1" expected="$2"; shift 2
    printf '%s\n' "$@" > "$work/build-output"
    local shown
    shown="$(PATH="$work/bin:$PATH" BUILD_OUTPUT="$work/build-output" "$work/repo/scripts/run-demo.sh" 2>&1 |
        sed -n 's/^  built //p' | tr '\n' ' ')"
    if [[ "$shown" != "$expected" ]]; then
        echo "$generator: the lines show '$shown', expected '$expected'"
        failed=1
    fi
}

check_lines Ninja "Strevon.so Strevon.fmu fmu_master " \
    "[1/5] Building CXX object compact/CMakeFiles/strevon.dir/strevon.cpp.o" \
    "[2/5] Linking CXX shared library deliverables/Strevon.so" \
    "[3/5] Writing Strevon's model description" \
    "[4/5] Packing Strevon.fmu" \
    "[5/5] Linking CXX executable tools/fmu_master/fmu_master"
check_lines make "Strevon Strevon_fmu fmu_master " \
    "[ 40%] Built target Strevon" \
    "[ 60%] Built target Strevon_fmu" \
    "[ 80%] Built target Strevon" \
    "[100%] Built target fmu_master"
exit $failed
