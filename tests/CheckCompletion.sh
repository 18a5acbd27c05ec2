#!/usr/bin/env bash
# The bash completion of dimcut, loaded into bash as bash-completion loads
# it, asked what it offers after a few command lines in a folder of images
# and other files. Usage: CheckCompletion.sh COMPLETION_FILE
set -u
file=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.d88 B.D77 c.88d d.D68 notes.txt 'with space.d88'
mkdir sub sub2
touch sub/inner.d88

# shellcheck source=/dev/null
source "$file" || exit 1
[[ $(complete -p dimcut) == *"-F _dimcut"* ]] || { echo "no completion for dimcut"; exit 1; }

failures=0
# offers "WORDS..." EXPECTED: the sorted completions of the last word.
offers() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _dimcut
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$expected" ]]; then
    echo "after \"$line\": offered \"$got\", expected \"$expected\""
    failures=$((failures + 1))
  fi
}

offers "dimcut --di" "--directory= --disk-folders"
offers "dimcut --no" "--no-clobber"
offers "dimcut --w" "--with-image"
offers "dimcut -" "$(printf '%s\n' -C -D -R -h -i -l -n -p -q -r -t -v -x --directory= \
  --disk-folders --exclude= --help --images --include= --json --list --no-clobber --quiet \
  --recursive --recursive-images --stdout --strict --test --verbose --version --with-image |
  LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
offers "dimcut -R a.d88 B" "B.D77"
offers "dimcut " "B.D77 a.d88 c.88d d.D68 sub sub2 with space.d88"
offers "dimcut -l a" "a.d88"
offers "dimcut sub/" "sub/inner.d88"
offers "dimcut -C " "sub sub2"
offers "dimcut --directory=s" "--directory=sub --directory=sub2"
offers "dimcut -x " ""
offers "dimcut -l a.d88 " ""
offers "dimcut -C sub a.d88 " ""
offers "dimcut -C sub " "B.D77 a.d88 c.88d d.D68 sub sub2 with space.d88"
offers "dimcut --images a.d88 B" "B.D77"
offers "dimcut -- --images a.d88 " ""
offers "dimcut -C -l " "B.D77 a.d88 c.88d d.D68 sub sub2 with space.d88"  # -l is the folder

if ((failures > 0)); then
  echo "$failures completions wrong"
  exit 1
fi
echo "completion: all offers as expected"
