#!/usr/bin/env bash
# The Windows build: cross-builds dimcut.exe with MinGW-w64 (mingw preset),
# checks that it needs no DLL beyond those of Windows, compares the code page
# 932 table with Windows' converter (cp932_windows_check.exe), and runs the
# command-line tests (built natively in build-wine) against it under Wine.
#
# Wine runs in a prefix of its own, prepared once, with a persistent
# wineserver whose helper processes are started before the tests: started
# by a test's dimcut.exe instead, they would inherit its output pipes and
# keep them open for seconds. WINEDEBUG=-all keeps Wine's own messages off
# standard error, so the tests compare dimcut's output exactly.
#
# With that wineserver running, dimcut.exe started on a pseudo-terminal in
# a UTF-8 locale gets a real console from Wine's console host: the
# terminal tests (names and messages as the console shows them, Ctrl-C
# typed while strace holds a file's creation or a write) run against it
# then (DIMCUT_TEST_WINE_CONSOLE=1).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j2
exe=$root/build-mingw/dimcut.exe

imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
echo "dimcut.exe imports:" $imports
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll) ;;
    *) echo "dimcut.exe needs $dll, which Windows does not provide" >&2; exit 1 ;;
  esac
done

cmake -S . -B build-wine -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-wine -j2 --target dimcut_cli_tests dimcut_windows_tests dimcut_reference_tests

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/dimcut-wine-XXXXXX")
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer in the prefix
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "preparing the Wine prefix $WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
timeout 300 wineboot -i </dev/null >/dev/null 2>&1
timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1

echo "== code page 932 by the project's table against Windows' converter, under Wine"
status=0
timeout 120 wine build-mingw/cp932_windows_check.exe </dev/null || status=1

export DIMCUT_TEST_COMMAND="wine $exe"
export DIMCUT_TEST_CRLF=1
export DIMCUT_TEST_HOST=windows
export DIMCUT_TEST_WINE_CONSOLE=1
for tests in dimcut_cli_tests dimcut_windows_tests dimcut_reference_tests; do
  echo "== $tests against dimcut.exe under Wine"
  timeout 600 "build-wine/tests/$tests" --gtest_brief=1 || status=1
done
exit $status
