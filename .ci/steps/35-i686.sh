#!/usr/bin/env bash
# The 32-bit build: cross-builds dimcut for 32-bit x86 Linux with Debian's
# i686 cross compiler (i686 preset), checks that it uses the C library's
# 64-bit file offsets and times throughout, and runs the command-line and
# reference tests (built natively in build/) against it.
#
# The binary runs with Debian's 32-bit C and C++ libraries (libc6-i386,
# lib32stdc++6, with the loader /lib/ld-linux.so.2), directly where the kernel runs 32-bit programs, else
# under qemu-i386 through a one-line wrapper, so that DIMCUT_TEST_COMMAND
# stays a single word.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

cmake --preset i686 >/dev/null
cmake --build --preset i686 -j2
bin=$root/build-i686/dimcut

if ! i686-linux-gnu-readelf -h "$bin" | grep -q 'Class:.*ELF32'; then
  echo "$bin is not a 32-bit program" >&2
  exit 1
fi
# With 64-bit offsets and times the C library's functions are the *64 ones
# (fopen64, __stat64_time64, __futimens64, ...); any of these plain names
# means a part was built with a 32-bit off_t or time_t.
narrow_names=(
  open openat creat fopen freopen tmpfile fseeko ftello fgetpos fsetpos lseek pread pwrite
  ftruncate truncate posix_fallocate posix_fadvise lockf mmap mkstemp mkostemp sendfile
  stat fstat lstat fstatat statfs fstatfs statvfs fstatvfs readdir readdir_r scandir alphasort
  glob nftw getrlimit setrlimit prlimit
  time mktime timegm localtime localtime_r gmtime gmtime_r difftime ctime ctime_r
  futimens utimensat utimes utime futimes lutimes futimesat clock_gettime gettimeofday
  nanosleep clock_nanosleep select pselect ppoll sigtimedwait wait3 wait4)
narrow=$(i686-linux-gnu-nm -D --undefined-only "$bin" | awk '{ sub(/@.*/, "", $2); print $2 }' |
  grep -x -F "${narrow_names[@]/#/-e}" || true)
if [ -n "$narrow" ]; then
  echo "$bin uses 32-bit file offsets or times:" $narrow >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$bin" </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" -eq 1 ]; then
  echo "the kernel runs 32-bit programs: testing $bin directly"
  command=$bin
else
  echo "the kernel does not run 32-bit programs (status $status): testing $bin under qemu-i386"
  command=$work/dimcut-i686
  printf '#!/bin/sh\nexec qemu-i386 "%s" "$@"\n' "$bin" >"$command"
  chmod +x "$command"
  "$command" </dev/null >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 1 ]; then
    echo "$bin does not run under qemu-i386 either (status $status)" >&2
    exit 1
  fi
fi

[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default -j2 --target dimcut_cli_tests dimcut_reference_tests

export DIMCUT_TEST_COMMAND=$command
status=0
for tests in dimcut_cli_tests dimcut_reference_tests; do
  echo "== $tests against the 32-bit dimcut"
  timeout 600 "build/tests/$tests" --gtest_brief=1 || status=1
done
exit $status
