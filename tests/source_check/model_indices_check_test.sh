#!/usr/bin/env bash
# The bare-position check on sources made up for it: every form of a position given by a number is flagged,
# with its form named, whatever value it indexes; named positions, offsets within named families, declarations,
# arrays with positions of their own, other names, comments and literals are not.
set -u
check="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
policed=(--vectors v,x,S --accessors Local,real@2 --records dims,residual)

# expected form (or "pass"), sample (printf %b: \n separates lines)
cases=(
    # The forms the check used to let through: any indexed value, not only a listed one.
    "subscript by a number|a[564] = 1.12e-5;"
    "subscript by a number|y = p.der()[38];"
    "subscript by a number|y = obj.reals[40] + q->w[7];"
    "subscript by a number|y = m[i][4];"
    "subscript by a number|y = v[\\n    40];"
    "subscript led by a number|y = a[12 + i];"
    "at() by a number|y = v.at(12);"
    "at() by a number|y = p->at(12, k) + s.subspan(40).size();"
    "pointer plus a number|f(x + 40);"
    "pointer plus a number|f(40 + p.x());"
    "pointer plus a number|y = *(a + 40) + *(40 + b);"
    "pointer plus a number|f(r.data() + 40, r.begin() + 3, r.end() - 2, &r[k] + 2);"
    "pointer plus a number|void f(double* a) {\\n    a += 40;\\n}"
    "value reference by a number|const fmi2ValueReference vr = 45;"
    "value reference by a number|const fmi2ValueReference vrs[] = {kSpeed, 30};"
    "value reference by a number|set(fmi2ValueReference(555), static_cast<fmi2ValueReference>(565));"
    "value reference by a number|for (fmi2ValueReference r : {6u, 7u}) set(r);"
    "positions in a list of numbers|for (int k : {40, 42}) y += a[k];"
    "positions in a list of numbers|for (int k : {2, 4}) y += a[k * 3];"
    "positions in a list of numbers|const int shares[] = {168, 170};\\ny = a[shares[k]];"
    "positions in a list of numbers|const std::pair<int, double> values[] = {{576, 10.0}, {835, 1.0}};\\nfor (const auto& [r, value] : values) EXPECT_EQ(real(c, r), value);"
    "positions in a list of numbers|const int products[][2] = {{1, 2}};\\nfor (const auto& pr : products) y += a[pr[0]];"
    "positions in a list of numbers|const std::pair<int, double> given[] = {{576, 10.0}};\\nfor (const auto& g : given) EXPECT_EQ(real(c, g.first), g.second);"
    "pass|const std::pair<int, int> counts[] = {{kA, 22}, {kB, 6}};\\nfor (const auto& [v, n] : counts) EXPECT_EQ(x[v], n);"
    "positions in a list of numbers|struct Family { const char* name; int first; };\ndouble check(const Family& f) { return real(c, f.first); }\ndouble y = check({\"drag\", 963});"
    "value reference by a number|struct Lag { fmi2ValueReference state; double input; };\nconst Lag lags[] = {{1, 3.0}};"
    "position argument by a number|Mesh meshAt(Vector& p, int fr, int ft) { return {p[fr], p[ft]}; }\nMesh m = meshAt(p, 200, 201);"
    "loop over positions by numbers|for (int k = 3; k <= 11; ++k) p[k] = 0.0;"
    "loop over positions by numbers|for (int k = 0; k < 843; ++k) y += real(c, k);"
    "loop over positions by numbers|for (std::size_t k = 1; k < n; ++k) q.at(k) = 0;"
    # The forms it caught before.
    "subscript by a number|v[12] = 0;"
    "subscript by a number|v[12u] = 0;"
    "subscript by a number|v[0x0c] = 0;"
    "subscript by a number|v[ 7 ] = 0;"
    "subscript led by a number|y = v[3 * k];"
    "pointer plus a number|y = *(v + 12);"
    "pointer plus a number|y = *( 12 + v );"
    "subscript by a number|y = S[0];"
    "subscript by a number|return v[3];"
    "accessor by a number|y = Local(12);"
    "accessor by a number|y = Local(12u);"
    "accessor by a number|y = Local(12 + i);"
    "accessor by a number|y = real(c, 54);"
    "accessor by a number|y = real(instance(), 54u);"
    "subscript by a number|/* a note */ y = v[1];"
    "subscript by a number|/* a note\\n over lines */ v[1] = 0;"
    # Arrays with positions of their own, but not a listed vector, and not out of their scope.
    "subscript by a number|double x[2] = {0, 0};\\nhooks(x);\\ny = x[0];"
    "subscript by a number|void f() {\\n    double g[6];\\n    g[2] = 0;\\n}\\nvoid h() { g[2] = 1; }"
    "subscript by a number|struct Case { double f[6]; };\\ny = c.g[2] + f[2];"
    "subscript by a number|std::vector<double> f(kRealCount);\\ny = f[40];"
    "pass|y = v[kA];"
    "pass|y = v[var::a] + x[k + 1] + S[var::first + 2 * i] + v[-1];"
    "pass|constexpr int kShaft = 40;\\ny = a[kShaft] + real(c, kShaft);"
    "pass|double v[3];\\ndouble m[4][5];\\nint* p = new int[3];\\nstd::size_t n = sizeof a[0] / sizeof(b[0]);"
    "pass|void f(const double f[6], int (&g)[4]) {\\n    y = f[5] + g[3];\\n}"
    "pass|const double nodes[] = {6.7e-6, 8.2e-6};\\nstd::array<double, 3> a{};\\nstd::vector<double> t(4);\\ny = nodes[1] + a[2] + a.at(2) + t[3];"
    "pass|struct Case { double f[6]; };\\nvoid g(const Case& c) { y = c.f[2]; }"
    "pass|int main(int argc, char** argv) { return argv[1] != nullptr; }"
    "pass|y = a[k].dims[0] + block->residual[1];"
    "pass|if (name[0] == '\\\\0' || text[37] != '}') message[0] = '\\\\0';"
    "subscript by a number|y = dims[0] + a.x[1];"
    "pass|for (int k = 0; k < n; ++k) a[k] = 0;"
    "pass|const int counts[] = {1, 2};\\nfor (int count : counts) EXPECT_EQ(f(count), 3);\\nfor (double s : {1.0, -1.0}) a[k] *= s;"
    "pass|double f[6];\\nfor (int k = 0; k < 6; ++k) f[k] = 0;"
    "pass|y = a*(b + 12) + *(v + k) + n * 40 + x * 2 + (k + 40) * x;"
    "pass|int x = 0;\\ny = x + 40;"
    "pass|auto g = [=](int k) { return k; };\\n[[nodiscard]] int h();"
    "pass|y = xv + 5 + vx + 5 + w.size() + 5;"
    "pass|y = Local(var::a) + Local(i + 1) + Locals(3);"
    "pass|y = real(12, c) + real(c, kA);"
    "pass|y = 1; // v[1]"
    "pass|/* v[1] */ y = 1;"
    "pass|/*\\n v[1]\\n*/ y = 1;"
    "pass|y = \"v[1] and Local(2)\" + 'v' + u8'[' + 1'000;"
    "pass|const char* t = R\"(v[1]\\n x + 40)\";"
    "pass|#include <a[1].h>\\n#if X[2]\\n#endif"
)

