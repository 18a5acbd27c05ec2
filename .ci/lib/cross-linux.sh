#!/usr/bin/env bash
# The Linux cross steps (.ci/steps/50-arm64.sh, .ci/steps/51-s390x.sh):
# cross-builds dimcut, its tests, the sample image and the benchmark
# generator for another processor with Debian's cross compiler, and runs
# them under qemu-user: the unit tests, the command-line tests (dimcut
# itself under qemu, through DIMCUT_TEST_COMMAND), the reference tests
# against the host's mkfs.fat and mtools, and the comparison of the sample
# and benchmark images' output with the native build's (build/, built here
# where it is missing).
#
#   .ci/lib/cross-linux.sh DEBIAN_ARCH PROCESSOR   (arm64 aarch64, s390x s390x)
#
# Everything goes into build-DEBIAN_ARCH/; GoogleTest (built with the same
# cross compiler) goes into its deps/.
#
# qemu runs every program in Debian's cross sysroot (libc6-ARCH-cross, in
# /usr/TRIPLET), which holds the C library and the C++ library but none of
# the C library's gconv converters: dimcut decodes names by its own table,
# and must give the same names and output there as the native build.
set -euo pipefail
arch=$1
cpu=$2
cd "$(dirname "$0")/../.."
root=$(pwd)
triplet=$cpu-linux-gnu
build=$root/build-$arch
deps=$build/deps
toolchain=$root/cmake/$triplet.cmake
qemu=qemu-$cpu
started=$SECONDS

for tool in "$triplet-g++" "$qemu"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (Debian: g++-$triplet, qemu-user; see .ci/packages.txt)" >&2
    exit 1
  fi
done
# The native build (build/) to compare with: made here where it is missing,
# brought up to date where .ci/run or the README's command made it.
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default -j2

runtime=/usr/$triplet

echo "== GoogleTest for $arch"
bash "$root/.ci/lib/googletest.sh" "$toolchain" "$deps"

echo "== cross-building for $arch"
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DGTest_DIR="$deps/googletest/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j2

# The programs really are the target's.
header=$("$triplet-readelf" -h "$build/dimcut")
echo "$header" | grep -E 'Machine:|Data:' | sed 's/^ */dimcut: /'
for test in dimcut_unit_tests dimcut_cli_tests dimcut_reference_tests; do
  [ -x "$build/tests/$test" ] || { echo "$test was not built" >&2; exit 1; }
done
build_seconds=$((SECONDS - started))

echo "== tests of the $arch build under $qemu"
export DIMCUT_TEST_COMMAND="$qemu -L $runtime $build/dimcut"
ctest --test-dir "$build" -j2 --output-on-failure

echo "== output of the $arch build against the native build's"
bash "$root/.ci/lib/compare-output.sh" "$root/build" "$build" "$qemu" -L "$runtime"

echo "$arch: built in ${build_seconds}s, all done in $((SECONDS - started))s"
