#!/usr/bin/env bash
# clang with LLVM's C++ library, libc++ (cmake/clang-libcxx.cmake), the
# nearest this machine comes to the macOS toolchain: builds GoogleTest from
# /usr/src/googletest with it, then dimcut and the whole suite, checks that
# the programs use libc++ and not libstdc++, runs every test and compares
# the output of the sample and benchmark images with the native build's
# (build/, built here where it is missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=$root/build-libcxx
toolchain=$root/cmake/clang-libcxx.cmake
started=$SECONDS

# The native build (build/) to compare with: made here where it is missing,
# brought up to date where .ci/run or the README's command made it.
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default -j2

echo "== GoogleTest with libc++"
bash "$root/.ci/lib/googletest.sh" "$toolchain" "$build/deps"

echo "== building with clang and libc++"
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DGTest_DIR="$build/deps/googletest/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j2

for program in dimcut tests/dimcut_unit_tests tests/dimcut_cli_tests; do
  libraries=$(readelf -d "$build/$program" | awk '/NEEDED/ { gsub(/[][]/, "", $5); print $5 }')
  echo "$program needs:" $libraries
  if ! grep -qx 'libc++.so.1' <<<"$libraries" || grep -q 'libstdc++' <<<"$libraries"; then
    echo "$program is not linked with libc++ alone" >&2
    exit 1
  fi
done
build_seconds=$((SECONDS - started))

echo "== tests of the libc++ build"
ctest --test-dir "$build" -j2 --output-on-failure

echo "== output of the libc++ build against the native build's"
bash "$root/.ci/lib/compare-output.sh" "$root/build" "$build"

echo "libc++: built in ${build_seconds}s, all done in $((SECONDS - started))s"
