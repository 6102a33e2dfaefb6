#!/usr/bin/env bash
# fuzz-explore.sh refuses an unknown target or a duration that is not a number before it builds anything: exit
# status 2 and one message that names the argument and lists the targets there are.
set -uo pipefail
script="$1"
targets="compact_state_fuzzer ruvesk_state_fuzzer common_state_fuzzer"
failed=0

expect_refusal() {
    local expected="$1"; shift
    local err status
    err="$("$script" "$@" 2>&1 >/dev/null)"
    status=$?
    if [[ $status -ne 2 ]]; then
        echo "fuzz-explore.sh $*: exit status $status, expected 2"; failed=1
    fi
    if [[ "$err" != *"$expected"* || "$err" != *"$targets"* ]]; then
        echo "fuzz-explore.sh $*: message does not name the problem and the targets:"; echo "$err"; failed=1
    fi
    if [[ "$err" == *"unbound variable"* ]]; then
        echo "fuzz-explore.sh $*: ends in a shell error:"; echo "$err"; failed=1
    fi
}

expect_refusal "no fuzz target 'no_such_target'" 5 no_such_target
expect_refusal "no fuzz target 'ruvesk'" 5 compact_state_fuzzer ruvesk
expect_refusal "'5s' is not a number of seconds" 5s
exit $failed
