#!/usr/bin/env bash
# bash completes the manager's command line from the completion file as a shell would call
# it: COMP_WORDS and COMP_CWORD set, the offered words in COMPREPLY; and zsh from its
# file likewise.
set -uo pipefail
bash_file=$1
zsh_file=$2
failed=0

# complete WORDS...: what the function offers for the last word.
complete_words() {
  bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _DvKelvane
    printf "%s\n" "${COMPREPLY[@]}"' _ "$bash_file" "$@"
}

# expect "WORDS" WANTED...: each wanted word is offered, and nothing else when only one is.
expect() {
  local words=$1
  shift
  local offered list
  read -ra list <<<"$words"
  [[ $words == *" " ]] && list+=("")  # the cursor after a blank: a new, empty word
  offered=$(complete_words "${list[@]}")
  for wanted in "$@"; do
    if ! grep -qx -- "$wanted" <<<"$offered"; then
      echo "FAIL: '$words' offers [$(tr '\n' ' ' <<<"$offered")], not '$wanted'"
      failed=1
    fi
  done
  if [ "$#" -eq 1 ] && [ "$(wc -l <<<"$offered")" -ne 1 ]; then
    echo "FAIL: '$words' offers [$(tr '\n' ' ' <<<"$offered")], more than '$1'"
    failed=1
  fi
}

expect "DvKelvane as" assets
expect "DvKelvane " version products assets updates launch ui
expect "DvKelvane assets l" list
expect "DvKelvane --json assets list --t" --type
expect "DvKelvane --log wire.log pro" products
expect "DvKelvane assets list --type 5 --st" --state
expect "DvKelvane assets list --" --type --state --limit --after --json --log --help
expect "DvKelvane --ver" --version
# A value is not a subcommand: after --type comes its value, then the options again.
expect "DvKelvane assets list --type assets --li" --limit
# --log takes a file name.
dir=$(mktemp -d)
touch "$dir/wire.log"
expect "DvKelvane --log $dir/wi" "$dir/wire.log"
rm -r "$dir"

# zsh: the completion function as compinit runs it, with words, CURRENT and PREFIX set, and
# zsh's own _describe and _files in its place printing what they are given, each entry as
# NAME:DESCRIPTION.
zsh_offers() {
  local prefix=$1
  shift
  zsh -f -c '
    _describe() { local list=${@[-1]}; print -rl -- ${(P)list}; }
    _files() { print -r -- "(files)"; }
    file=$1 PREFIX=$2; shift 2
    words=("$@") CURRENT=$#
    source $file' _ "$zsh_file" "$prefix" "$@"
}

zsh_expect() {
  local wanted=$1
  shift
  local offered
  offered=$(zsh_offers "${@: -1}" "$@")
  if ! grep -q -- "^$wanted" <<<"$offered"; then
    echo "FAIL: zsh for '$*' offers [$(tr '\n' ' ' <<<"$offered")], not '$wanted'"
    failed=1
  fi
}

if ! command -v zsh >/dev/null; then
  echo "FAIL: zsh is not installed (scripts/install-deps.sh installs it)"
  exit 1
fi
zsh_expect "assets:List, read" DvKelvane as
zsh_expect "list:List the assets" DvKelvane assets l
zsh_expect "--type:Only assets of this type" DvKelvane --json assets list --t
zsh_expect "(files)" DvKelvane --log wi
exit "$failed"
