# The configurations of the scripts' build folders. Sourced; expects $root (the repository).
#
# build/plain is configured alike by run-demo.sh and run-tests.sh, so that either builds on what the other
# built: optimised, without debug information (nothing reads it there) and without the benchmarks, which
# run-benchmarks.sh builds in a folder of its own (but for the one program the pages' benchmark examples select,
# which tests/scripts builds to run them). The code generated is the same with and without -g.
plain_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
               -DQORVA_SANITIZE=OFF -DQORVA_FUZZ=OFF -DQORVA_BENCHMARKS=OFF)
# Line tables where stack traces are read (the sanitizers' and fuzzers' reports, profiles of the benchmarks):
# enough for file and line, and much faster to compile than full debug information.
line_table_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# The build with AddressSanitizer and UndefinedBehaviorSanitizer: line tables, and -O1, the level the sanitizers
# are made for. Its library and tool units compile in about a third less time than at -O2, and its tests run
# as fast: their time goes into the instrumentation's checks, not into what -O2 adds.
sanitizer_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
                   -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DQORVA_SANITIZE=ON)

# Ninja for a new build folder: it checks what is out of date in one process, where make runs a process per
# target and step (a tenth more CPU time for the plain build). A folder configured before keeps its generator.
generator_option() {
    local dir="$1"
    [[ -f "$root/$dir/CMakeCache.txt" ]] || echo "-GNinja"
}

# configure_build <folder> <cmake options...>: configures quietly into build/<folder>.configure.log, which it
# shows when the configuration fails.
configure_build() {
    local dir="$1"; shift
    mkdir -p "$root/build"
    # shellcheck disable=SC2046  # no option, or one word
    cmake -S "$root" -B "$root/$dir" $(generator_option "$dir") "$@" > "$root/$dir.configure.log" 2>&1 ||
        { cat "$root/$dir.configure.log"; return 1; }
}
