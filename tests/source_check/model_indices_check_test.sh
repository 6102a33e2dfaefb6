#!/usr/bin/env bash
# The bare-index check on sources made up for it: every form of a bare position into a policed vector or
# accessor is flagged, and named positions, offsets within named families, declarations, other names,
# comments and literals are not.
set -u
check="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
policed=(--vectors v,x,S --accessors Local,real@2)

# expected result, sample (printf %b: \n separates lines)
cases=(
    "flag|v[12] = 0;"
    "flag|v[12u] = 0;"
    "flag|v[0x0c] = 0;"
    "flag|v[ 7 ] = 0;"
    "flag|y = v[12 + i];"
    "flag|y = v[3 * k];"
    "flag|y = *(v + 12);"
    "flag|y = *( 12 + v );"
    "flag|y = S[0];"
    "flag|return v[3];"
    "flag|y = obj.v[6] + p->x[7];"
    "flag|y = Local(12);"
    "flag|y = Local(12u);"
    "flag|y = Local(12 + i);"
    "flag|y = real(c, 54);"
    "flag|y = real(instance(), 54u);"
    "flag|/* a note */ y = v[1];"
    "flag|/* a note\\n over lines */ v[1] = 0;"
    "pass|y = v[kA];"
    "pass|y = v[var::a] + x[k + 1] + S[var::first + 2 * i];"
    "pass|double v[3];"
    "pass|y = a*(v + 12) + *(v + k);"
    "pass|y = xv[5] + vx[5] + w[5];"
    "pass|y = Local(var::a) + Local(i + 1) + Locals(3);"
    "pass|y = real(12, c) + real(c, kA);"
    "pass|y = 1; // v[1]"
    "pass|/* v[1] */ y = 1;"
    "pass|/*\\n v[1]\\n*/ y = 1;"
    "pass|y = \"v[1] and Local(2)\" + 'v';"
)

fail=0
n=0
for entry in "${cases[@]}"; do
    expected="${entry%%|*}"
    sample="${entry#*|}"
    n=$((n + 1))
    file="$dir/case$n.cpp"
    printf '%b\n' "$sample" >"$file"
    "$check" "${policed[@]}" -- "$file" >/dev/null 2>&1
    got=$?
    if { [ "$expected" = flag ] && [ "$got" -ne 1 ]; } || { [ "$expected" = pass ] && [ "$got" -ne 0 ]; }; then
        echo "FAIL: expected $expected (exit $got): $sample"
        fail=1
    fi
done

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

# A folder: every offending line once, as file:line: text, in file order; allowed files are skipped.
mkdir -p "$dir/model"
cat >"$dir/model/equations.cpp" <<'CODE'
v[12] = x[kState];
/* v[2]
   x[3] */
v[var::a] = v[3 + k] + Local(4) + v[5];
message = "x[1] in a text"; // "v[2]"
CODE
cp "$dir/model/equations.cpp" "$dir/model/table.h"
cp "$dir/model/equations.cpp" "$dir/model/notes.txt"
expect "offenders" 1 "$check" "${policed[@]}" --allow "$dir/model/table.h" -- "$dir/model"
expected="$dir/model/equations.cpp:1: v[12] = x[kState];
$dir/model/equations.cpp:4: v[var::a] = v[3 + k] + Local(4) + v[5];"
if [ "$(cat "$dir/out")" != "$expected" ]; then
    echo "FAIL: offenders listed:"
    cat "$dir/out"
    fail=1
fi
expect "allowed files" 0 "$check" --vectors v --allow "$dir/model/equations.cpp" "$dir/model/table.h" -- "$dir/model"
expect "accessors only" 1 "$check" --accessors Local -- "$dir/model"
expect "nothing policed" 2 "$check" -- "$dir/model"
expect "no path" 2 "$check" --vectors v --
expect "missing path" 2 "$check" --vectors v -- "$dir/missing"
expect "bad vector name" 2 "$check" --vectors 'v[' -- "$dir/model"
expect "bad accessor" 2 "$check" --accessors 'real@0' -- "$dir/model"
exit $fail
