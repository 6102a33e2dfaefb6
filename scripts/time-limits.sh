# The time limits of the scripts' test runs. Sourced.
#
# None of them is what tells a block: the tests' own guards do (tests/common/block_guard.h), once a row or a tool
# has made no progress for a minute during which it could have run, however busy the machine. These limits are
# the last resort, against a block where no guard watches, and they end such a run with its name within a bounded
# time. Each leaves a healthy run many times the time it takes on a quiet machine, and is scaled by the factor the
# guards take, QORVA_TEST_TIMEOUT_FACTOR (a number above 0; anything else counts as 1), for a machine slower at
# everything, such as an emulator.

# scaled_seconds <seconds>: the seconds times the factor, in whole seconds (rounded up).
scaled_seconds() {
    awk -v seconds="$1" -v factor="${QORVA_TEST_TIMEOUT_FACTOR:-}" 'BEGIN {
        factor += 0
        if (!(factor > 0)) factor = 1
        limit = seconds * factor
        if (limit > 1e9) limit = 1e9
        printf "%d\n", limit == int(limit) ? limit : int(limit) + 1
    }'
}

# How long CTest lets one test run before it ends it as timed out: an hour. The longest test takes under a minute
# alone on one core of a quiet machine, a few minutes under the sanitizers; the executables whose tests take long
# together run as a CTest test per part (qorva_gtest_parts in cmake/Qorva.cmake), so that CTest spreads them and
# none comes near the limit.
test_time_limit="$(scaled_seconds 3600)"
