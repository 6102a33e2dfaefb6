#!/usr/bin/env bash
# The bare-index check on sources made up for it: it lists every bare number that indexes a policed vector,
# and nothing else (names, other vectors, comments, allowed files).
set -u
check="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/model" "$dir/clean"

cat >"$dir/model/equations.cpp" <<'CODE'
v[12] = x[kState];
v[var::a] = v[3 + k];
sd->realVars[1102] = 0.0;
value = r[ 7 ];
vr[5] = 0; // another vector
v[k + 1] = v[var::b]; // an offset after a name: a family
// v[99] in a comment
message = "x[1] in a text"; // "v[2]"
jacobian[0] = 1.0;
CODE
cp "$dir/model/equations.cpp" "$dir/model/table.cpp"
printf 'v[var::a] = x[kState] + p[0]; // v[1]\n' >"$dir/clean/named.cpp"

fail=0
expect() { # what, expected exit code, command...
    local what="$1" code="$2"
    shift 2
    "$@" >"$dir/out" 2>/dev/null
    local got=$?
    if [ "$got" -ne "$code" ]; then
        echo "FAIL: $what: exit $got, expected $code"
        cat "$dir/out"
        fail=1
    fi
}

expect "offenders" 1 "$check" --vectors v,x,realVars,r --allow "$dir/model/table.cpp" -- "$dir/model"
expected="$dir/model/equations.cpp:1: v[12] = x[kState];
$dir/model/equations.cpp:2: v[var::a] = v[3 + k];
$dir/model/equations.cpp:3: sd->realVars[1102] = 0.0;
$dir/model/equations.cpp:4: value = r[ 7 ];"
if [ "$(cat "$dir/out")" != "$expected" ]; then
    echo "FAIL: offenders listed:"
    cat "$dir/out"
    fail=1
fi
expect "named positions" 0 "$check" --vectors v,x -- "$dir/clean"
expect "allowed files" 0 "$check" --vectors v --allow "$dir/model/equations.cpp" "$dir/model/table.cpp" -- "$dir/model"
expect "no vectors" 2 "$check" -- "$dir/model"
expect "no folder" 2 "$check" --vectors v -- "$dir/missing"
expect "bad vector name" 2 "$check" --vectors 'v[' -- "$dir/model"
exit $fail
