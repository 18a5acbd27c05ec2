#!/usr/bin/env bash
# Builds the libFuzzer target (fuzz preset), makes its seed corpus with the
# image builder and runs a bounded campaign of about 60 seconds. Any finding
# (crash, sanitizer report, leak, timeout, out-of-memory, or a broken check
# of the target itself) fails the step and leaves the input that caused it
# in the log.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset fuzz
cmake --build --preset fuzz -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"

status=0
./build-fuzz/fuzz/dimcut_fuzzer \
  -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/dimcut.dict -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" build-fuzz/fuzz/seeds || status=$?

found=$(find "$work/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzzing found a problem (exit status $status); the failing inputs, base64:"
  for f in "$work"/artifacts/*; do
    [ -e "$f" ] || continue
    echo "== $(basename "$f") ($(stat -c %s "$f") bytes)"
    base64 -w 0 "$f" | head -c 20000
    echo
  done
  exit 1
fi
echo "fuzzing: no findings"
