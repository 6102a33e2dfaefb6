#!/usr/bin/env bash
# Open-ended fuzzing of the FMU state functions, for as long as you like: scripts/fuzz-explore.sh [seconds]
# [target...] (default one hour each, all targets side by side). Unlike the fixed fuzz stage of run-tests.sh it
# keeps its corpus between runs (build/fuzz/explore.<target>) and draws a new random seed each time. A finding is
# written to build/fuzz/<target>-crash-… (or -timeout-, -leak-, -oom-); once fixed, copy it into the target's seed
# folder so that the test command replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
# intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 guesses the bounds of a library's dynamic thread
# storage from the bytes before it, and where the block happens to lie at 16 bytes past a page boundary the
# leak check reads a bogus range and crashes. Untracked, those blocks are heap memory reached through the
# thread's own records, so the leak check still sees what they point to.
export ASAN_OPTIONS="allow_user_segv_handler=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
source "$root/scripts/fuzz-targets.sh"

seconds="${1:-3600}"
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${fuzz_targets[@]}")
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "fuzz-explore.sh: '$seconds' is not a number of seconds" >&2
    echo "usage: scripts/fuzz-explore.sh [seconds] [target...]; targets: ${fuzz_targets[*]}" >&2
    exit 2
fi
for target in "${targets[@]}"; do
    if [[ -z "${fuzz_binary[$target]+known}" ]]; then
        echo "fuzz-explore.sh: no fuzz target '$target'; the targets are: ${fuzz_targets[*]}" >&2
        exit 2
    fi
done

explore() {
    local target="$1" corpus="$fuzz_dir/explore.$target"
    mkdir -p "$corpus"
    # shellcheck disable=SC2046  # the options are words
    "$fuzz_dir/${fuzz_binary[$target]}" -max_total_time="$seconds" $(fuzz_options "$target") "$corpus" \
        "${fuzz_seeds[$target]}" > "$fuzz_dir.explore.$target.log" 2>&1 || { tail -60 "$fuzz_dir.explore.$target.log"; return 1; }
    echo "$target: $(grep -m1 '^Done' "$fuzz_dir.explore.$target.log")"
}

mkdir -p "$root/build"
build_fuzzers
pids=()
for target in "${targets[@]}"; do
    explore "$target" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
