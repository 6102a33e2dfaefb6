#!/usr/bin/env bash
# Installs what the suite needs on a fresh Debian 12 machine (run as root), and the packages named as arguments
# (scripts/plot-demo.sh names python3-matplotlib, which only the demo's pictures need).
set -euo pipefail
packages=(
    build-essential cmake ninja-build git pkg-config clang libclang-rt-14-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libxml2-dev libxml2-utils libzip-dev zip unzip
    zlib1g-dev libmatio-dev liblapack-dev libblas-dev
    acl  # setfacl: the tools' tests give a result file an ACL
    "$@"
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
