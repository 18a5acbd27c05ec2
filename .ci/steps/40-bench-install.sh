#!/usr/bin/env bash
# Smoke run of the benchmark on a two-disk image (its times mean nothing
# here; it checks that dimcut, the floor and the FAT tools present agree on
# every file), then an install into a scratch prefix.
set -euo pipefail
cd "$(dirname "$0")/../.."

[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/run_bench.py --build build --quick --work "$work/bench"

cmake --install build --prefix "$work/prefix"
test -x "$work/prefix/bin/dimcut"
test -f "$work/prefix/share/man/man1/dimcut.1"
cmp "$work/prefix/share/man/man1/dimcut.1" build/dimcut.1
cmp "$work/prefix/share/bash-completion/completions/dimcut" completion/dimcut.bash
echo "installed: bin/dimcut, share/man/man1/dimcut.1, share/bash-completion/completions/dimcut"
