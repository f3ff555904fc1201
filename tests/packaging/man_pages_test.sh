#!/usr/bin/env bash
# The manual pages against the programs: every command, option and exit status that
# `moque-cli --help` and each command's --help name is in moque-cli(1), and the page names no
# option the program lacks; the same for `moque --help` and moque(1); every MOQUE_ variable the
# code reads is in a page.
#   man_pages_test.sh SOURCE-DIR MOQUE-CLI [MOQUE]
set -uo pipefail
source_dir=$1 cli=$2 gui=${3-}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The page source with "\-" unescaped, so options read as typed.
page_text() { sed 's/\\-/-/g' "$source_dir/data/man/$1.1.md"; }
# The options of a help text: the words starting with - at the start of its option lines.
help_options() { grep -E '^ +-' | sed -E 's/^ +//; s/ .*//' | tr ',' '\n' | grep -E '^--?[a-zA-Z]'; }
# The bold options in a page.
page_options() { grep -oE '\*\*--?[a-zA-Z][a-zA-Z0-9-]*\*\*' | tr -d '*' | sort -u; }
# The bold numbers under the EXIT STATUS heading.
page_exit_statuses() {
  awk '/^# EXIT STATUS/ { on = 1; next } /^# / { on = 0 } on' | grep -oE '^\*\*[0-9]+\*\*' | tr -d '*' | sort -u
}

check_options() {  # page help-text
  local page=$1 help=$2 text option
  text=$(page_text "$page")
  for option in $(help_options <<<"$help" | sort -u); do
    grep -qF "**$option**" <<<"$text" || fail "$page(1) lacks the option $option"
  done
  for option in $(page_options <<<"$text"); do
    grep -qxF -- "$option" <(help_options <<<"$help") || fail "$page(1) names $option, which the program lacks"
  done
}

main_help=$("$cli" --help) || fail "moque-cli --help failed"
commands=$(awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }' <<<"$main_help")
[[ -n $commands ]] || fail "moque-cli --help lists no commands"
all_help=$main_help
cli_text=$(page_text moque-cli)
for command in $commands; do
  grep -qxF "**$command**" <<<"$cli_text" || fail "moque-cli(1) does not describe the command $command"
  grep -qF "**moque-cli** **$command**" <<<"$cli_text" || fail "moque-cli(1) has no synopsis of $command"
  command_help=$("$cli" "$command" --help) || fail "moque-cli $command --help failed"
  all_help+=$'\n'$command_help
  # A command's own commands (recipe check) and their options.
  for sub in $(awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }' <<<"$command_help"); do
    grep -qF "**moque-cli** **$command** **$sub**" <<<"$cli_text" || fail "moque-cli(1) has no synopsis of $command $sub"
    sub_help=$("$cli" "$command" "$sub" --help) || fail "moque-cli $command $sub --help failed"
    all_help+=$'\n'$sub_help
  done
done
check_options moque-cli "$all_help"

# The exit statuses the help text lists, the same as the page's.
help_statuses=$(awk '/^Exit status:/ { on = 1 } on && /^$/ { exit } on' <<<"$main_help" |
  grep -oE '(^|[ :;])[0-9]+ ' | tr -dc '0-9\n ' | tr ' ' '\n' | grep -E '^[0-9]+$' | sort -u)
[[ -n $help_statuses ]] || fail "moque-cli --help lists no exit statuses"
[[ $(page_exit_statuses <<<"$cli_text") == "$help_statuses" ]] ||
  fail "moque-cli(1) exit statuses [$(page_exit_statuses <<<"$cli_text" | xargs)] differ from --help [$(xargs <<<"$help_statuses")]"

if [[ -n $gui ]]; then
  gui_help=$("$gui" --help) || fail "moque --help failed"
  check_options moque "$gui_help"
fi

# Environment variables: each MOQUE_ name in the code is in a page's ENVIRONMENT section.
environment=$(for page in moque moque-cli; do
  page_text "$page" | awk '/^# ENVIRONMENT/ { on = 1; next } /^# / { on = 0 } on'
done)
for name in $(grep -rhoE '"MOQUE_[A-Z0-9_]+"' "$source_dir/src" "$source_dir/cli" | tr -d '"' | sort -u); do
  grep -qF "**$name**" <<<"$environment" || fail "no manual page explains the environment variable $name"
done

[[ $failures -eq 0 ]] && echo "manual pages: every command, option, exit status and variable is described"
exit $((failures > 0))
