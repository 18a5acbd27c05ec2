#!/usr/bin/env bash
# Smoke run of the benchmark on a two-disk image (its times mean nothing
# here; it checks that dimcut, the floor and the FAT tools present agree on
# every file), then an install into a scratch prefix, and a build with
# BUILD_TESTING=OFF where GoogleTest is hidden.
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

# A packager's build: BUILD_TESTING=OFF, on a machine without GoogleTest
# (hidden from CMake here), builds and installs dimcut and nothing of the
# tests.
cmake -S . -B "$work/packager" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DGTest_DIR="$work/no-googletest" >/dev/null
cmake --build "$work/packager" -j2
if [ -e "$work/packager/tests" ]; then
  echo "a build with BUILD_TESTING=OFF made tests" >&2
  exit 1
fi
cmake --install "$work/packager" --prefix "$work/packager-prefix" >/dev/null
test -x "$work/packager-prefix/bin/dimcut"
"$work/packager-prefix/bin/dimcut" --version
echo "built and installed without GoogleTest: BUILD_TESTING=OFF"
