#!/usr/bin/env bash
# s390x (IBM Z) Linux, a big-endian host: every multi-byte field of the
# image is byte-swapped against the host's order. Cross-builds with
# g++-s390x-linux-gnu, runs the unit, command-line and reference tests
# under qemu-s390x and compares the output of the sample and benchmark
# images with the native build's. See .ci/lib/cross-linux.sh.
set -euo pipefail
exec bash "$(dirname "$0")/../lib/cross-linux.sh" s390x s390x
