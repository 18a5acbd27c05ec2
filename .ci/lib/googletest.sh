#!/usr/bin/env bash
# Builds GoogleTest from Debian's sources (package googletest,
# /usr/src/googletest) with a given CMake toolchain file and installs it
# into a directory of the calling step's build area, for builds that cannot
# use the host's libgtest-dev (another architecture, another C++ library).
#
#   .ci/lib/googletest.sh TOOLCHAIN_FILE DIR
#
# builds in DIR/googletest-build and installs into DIR/googletest; the
# project then finds it with -DGTest_DIR=DIR/googletest/lib/cmake/GTest.
set -euo pipefail
toolchain=$1
dir=$2
src=/usr/src/googletest
if [ ! -f "$src/CMakeLists.txt" ]; then
  echo "no GoogleTest sources in $src (Debian: apt-get install googletest)" >&2
  exit 1
fi
cmake -S "$src" -B "$dir/googletest-build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$dir/googletest" \
  -DCMAKE_INSTALL_LIBDIR=lib \
  -DBUILD_GMOCK=OFF >/dev/null
cmake --build "$dir/googletest-build" -j2 >/dev/null
cmake --install "$dir/googletest-build" >/dev/null
echo "GoogleTest built with $(basename "$toolchain") in $dir/googletest"
