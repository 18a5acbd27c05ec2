#!/usr/bin/env bash
# ARM64 (AArch64) Linux, as on a Raspberry Pi or an ARM server (where
# `char` is unsigned): cross-builds with g++-aarch64-linux-gnu, runs the
# unit, command-line and reference tests under qemu-aarch64 and compares
# the output of the sample and benchmark images with the native build's.
# See .ci/lib/cross-linux.sh.
set -euo pipefail
exec bash "$(dirname "$0")/../lib/cross-linux.sh" arm64 aarch64
