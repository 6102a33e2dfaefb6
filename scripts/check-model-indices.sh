#!/usr/bin/env bash
# Fails when model or test code reaches into a model vector by a bare number instead of a name from the
# variable table. In the C and C++ sources of the given folders and files (except the allowed ones: the
# variable tables and generated files, which define the positions) it flags, for every vector name V,
#   V[12]  V[12u]  V[0x0c]  V[12 + i]  V[12 * k]  *(V + 12)  *(12 + V)
# and, for every accessor name A (a function or macro whose argument N is a position; N is 1 unless given
# as A@N),
#   A(12)  A(12u)  A(12 + i)     or, for A@2,  A(c, 12)  A(c, 12 + i)
# A number after a name (V[k + 1], V[kFirst + 2 * i]) is an offset within a named family and passes; so does
# a declaration (double V[3];). Comments, string and character literals are not code and are not checked.
#
#   check-model-indices.sh [--vectors NAME,...] [--accessors NAME[@N],...] [--allow FILE...] -- PATH...
#
# Exit 0 when nothing is found, 1 listing every offending line as file:line: text, 2 on a usage error.
set -euo pipefail

usage() {
    echo "usage: $0 [--vectors NAME[,NAME...]] [--accessors NAME[@N][,...]] [--allow FILE...] -- PATH..." >&2
    exit 2
}

vectors=""
accessors=""
allowed=()
paths=()
while [ $# -gt 0 ]; do
    case "$1" in
    --vectors | --accessors)
        [ $# -ge 2 ] || usage
        if [ "$1" = --vectors ]; then vectors="$2"; else accessors="$2"; fi
        shift 2
        ;;
    --allow)
        shift
        while [ $# -gt 0 ] && [[ "$1" != --* ]]; do
            allowed+=("$(realpath -m -- "$1")")
            shift
        done
        ;;
    --)
        shift
        paths=("$@")
        break
        ;;
    *) usage ;;
    esac
