#!/usr/bin/env bash
# Compares what a build of dimcut for another host makes of the sample
# image and of the benchmark generator's image with what the native build
# makes of them: the images themselves, dimcut's standard output, standard
# error and exit status, and every extracted file, byte for byte, with its
# type, size, permission bits and modification time. Exits 1 at the first
# difference, showing it.
#
#   .ci/lib/compare-output.sh REF_BUILD TEST_BUILD [RUNNER...]
#
# REF_BUILD is the native build (build/), TEST_BUILD the build under test;
# each holds dimcut, sample.d88 and make_images (which made that
# sample.d88 and makes the benchmark's image here). The RUNNER words, if any, are put before every
# program of TEST_BUILD (for example qemu-aarch64 -L ROOT). Every program
# runs with TZ=Europe/Berlin, a zone with summer time, so that the times
# compare.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 REF_BUILD TEST_BUILD [RUNNER...]" >&2
  exit 2
fi
ref=$(cd "$1" && pwd)
test=$(cd "$2" && pwd)
shift 2
runner=("$@")
export TZ=Europe/Berlin
bench_disks=64

work=$(mktemp -d "${TMPDIR:-/tmp}/dimcut-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "compare-output: $*" >&2
  exit 1
}

# same_files WHAT DIR_A DIR_B [TIMES]: the two trees hold the same names,
# types, sizes and permission bits, the same bytes in every file and, unless
# TIMES is "no", the same modification times (to the nanosecond).
same_files() {
  local what=$1 a=$2 b=$3 format='%P\t%y\t%s\t%m\t%T@\n'
  [ "${4:-yes}" = no ] && format='%P\t%y\t%s\t%m\n'
  (cd "$a" && find . -mindepth 1 -printf "$format" | LC_ALL=C sort) >"$work/tree-a"
  (cd "$b" && find . -mindepth 1 -printf "$format" | LC_ALL=C sort) >"$work/tree-b"
  if ! diff "$work/tree-a" "$work/tree-b" >"$work/tree-diff"; then
    head -40 "$work/tree-diff" >&2
    fail "$what: the files differ in name, type, size, permissions or time (< native, > under test)"
  fi
  if ! diff -r --no-dereference --brief "$a" "$b" >"$work/content-diff"; then
    head -40 "$work/content-diff" >&2
    fail "$what: the files' contents differ"
  fi
}

# extract RESULT_DIR IMAGE COMMAND...: runs dimcut on IMAGE in
# RESULT_DIR/out, keeping its output, messages and exit status.
extract() {
  local dir=$1 image=$2
  shift 2
  mkdir -p "$dir/out"
  local status=0
  (cd "$dir/out" && "$@" "$image" >"$dir/stdout" 2>"$dir/stderr") || status=$?
  echo "$status" >"$dir/status"
}

# compare_run NAME REF_IMAGE TEST_IMAGE
compare_run() {
  local name=$1 ref_image=$2 test_image=$3
  extract "$work/$name-ref" "$ref_image" "$ref/dimcut"
  extract "$work/$name-test" "$test_image" "${runner[@]}" "$test/dimcut"
  local part
  for part in status stdout stderr; do
    if ! cmp "$work/$name-ref/$part" "$work/$name-test/$part"; then
      diff <(od -c "$work/$name-ref/$part") <(od -c "$work/$name-test/$part") | head -20 >&2 || true
      fail "$name: dimcut's $part differs (< native, > under test)"
    fi
  done
  same_files "$name: extracted files" "$work/$name-ref/out" "$work/$name-test/out"
  local lines files
  lines=$(wc -l <"$work/$name-ref/stdout")
  files=$(find "$work/$name-ref/out" -type f | wc -l)
  if [ "$lines" -eq 0 ] || [ "$files" -eq 0 ]; then
    fail "$name: the native dimcut listed or extracted nothing; nothing was compared"
  fi
  echo "$name: identical listing ($lines lines, exit status $(cat "$work/$name-ref/status")," \
    "$(wc -c <"$work/$name-ref/stderr") bytes of messages) and $files files, bytes and times"
}

# The sample image, made by each build's own make_images.
cmp "$ref/sample.d88" "$test/sample.d88" || fail "sample.d88: the images differ"
echo "sample.d88: identical image ($(wc -c <"$ref/sample.d88") bytes)"
compare_run sample.d88 "$ref/sample.d88" "$test/sample.d88"

# The benchmark's image of full disks, with its raw volumes and manifest,
# made by each build's own generator.
"$ref/make_images" bench "$work/bench-ref" "$bench_disks" >/dev/null
"${runner[@]}" "$test/make_images" bench "$work/bench-test" "$bench_disks" >/dev/null
same_files "make_images bench $bench_disks" "$work/bench-ref" "$work/bench-test" no
echo "make_images bench $bench_disks: identical image, volumes and manifest" \
  "($(find "$work/bench-ref" -type f | wc -l) files, $(du -sb "$work/bench-ref" | cut -f1) bytes)"
compare_run bench.d88 "$work/bench-ref/bench.d88" "$work/bench-test/bench.d88"
