#!/usr/bin/env bash
# The packages: the Debian package and the archive from the native build
# (build/), the Windows zip from the MinGW build (build-mingw/). Each must
# hold what docs/packaging.md says, and the manual page each ships must be
# the build's checked page (ctest's ManPage.IsWellFormed). lintian checks
# the Debian package (an error fails the step); then it is installed with
# dpkg on this machine, its dimcut is run (the version, and the sample image
# against the build's own dimcut), bash-completion loads its completion, and
# it is removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default -j2
# The Windows step (30) has built build-mingw: the build below finds it up
# to date and builds nothing, so its dimcut.exe is what is packed. Run
# alone, or after a change of the sources, this step builds it first.
[ -f build-mingw/CMakeCache.txt ] || cmake --preset mingw >/dev/null
cmake --build --preset mingw -j2

out=$root/build/packages
rm -rf "$out"
(cd build && cpack -G DEB -B "$out" && cpack -G TGZ -B "$out")
(cd build-mingw && cpack -G ZIP -B "$out")
rm -rf "$out/_CPack_Packages"
deb=$(echo "$out"/dimcut_*.deb)
tgz=$(echo "$out"/dimcut-*.tar.gz)
zip=$(echo "$out"/dimcut-*-win64.zip)
ls -l "$out"

# Every listed path must be in the package (paths end as written here).
holds() {
  local package=$1 listing=$2 path
  shift 2
  for path in "$@"; do
    if ! grep -q -x -E "(\./)?([^/]*/)?${path//./\\.}" <<<"$listing"; then
      echo "$(basename "$package") lacks $path; it holds:" >&2
      echo "$listing" >&2
      exit 1
    fi
  done
}
holds "$deb" "$(dpkg-deb --fsys-tarfile "$deb" | tar t)" \
  usr/bin/dimcut usr/share/man/man1/dimcut.1.gz usr/share/doc/dimcut/copyright \
  usr/share/doc/dimcut/changelog.gz usr/share/doc/dimcut/changelog.Debian.gz \
  usr/share/bash-completion/completions/dimcut
holds "$tgz" "$(tar tzf "$tgz")" \
  bin/dimcut share/man/man1/dimcut.1 share/doc/dimcut/LICENSE share/doc/dimcut/CHANGELOG.md \
  share/bash-completion/completions/dimcut
holds "$zip" "$(cmake -E tar tf "$zip")" dimcut.exe LICENSE.txt dimcut.txt CHANGELOG.md
dpkg-deb --field "$deb" Package Version Depends Section Maintainer