done
[ -n "$vectors$accessors" ] && [ ${#paths[@]} -gt 0 ] || usage

identifier='^[A-Za-z_][A-Za-z0-9_]*$'
vector_names=""
if [ -n "$vectors" ]; then
    IFS=',' read -r -a vector_list <<<"$vectors"
    for name in "${vector_list[@]}"; do
        [[ "$name" =~ $identifier ]] || { echo "$0: not a vector name: '$name'" >&2; exit 2; }
        vector_names="${vector_names:+$vector_names|}$name"
    done
fi
# Accessors go to awk as "name argument name argument ...".
accessor_specs=""
if [ -n "$accessors" ]; then
    IFS=',' read -r -a accessor_list <<<"$accessors"
    for spec in "${accessor_list[@]}"; do
        name="${spec%@*}"
        argument=1
        [ "$name" = "$spec" ] || argument="${spec##*@}"
        [[ "$name" =~ $identifier ]] && [[ "$argument" =~ ^[1-9][0-9]*$ ]] ||
            { echo "$0: not an accessor: '$spec'" >&2; exit 2; }
        accessor_specs="$accessor_specs $name $argument"
    done
fi

candidates=()
for path in "${paths[@]}"; do
    if [ -f "$path" ]; then
        candidates+=("$path")
        continue
    fi
    [ -d "$path" ] || { echo "$0: no such folder or file: $path" >&2; exit 2; }
    while IFS= read -r -d '' file; do
        candidates+=("$file")
    done < <(find "$path" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
        -print0 | sort -z)
done
files=()
if [ ${#candidates[@]} -gt 0 ]; then
    declare -A skip=()
    for a in "${allowed[@]+"${allowed[@]}"}"; do skip["$a"]=1; done
    i=0
    while IFS= read -r -d '' full; do
        [ -n "${skip["$full"]+set}" ] || files+=("${candidates[$i]}")
        i=$((i + 1))
    done < <(realpath -m -z -- "${candidates[@]}")
fi

[ ${#files[@]} -gt 0 ] || exit 0
hits="$(awk -v vectors="$vector_names" -v accessors="$accessor_specs" '
    BEGIN {
        sp = "[ \t]*"
        number = "[0-9][0-9A-Za-z'\'']*"   # decimal, hexadecimal, with suffixes (12, 12u, 0x0cUL)
        after = sp "([-+*/%<>&|^]|\\])"     # the number is the whole index or leads an expression
        if (vectors != "") {
            v = "(" vectors ")"
            bracket = v sp "\\[" sp number after
            declared = "[A-Za-z_][A-Za-z0-9_]*[ \t]+$"
            keyword = "^(return|case|else|throw|sizeof|delete|new|do|goto|co_return|co_yield|and|or|not)$"
            deref = "\\*" sp "\\(" sp "(" v sp "\\+" sp number "|" number sp "\\+" sp v sp "\\))"
        }
        argument = "([^,()]|\\([^()]*\\))*"   # one argument, with at most one level of parentheses inside
        n = split(accessors, spec, " ")
        for (i = 1; i + 1 <= n; i += 2) {
            lead = ""
            for (k = 1; k < spec[i + 1]; ++k) lead = lead argument ","
            call[++calls] = spec[i] sp "\\(" lead sp number sp "([-+*/%,)])"
        }
    }
    FNR == 1 { comment = 0 }
    {
        code = strip($0)
        if (offends(code)) printf "%s:%d: %s\n", FILENAME, FNR, $0
    }

    # The line without comments (a block comment may span lines) and with empty literals.
    function strip(line,    out, p, token) {
        out = ""
        while (line != "") {
            if (comment) {
                p = index(line, "*/")
                if (p == 0) return out
                line = substr(line, p + 2)
                comment = 0
                out = out " "
                continue
            }
            if (match(line, /\/\*|\/\/|"|'\''/) == 0) return out line
            out = out substr(line, 1, RSTART - 1)
            token = substr(line, RSTART, RLENGTH)
            line = substr(line, RSTART)
            if (token == "//") return out
            if (token == "/*") { comment = 1; line = substr(line, 3); continue }
            if (token == "\"" && match(line, /^"([^"\\]|\\.)*"/)) { out = out "\"\""; line = substr(line, RLENGTH + 1); continue }
            if (token == "'\''" && match(line, /^'\''([^'\''\\]|\\.)+'\''/)) { out = out "0"; line = substr(line, RLENGTH + 1); continue }
            out = out token
            line = substr(line, 2)
        }
        return out
    }

    # True when the code holds a flagged form; the name must start at a word boundary.
    function offends(code,    i) {
        if (vectors != "") {
            if (flagged(code, bracket, "declared")) return 1
            if (flagged(code, deref, "deref")) return 1
        }
        for (i = 1; i <= calls; ++i)
            if (flagged(code, call[i], "name")) return 1
        return 0
    }

    # True when the pattern matches where it means an index: a name not the tail of a longer one, a
    # dereference not a product (no operand before the star), a declaration only when asked for.
    function flagged(code, pattern, kind,    rest, before, skip, word) {
        rest = code
        before = ""
        while (match(rest, pattern)) {
            before = before substr(rest, 1, RSTART - 1)
            rest = substr(rest, RSTART)
            skip = (kind == "name" || kind == "declared") && before ~ /[A-Za-z0-9_]$/
            if (kind == "deref" && before ~ /[A-Za-z0-9_)\]][ \t]*$/) skip = 1
            if (!skip && kind == "declared" && match(before, declared)) {
                word = substr(before, RSTART)
                sub(/[ \t]+$/, "", word)
                skip = word !~ keyword
            }
            if (!skip) return 1
            before = before substr(rest, 1, 1)
            rest = substr(rest, 2)
        }
        return 0
    }
' "${files[@]}")"

if [ -n "$hits" ]; then
    printf '%s\n' "$hits"
    echo "Model vectors reached by bare numbers (name the position in the variable table)." >&2
    exit 1
fi
exit 0
