#!/usr/bin/env bash
# The page in the browser. Builds the WebAssembly core and the page (preset
# wasm, build-wasm/web/ and build-wasm/dimcut-web-VERSION.zip), runs the
# ctest comparison of the core under node with the native build (its zips
# unpacked by unzip, bsdtar and 7zz), then opens the page in headless
# Chromium (playwright-core and axe-core, pinned in
# web/test/package-lock.json) on the sample image, the image builder's
# cases, the shared name table's image and the 64-disk benchmark image, and
# requires the native build's listing, faults, files, zip contents and
# dates, the races, Cancel, previews, the filter, the keyboard, the phone
# width, the Japanese page, axe-core's checks and the page offline (see
# web/test/e2e.js). The screenshots stay in build-wasm/web-test/ as the
# artefact; the zip goes beside the packages.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq
  # A Japanese font, so that the screenshot shows the names as a person sees
  # them; bsdtar (libarchive-tools), which unpacks a backslash in a zip name as a
  # folder, beside unzip and 7zz.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq emscripten chromium nodejs \
    fonts-ipafont-gothic libarchive-tools unzip >/dev/null
  # Some builds of nodejs bring npm with them and conflict with Debian's.
  command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm >/dev/null
fi

[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default -j2
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j2
version=$(sed -n 's/^project(dimcut VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build-wasm/dimcut-web-$version.zip
listing=$(cmake -E tar tf "$zip")
for file in index.html app.js texts.js style.css dimcut-worker.js sw.js manifest.webmanifest \
  icon-192.png icon-512.png icon.svg LICENSE.txt; do
  if ! grep -q -x "web/$file" <<<"$listing"; then
    echo "$zip lacks web/$file" >&2
    exit 1
  fi
done
mkdir -p build/packages
cp "$zip" build/packages/
echo "page: $(du -sh build-wasm/web | cut -f1) in build-wasm/web, $(basename "$zip")"

echo "== the core under node against the native build, and the page's rules"
ctest --preset default -R '^Web(Core|Page)\.' --output-on-failure

echo "== the page in headless Chromium"
(cd web/test && npm ci --no-audit --no-fund --loglevel=error)
out=build-wasm/web-test
rm -rf "$out"
mkdir -p "$out"
build/make_images bench "$out/bench" 64 >/dev/null
node web/test/e2e.js build-wasm/web build/dimcut "$out" tests/data/entry-names.tsv \
  build/sample.d88 build/web-cases "$out/bench/bench.d88"
rm -rf "$out/bench"
echo "screenshots: $(cd "$out" && ls ./*.png | tr '\n' ' ')"
