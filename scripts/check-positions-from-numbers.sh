#!/usr/bin/env bash
# What the position types cannot refuse: a position made from a number on purpose (RealVar{12},
# static_cast<RealVar>(12), (RealVar)12). Only the variable tables and generated files, which define positions,
# may do that. Lists every other place and exits with 1; 0 when there is none. Run from the repository root.
set -euo pipefail
tables='(_variables\.h|_tables\.cpp|library_dimensions\.h|table_blocks\.h|evaluated_start_values\.h):'
types=$(grep -rhoE 'enum class \w+ *: *(std::)?u?int(32_t)?\b' models compact include runtime tests | awk '{print $3}' |
        sort -u | paste -sd'|')
found=$(grep -rnE "\b($types)\{ *-?[0-9]|static_cast<(\w+::)*($types)>\( *-?[0-9]|\(($types)\) *-?[0-9]" \
            models compact runtime model_support tests bench --include='*.cpp' --include='*.h' | grep -vE "$tables" || true)
[[ -z "$found" ]] || { printf 'a position made from a number outside the variable tables:\n%s\n' "$found"; exit 1; }
