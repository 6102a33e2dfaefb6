# The configurations of the scripts' build folders. Sourced; expects $root (the repository).
#
# build/plain is configured alike by run-demo.sh and run-tests.sh, so that either builds on what the other
# built: optimised, without debug information (nothing reads it there) and without the benchmarks, which
# run-benchmarks.sh builds in a folder of its own. The code generated is the same with and without -g.
plain_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
               -DQORVA_SANITIZE=OFF -DQORVA_FUZZ=OFF -DQORVA_BENCHMARKS=OFF)
# Line tables where stack traces are read (the sanitizers' and fuzzers' reports, profiles of the benchmarks):
# enough for file and line, and much faster to compile than full debug information.
line_table_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

# configure_build <folder> <cmake options...>: configures quietly into build/<folder>.configure.log, which it
# shows when the configuration fails.
configure_build() {
    local dir="$1"; shift
    mkdir -p "$root/build"
    cmake -S "$root" -B "$root/$dir" "$@" > "$root/$dir.configure.log" 2>&1 ||
        { cat "$root/$dir.configure.log"; return 1; }
}