# Every sample in a file of its own, all checked in one run (the check learns helpers and structs per
# source file, so the samples do not see each other).
fail=0
mkdir -p "$dir/cases"
n=0
for entry in "${cases[@]}"; do
    n=$((n + 1))
    printf '%b\n' "${entry#*|}" >"$dir/cases/case$n.cpp"
done
"$check" "${policed[@]}" -- "$dir/cases" >"$dir/all" 2>/dev/null
got=$?
if [ "$got" -ne 1 ]; then
    echo "FAIL: the samples together: exit $got, expected 1"
    fail=1
fi
declare -A findings=()
while IFS= read -r line; do
    file="${line%%:*}"
    findings["$file"]+="$line"$'\n'
done <"$dir/all"
n=0
for entry in "${cases[@]}"; do
    expected="${entry%%|*}"
    sample="${entry#*|}"
    n=$((n + 1))
    found="${findings["$dir/cases/case$n.cpp"]-}"
    if [ "$expected" = pass ]; then
        [ -z "$found" ] && continue
    elif [[ "$found" == *": $expected:"* || "$found" == *": $expected;"* || "$found" == *"; $expected:"* ||
            "$found" == *"; $expected;"* ]]; then
        continue
    fi
    echo "FAIL: expected $expected: $sample"
    [ -z "$found" ] || echo "$found"
    fail=1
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

# A folder: every offending line once, as file:line: forms: text, in file order; allowed files are skipped.
mkdir -p "$dir/model"
cat >"$dir/model/equations.cpp" <<'CODE'
v[12] = x[kState];
/* v[2]
   x[3] */
v[var::a] = v[3 + k] + Local(4) + v[5];
message = "x[1] in a text"; // "v[2]"
const int pair[] = {40,
                    42};
y = a[pair[k]];
CODE
cp "$dir/model/equations.cpp" "$dir/model/table.h"
cp "$dir/model/equations.cpp" "$dir/model/notes.txt"
expect "offenders" 1 "$check" "${policed[@]}" --allow "$dir/model/table.h" -- "$dir/model"
expected="$dir/model/equations.cpp:1: subscript by a number: v[12] = x[kState];
$dir/model/equations.cpp:4: subscript led by a number; accessor by a number; subscript by a number: v[var::a] = v[3 + k] + Local(4) + v[5];
$dir/model/equations.cpp:6: positions in a list of numbers: const int pair[] = {40,
$dir/model/equations.cpp:7: positions in a list of numbers:                     42};"
if [ "$(cat "$dir/out")" != "$expected" ]; then
    echo "FAIL: offenders listed:"
    cat "$dir/out"
    fail=1
fi
expect "allowed files" 0 "$check" --vectors v --allow "$dir/model/equations.cpp" "$dir/model/table.h" -- "$dir/model"
expect "no lists" 1 "$check" -- "$dir/model"
expect "no path" 2 "$check" --vectors v --
expect "missing path" 2 "$check" --vectors v -- "$dir/missing"
expect "bad vector name" 2 "$check" --vectors 'v[' -- "$dir/model"
expect "bad accessor" 2 "$check" --accessors 'real@0' -- "$dir/model"
expect "bad record member" 2 "$check" --records 'a.b' -- "$dir/model"
exit $fail
