# The libFuzzer targets and their build, shared by scripts/run-tests.sh (the fixed, reproducible fuzz stage) and
# scripts/fuzz-explore.sh (open-ended fuzzing). Sourced; expects $root (the repository) and $jobs.
source "$root/scripts/build-settings.sh"
source "$root/scripts/time-limits.sh"
#
# Each target feeds the FMU state functions of one runtime arbitrary and damaged bytes: the compact libraries
# (Quorrel), Ruvesk as the largest of them, and the common runtime's states, serialised and in memory, from seeds
# that damage the integrator block in the ways found before.

fuzz_dir="$root/build/fuzz"
fuzz_targets=(compact_state_fuzzer ruvesk_state_fuzzer common_state_fuzzer)
declare -A fuzz_binary=(
    [compact_state_fuzzer]=tests/fuzz_compact/compact_state_fuzzer
    [ruvesk_state_fuzzer]=tests/fuzz_compact/ruvesk_state_fuzzer
    [common_state_fuzzer]=tests/fuzz_common/common_state_fuzzer)
# Inputs every run replays first: findings that were fixed, and states worth starting from. A compact seed is edits
# to the documented layout of a valid state: two bytes that shorten it (the first byte's top bit set: the state is
# left without its seal), then triples of a 16-bit offset and the byte put there; the harness seals the edited bytes
# again. A common seed's edits are sealed again as well, so that seeds reach the checks behind the seal. (A Ruvesk
# state with a plant variable scaled up would make most mutations stiff steps of a second each: not a seed.)
declare -A fuzz_seeds=(
    [compact_state_fuzzer]="$root/tests/fuzz_compact/seeds/quorrel"
    [ruvesk_state_fuzzer]="$root/tests/fuzz_compact/seeds/ruvesk"
    [common_state_fuzzer]="$root/tests/fuzz_common/seeds")

# Seconds one input may take, in wall time, before libFuzzer counts it as a hang (time-limits.sh scales them).
# Legitimate inputs are long but bounded: a restored Ruvesk state whose step ends with "too many steps in
# integrate" took up to 37 s in the instrumented build on a machine loaded four times over (ten thousand integrator
# steps under the sanitizers).
fuzz_input_timeout="$(scaled_seconds 300)"

# Options of every fuzzer run: any crash, sanitizer report, leak, hang or runaway memory fails it; findings go into
# the fuzz build folder, named after the target.
fuzz_options() {
    local target="$1"
    echo "-timeout=$fuzz_input_timeout -rss_limit_mb=2048 -reload=0 -print_final_stats=1 -artifact_prefix=$fuzz_dir/$target-"
}

# The fuzzers need clang, coverage instrumentation and the sanitizers: a build folder of their own.
build_fuzzers() {
    CC=clang CXX=clang++ configure_build build/fuzz "${line_table_options[@]}" -DQORVA_FUZZ=ON -DQORVA_SANITIZE=OFF \
        -DQORVA_BENCHMARKS=OFF || return 1
    cmake --build "$fuzz_dir" --target "${fuzz_targets[@]}" -j "$jobs" > "$fuzz_dir.build.log" 2>&1 ||
        { tail -40 "$fuzz_dir.build.log"; return 1; }
}
