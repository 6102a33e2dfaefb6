# What the scripts' tests share, sourced with the repository and the build folder as the test's arguments: $repo,
# $build, a folder of the test's own ($work, removed at exit), $failed and problem(), which notes a failure.
repo="$1"
build="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
problem() { echo "$*"; failed=1; }
