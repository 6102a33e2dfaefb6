#!/usr/bin/env bash
# Fails when model code indexes a model vector with a bare number: every name[<digits>] and
# name[<digits> + ...] of the given vector names in the C and C++ sources under the given folders, except in
# the allowed files (the variable tables and generated files, which define the positions). Text after // and
# string literals are not code and are not checked.
#
#   check-model-indices.sh --vectors v,r,scratch [--allow FILE...] -- FOLDER...
#
# Exit 0 when nothing is found, 1 listing every offender as file:line: text, 2 on a usage error.
set -euo pipefail

usage() {
    echo "usage: $0 --vectors NAME[,NAME...] [--allow FILE...] -- FOLDER..." >&2
    exit 2
}

vectors=""
allowed=()
folders=()
while [ $# -gt 0 ]; do
    case "$1" in
    --vectors)
        [ $# -ge 2 ] || usage
        vectors="$2"
        shift 2
        ;;
    --allow)
        shift
        while [ $# -gt 0 ] && [ "$1" != "--" ] && [ "$1" != "--vectors" ]; do
            allowed+=("$(realpath -m -- "$1")")
            shift
        done
        ;;
    --)
        shift
        folders=("$@")
        break
        ;;
    *) usage ;;
    esac
done
[ -n "$vectors" ] && [ ${#folders[@]} -gt 0 ] || usage

names=""
IFS=',' read -r -a vector_list <<<"$vectors"
for name in "${vector_list[@]}"; do
    [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || { echo "$0: not a vector name: '$name'" >&2; exit 2; }
    names="${names:+$names|}$name"
done
# A vector name on its own (not the tail of a longer identifier), a bracket, a number first.
pattern="(^|[^A-Za-z0-9_])($names)[[:space:]]*\\[[[:space:]]*[0-9]+[[:space:]]*(\\]|[-+*])"

files=()
for folder in "${folders[@]}"; do
    [ -d "$folder" ] || { echo "$0: no such folder: $folder" >&2; exit 2; }
    while IFS= read -r -d '' file; do
        full="$(realpath -m -- "$file")"
        skip=0
        for a in "${allowed[@]+"${allowed[@]}"}"; do
            [ "$full" = "$a" ] && skip=1
        done
        [ "$skip" -eq 0 ] && files+=("$file")
    done < <(find "$folder" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
        -print0 | sort -z)
done

found=0
if [ ${#files[@]} -gt 0 ]; then
    hits="$(awk -v pattern="$pattern" '
        {
            code = $0
            gsub(/"([^"\\]|\\.)*"/, "\"\"", code)
            sub(/\/\/.*/, "", code)
            if (code ~ pattern) printf "%s:%d: %s\n", FILENAME, FNR, $0
        }
    ' "${files[@]}")"
    if [ -n "$hits" ]; then
        printf '%s\n' "$hits"
        found=1
    fi
fi

if [ "$found" -ne 0 ]; then
    echo "Model vectors indexed by bare numbers (name the position in the variable table)." >&2
    exit 1
fi
exit 0
