#!/usr/bin/env bash
# The README's commands, run as written. .ci/run runs its two set-up
# commands (the first from a fresh clone, then the second after it); this
# step runs the rest, each line taken from README.md itself:
#   - every example line of its code blocks that starts with dimcut,
#     mkdir, ls or unzip, in a scratch folder where `dimcut` is the build's and
#     games.d88 is the sample image (games.zip holds it, out/ exists), each
#     with the exit status the table below expects of it on that image;
#   - the pager line, and the install line of the .tgz, with sudo left out
#     and /usr/local a scratch prefix whose folders must keep their owner
#     and mode;
#   - `cmake --install build`, into a scratch DESTDIR, where bash-completion's
#     loader finds the completion;
#   - the packages the README's apt-get line names, which .ci/packages.txt
#     must hold.
# A line of the README that the table does not know, or a line of the
# table the README lacks, fails the step: the two are kept together.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default -j2 --target dimcut sample_image

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The example lines and the status each gives on the sample image, which
# holds no *.BAS file and no damage.
declare -A expected=(
  ["dimcut -l games.d88"]=0
  ["mkdir games && dimcut -C games -r -D games.d88"]=0
  ["ls -lR games"]=0
  ["dimcut -C out games.d88 'readme.*' '*.BAS'"]=1
  ["dimcut -C out -x '*.BAK' games.d88"]=0
  ["dimcut -t games.d88            # one line per fault; status 2 if any"]=0
  ["dimcut -l --json games.d88     # JSON Lines: one object a disk, one an entry"]=0
  ["unzip -p games.zip games.d88 | dimcut -"]=0
  ["dimcut -p games.d88 README.TXT | iconv -f CP932 -t UTF-8"]=0
  ["dimcut --images -t *.d88"]=0
  ["dimcut --images -l --json *.d88 > catalogue.jsonl"]=0
  ["mkdir all && dimcut --images -D -C all *.d88"]=0
  ["mkdir flat && dimcut --images -n -C flat *.d88"]=0
)

mkdir "$work/bin" "$work/run" "$work/run/out"
ln -s "$root/build/dimcut" "$work/bin/dimcut"
cp build/sample.d88 "$work/run/games.d88"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").write(sys.argv[2], "games.d88")' \
  "$work/run/games.zip" "$work/run/games.d88"
export PATH="$work/bin:$PATH"

# Runs `line` in the scratch folder; its status must be `want`.
run_line() {
  local line=$1 want=$2 status=0
  (cd "$work/run" && bash -c "$line" >"$work/out" 2>"$work/err") || status=$?
  if [ "$status" != "$want" ]; then
    echo "README: \"$line\" ended with status $status, not $want" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
  fi
  echo "ok ($status): $line"
}

found=0
while IFS= read -r line; do
  case $line in
    dimcut* | mkdir* | ls* | unzip*) ;;
    *) continue ;;
  esac
  if [ -z "${expected[$line]+set}" ]; then
    echo "README: the step does not know the line \"$line\"; add it to its table" >&2
    exit 1
  fi
  run_line "$line" "${expected[$line]}"
  found=$((found + 1))
done < <(sed -n 's/^    \(.*\)$/\1/p' README.md)
if [ "$found" != "${#expected[@]}" ]; then
  echo "README: ${#expected[@]} lines expected, $found found; the README lost some" >&2
  exit 1
fi
# What they made: the collection's folder per image, the JSON catalogue.
test -f "$work/run/all/games/01/README.TXT"
test -f "$work/run/flat/README.TXT"
grep -q '"image":"games.d88"' "$work/run/catalogue.jsonl"

# A line given inline: `...` in the README's text.
inline() {
  local text
  text=$(tr '\n' ' ' <README.md | grep -o "\`$1[^\`]*\`" | head -n 1 | tr -d '`' | tr -s ' ')
  if [ -z "$text" ]; then
    echo "README: no inline command starting \"$1\"" >&2
    exit 1
  fi
  printf '%s\n' "$text"
}