# The manual page in every package is the one the build made and checked.
pages=$(mktemp -d)
dpkg-deb --fsys-tarfile "$deb" | tar x -C "$pages" ./usr/share/man/man1/dimcut.1.gz
gzip -dc "$pages/usr/share/man/man1/dimcut.1.gz" | cmp - build/dimcut.1
tar xzf "$tgz" -C "$pages" --wildcards '*/share/man/man1/dimcut.1'
cmp "$pages"/*/share/man/man1/dimcut.1 build/dimcut.1
cmake -E chdir "$pages" cmake -E tar xf "$zip"
cmp "$pages"/dimcut-*-win64/dimcut.txt build-mingw/dimcut.txt
cmp build-mingw/dimcut.1 build/dimcut.1
rm -rf "$pages"
echo "manual page: the build's checked page in all three packages"

# Reproducible by default: packed again, a second later and without
# SOURCE_DATE_EPOCH, the Debian package and the archive are the same bytes,
# every file dated by the commit.
again=$(mktemp -d)
sleep 1
(cd build && env -u SOURCE_DATE_EPOCH cpack -G DEB -B "$again" >/dev/null &&
  env -u SOURCE_DATE_EPOCH cpack -G TGZ -B "$again" >/dev/null)
cmp "$deb" "$again/$(basename "$deb")"
cmp "$tgz" "$again/$(basename "$tgz")"
rm -rf "$again"
commit=$(git log -1 --format=%ct 2>/dev/null || true)
if [ -n "$commit" ]; then
  dated=$(dpkg-deb --fsys-tarfile "$deb" | tar tv --full-time | awk '{ print $4 " " $5 }' | sort -u)
  expected=$(date -u -d "@$commit" '+%Y-%m-%d %H:%M:%S')
  if [ "$dated" != "$expected" ]; then
    echo "the Debian package's files are dated $dated, not by the commit ($expected)" >&2
    exit 1
  fi
fi
echo "packages: reproducible, dated by the commit"

# The release packages carry GCC's C++ runtime linked in; a distribution's
# build (DIMCUT_STATIC_RUNTIME=OFF) takes the shared libstdc++.
if readelf -d build/dimcut | grep -q 'NEEDED.*libstdc++'; then
  echo "build/dimcut needs the shared libstdc++; the release packages link it in" >&2
  exit 1
fi
if dpkg-deb --field "$deb" Depends | grep -q libstdc++; then
  echo "the Debian package depends on libstdc++" >&2
  exit 1
fi
cmake -S . -B build-shared-runtime -DBUILD_TESTING=OFF -DDIMCUT_STATIC_RUNTIME=OFF >/dev/null
cmake --build build-shared-runtime -j2 --target dimcut >/dev/null
readelf -d build-shared-runtime/dimcut | grep -q 'NEEDED.*libstdc++'
echo "C++ runtime: linked in by default, shared with DIMCUT_STATIC_RUNTIME=OFF"

# The archive names no dependency: docs/packaging.md names every shared
# library its dimcut needs beyond the C library and its loader.
libs=$(mktemp -d)
tar xzf "$tgz" -C "$libs" --wildcards '*/bin/dimcut'
needed=$(readelf -d "$libs"/*/bin/dimcut | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
rm -rf "$libs"
for lib in $needed; do
  case $lib in libc.so.* | ld-linux*) continue ;; esac
  if ! grep -q -F "\`$lib\`" docs/packaging.md; then
    echo "the archive's dimcut needs $lib, which docs/packaging.md does not name" >&2
    exit 1
  fi
done
echo "runtime libraries of the archive, named in docs/packaging.md:" $needed

echo "== lintian"
lintian --fail-on error --display-info "$deb"
echo "lintian: no errors"

if [ "$(id -u)" != 0 ]; then
  echo "not root: the package is not installed and run"
  exit 0
fi
if dpkg-query -W -f '${Status}' dimcut 2>/dev/null | grep -q installed; then
  echo "a dimcut package is installed on this machine already; it is left alone" >&2
  exit 1
fi

work=$(mktemp -d)
cleanup() {
  dpkg --purge dimcut >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== installing $(basename "$deb")"
dpkg -i "$deb"
[ "$(command -v dimcut)" = /usr/bin/dimcut ]

version=$(dpkg-deb --field "$deb" Version)
expected="dimcut ${version%-*}"
got=$(dimcut --version)
if [ "$got" != "$expected" ]; then
  echo "dimcut --version printed \"$got\", not \"$expected\"" >&2
  exit 1
fi
echo "dimcut --version: $got"

# bash-completion's loader finds the package's completion by itself.
bash --norc --noprofile -c \
  "source /usr/share/bash-completion/bash_completion && __load_completion dimcut && complete -p dimcut" |
  grep -q -- '-F _dimcut dimcut$'
echo "completion: loaded by bash-completion from the package"

# The sample image through the installed dimcut and through the build's:
# the same listing, messages, status, files and file times.
for which in installed built; do
  mkdir "$work/$which"
  program=/usr/bin/dimcut
  [ "$which" = built ] && program=$root/build/dimcut
  status=0
  (cd "$work/$which" && "$program" "$root/build/sample.d88" >../$which.out 2>../$which.err) || status=$?
  echo "$status" >"$work/$which.status"
  (cd "$work/$which" && find . -mindepth 1 -printf '%P %s %T@ %m\n' | sort) >"$work/$which.files"
done
for part in out err status files; do
  if ! cmp -s "$work/installed.$part" "$work/built.$part"; then
    echo "the installed dimcut differs from the build's on the sample image ($part):" >&2
    diff "$work/installed.$part" "$work/built.$part" >&2 || true
    exit 1
  fi
done
diff -r "$work/installed" "$work/built"
[ "$(cat "$work/installed.status")" = 0 ]
echo "sample image: $(wc -l <"$work/installed.out") lines, $(find "$work/installed" -type f | wc -l) files, as the build's dimcut gives them"

echo "== removing the package"
dpkg --purge dimcut
if [ -e /usr/bin/dimcut ]; then
  echo "/usr/bin/dimcut is still there after removing the package" >&2
  exit 1
fi
echo "packages: $(basename "$deb"), $(basename "$tgz"), $(basename "$zip")"
