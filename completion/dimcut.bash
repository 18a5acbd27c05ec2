# Bash completion for dimcut: its options, a folder after -C, and as
# operands the images (*.d88, *.d77, *.88d, *.d68, in either case) and the
# folders they may lie in. After the image of a one-image run come
# patterns, which are not completed. Installed as
# share/bash-completion/completions/dimcut, where bash-completion finds
# it; it needs nothing of bash-completion's own functions.

_dimcut_images() {
  local cur=$1 f files
  mapfile -t files < <(compgen -f -- "$cur")
  for f in "${files[@]}"; do
    if [[ -d $f ]]; then
      COMPREPLY+=("$f")
      continue
    fi
    case ${f,,} in
      *.d88 | *.d77 | *.88d | *.d68) COMPREPLY+=("$f") ;;
    esac
  done
}

_dimcut() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  case $prev in
    -C | --directory)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    -i | --include | -x | --exclude)
      return
      ;;
  esac

  # What stands before the word: options, "--", and operands.
  local i word many= ended= operands=0 skip=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $skip ]]; then
      skip=
      continue
    fi
    if [[ -z $ended ]]; then
      case $word in
        --) ended=1; continue ;;
        --images | -R | --recursive-images) many=1; continue ;;
        -C | --directory | -i | --include | -x | --exclude) skip=1; continue ;;
        -?*) continue ;;
      esac
    fi
    ((operands++))
  done

  if [[ -z $ended && $cur == -* ]]; then
    case $cur in
      --directory=*)
        mapfile -t COMPREPLY < <(compgen -d -P --directory= -- "${cur#--directory=}")
        return
        ;;
      --*=*)
        return
        ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W '-l --list -C --directory= -r --recursive -D
      --disk-folders -t --test --json -v --verbose --images -i --include= -x --exclude= -n
      --no-clobber -p --stdout -q --quiet --strict --with-image -R --recursive-images -h --help
      --version' -- "$cur")
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null
    fi
    return
  fi

  # With one image, the words after it are patterns.
  if [[ -z $many ]] && ((operands >= 1)); then
    return
  fi
  _dimcut_images "$cur"
}

complete -o filenames -F _dimcut dimcut
