#!/usr/bin/env bash
# The bash completion of moque-cli, sourced as bash-completion loads it, against the built
# program: commands, each command's own options, kind names the program accepts, choices,
# and file or folder names where an option takes a path.
#   completion_test.sh COMPLETION-SCRIPT MOQUE-CLI
set -uo pipefail
script=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$script"
failures=0

# Completes the words given, the last one being the word under the cursor.
complete_words() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _moque_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {  # expected words... -- words to complete
  local expected=() arg
  while [[ $1 != -- ]]; do expected+=("$1"); shift; done
  shift
  local want got
  want=$(printf '%s\n' "${expected[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  got=$(complete_words "$@")
  if [[ $got != "$want" ]]; then
    echo "FAIL: moque-cli $* -> [$got], expected [$want]"
    failures=$((failures + 1))
  fi
}

expect albums photos download export send sync archive recipe -- ""
expect download -- do
expect --help --version -- -
expect --help --kind --user --albums --dir --tasks --name-mode --on-duplicate --prefix --suffix \
  --max-wait --per-host --sleep-request --limit-rate --rate-per-host --new-only --no-archive --archive --services --json --demo \
  --cookies --cookies-from-browser --proxy -- download --
expect --stop-after-known -- sync --st
expect list forget -- archive ""
expect --demo --dir -- send --albums 1 --d
expect --rpc -- send --r
expect --out -- export --o
expect --help --user --services --json --demo --cookies --cookies-from-browser --proxy -- albums --kind 51 --
expect --send-cookies --services -- send --se
expect seq file title -- download --name-mode ""
expect overwrite -- download --on-duplicate=o
expect all -- photos --albums ""
expect check -- recipe ""
expect --help --user --album --page --services --demo --cookies --cookies-from-browser --proxy -- recipe check --
expect --page --proxy -- recipe check --user demo --p

mkdir "$work/folder-a" "$work/folder-b"
touch "$work/file-a.txt"
expect "$work/file-a.txt" "$work/folder-a" "$work/folder-b" -- export --out "$work/f"
expect "$work/folder-a" "$work/folder-b" -- download --dir "$work/f"
expect "$work/file-a.txt" -- albums --services "$work/file"
expect "$work/file-a.txt" -- recipe check "$work/file"
expect "$work/file-a.txt" "$work/folder-a" "$work/folder-b" -- recipe check x.ini --page "$work/f"

# Every kind offered is one the program accepts, and all eight (the seven services and the
# web page) are offered.
kinds=$(complete_words albums --kind "")
count=0
for kind in $kinds; do
  count=$((count + 1))
  user=demo
  [[ $kind == web ]] && user=http://pages.web.emu/gallery/
  if ! "$program" albums --kind "$kind" --user "$user" --demo >/dev/null 2>&1; then
    echo "FAIL: the offered kind $kind is not accepted"
    failures=$((failures + 1))
  fi
done
if [[ $count -ne 8 ]]; then
  echo "FAIL: --kind offers [$kinds], not the eight kinds"
  failures=$((failures + 1))
fi
expect yupoo -- albums --kind yu

[[ $failures -eq 0 ]] && echo "completion: all cases passed"
exit $((failures > 0))
