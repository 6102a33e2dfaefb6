#!/usr/bin/env bash
# Draws the demo's pictures, docs/demo-<name>.png, from the CSV files that scripts/run-demo.sh wrote to out/:
# for each library the columns the README's table of the demo names, over time. Uses Debian's Python with
# matplotlib (python3-matplotlib), which it installs when it is missing (as root, like scripts/setup-debian.sh);
# nothing else in the suite needs it, so the test command does not install it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
python=/usr/bin/python3
if ! "$python" -c 'import matplotlib' 2> /dev/null; then
    if ((EUID != 0)); then
        echo "plot-demo.sh: matplotlib is missing; install it as root with: scripts/setup-debian.sh python3-matplotlib"
        exit 1
    fi
    echo "installing python3-matplotlib"
    "$root/scripts/setup-debian.sh" python3-matplotlib
fi
"$python" "$root/scripts/plot_demo.py" "$root"