pager=$(inline "dimcut -l games.d88 2>&1 | iconv")
run_line "$pager" 0
grep -q 'README.TXT' "$work/out"

# The .tgz's install line: the folders already under the prefix keep their
# owner and mode (as Debian's /usr/local/share, root:staff 2775).
(cd build && cpack -G TGZ -B "$work/tgz" >/dev/null)
tgz_line=$(inline "sudo tar xzf dimcut-")
prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/share/man"
chmod 2775 "$prefix/share" "$prefix/share/man"
if [ "$(id -u)" = 0 ]; then chown 0:50 "$prefix/share"; fi
before=$(stat -c '%a %u:%g' "$prefix/share" "$prefix/share/man")
line=${tgz_line#sudo }
line=${line//\/usr\/local/$prefix}
(cd "$work/tgz" && bash -c "$line")
after=$(stat -c '%a %u:%g' "$prefix/share" "$prefix/share/man")
if [ "$before" != "$after" ]; then
  echo "README's tar line changed the folders already there: $before became $after" >&2
  exit 1
fi
cmp "$prefix/bin/dimcut" <(tar xzOf "$work"/tgz/dimcut-*.tar.gz --wildcards '*/bin/dimcut')
test -f "$prefix/share/bash-completion/completions/dimcut"
echo "ok: $tgz_line (into a scratch prefix, its folders kept)"

# `cmake --install build`, as the README gives it, into a scratch DESTDIR.
grep -q '`cmake --install build`' README.md
DESTDIR=$work/destdir cmake --install build >/dev/null
test -x "$work/destdir/usr/local/bin/dimcut"
test -f "$work/destdir/usr/local/share/man/man1/dimcut.1"
test -f "$work/destdir/usr/local/share/bash-completion/completions/dimcut"
echo "ok: cmake --install build (into a scratch DESTDIR)"

# The completion loads as the README says: bash-completion's own loader,
# asked for dimcut's completion with the scratch /usr/local/share in the
# place of the real one, finds it and sets it.
loader=/usr/share/bash-completion/bash_completion
[ -f "$loader" ] || { echo "bash-completion is not installed (Debian: bash-completion)" >&2; exit 1; }
XDG_DATA_DIRS=$work/destdir/usr/local/share bash --norc --noprofile -c \
  "source $loader && __load_completion dimcut && complete -p dimcut" | grep -q -- '-F _dimcut dimcut$'
echo "ok: bash-completion loads the installed completion"

# The packages of the README's apt-get line are those CI installs.
apt_line=$(sed -n 's/^    sudo apt-get install \(.*\)$/\1/p' README.md)
[ -n "$apt_line" ] || { echo "README: no apt-get line" >&2; exit 1; }
for package in $apt_line; do
  if ! grep -qx "$package" .ci/packages.txt; then
    echo "README's apt-get line names $package, which .ci/packages.txt lacks" >&2
    exit 1
  fi
done
echo "ok: the packages of the apt-get line are in .ci/packages.txt"

# The README is a first page: at most 10 KiB, the rest in the pages it
# links, each of which is there.
size=$(wc -c <README.md)
if [ "$size" -gt 10240 ]; then
  echo "README.md is $size bytes; a first page keeps to 10240 (move the detail to docs/)" >&2
  exit 1
fi
for page in README.md docs/*.md; do
  for target in $(grep -o '\]([^)#]*' "$page" | sed 's/^](//'); do
    case $target in *://*) continue ;; esac
    if [ ! -e "$(dirname "$page")/$target" ]; then
      echo "$page links $target, which is not there" >&2
      exit 1
    fi
  done
done
echo "ok: README.md of $size bytes, its links and those of docs/ reach their files"

# Its exit statuses are one table, every status in it.
table=$(sed -n '/^| Exit status |/,/^[^|]/p' README.md)
for status in 0 1 2 '128 + n'; do
  if ! grep -q "^| $status |" <<<"$table"; then
    echo "README: the exit-status table lacks status $status (or is split in two)" >&2
    exit 1
  fi
done
echo "ok: the exit statuses in one table"
echo "README: every command runs as written"
