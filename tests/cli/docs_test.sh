#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tavrikctl's help, manual page and shell completions against its own tables, the demo's
# everyday subcommands (no root needed), and the app's refusal of unknown options.
#   docs_test.sh TAVRIKCTL MAN_PAGE COMPLETIONS_DIR [TAVRIK]
set -u
ctl=$1 man_page=$2 completions=$3 app=${4:-}
failures=0
check() {  # name, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}
matches() {  # name, extended regular expression, text
  grep -Eq -- "$2" <<<"$3" || check "$1" "a match of $2" "$3"
}

# Help per subcommand and per command: (words | expected pattern).
help_cases=(
  "help set_led_effect|effect: string, one of: off, disabled, static, spectrum, wave, custom"
  "call set_polling_rate --help|pollingRateMs: u8, one of: 1, 2, 4, 8, 16"
  "help set_dpi_stages|dpiStages: list of \\[u16, u16\\]"
  "help get_button_mapping|button: string, one of: left, right, middle"
  "help set_sensor_lift_mode|liftMode: string, one of: none, sym_1"
  "help list_supported_devices|needs no mouse"
  "led --help|led set REGION EFFECT"
  "--help watch|\"present\""
  "--help|Options \\(anywhere on the line"
)
for case in "${help_cases[@]}"; do
  IFS='|' read -r words pattern <<<"$case"
  read -ra args <<<"$words"
  out=$("$ctl" "${args[@]}"); status=$?
  check "tavrikctl $words: status" 0 "$status"
  matches "tavrikctl $words" "$pattern" "$out"
done
"$ctl" help no_such_thing >/dev/null 2>&1
check "help for an unknown name" 2 "$?"

# The demo's mouse, through the everyday subcommands, options anywhere and --opt=value.
out=$("$ctl" dpi set 1200 --demo --json | jq -c .basic.dpiXy)
check "dpi set with --json after the subcommand" "[1200,1200]" "$out"
out=$("$ctl" --demo=0099 info); status=$?
check "info status" 0 "$status"
matches "info names the model" "^Model: +Razer Basilisk V3$" "$out"
out=$("$ctl" --demo --device DEMO00AB0000001 polling)
check "--device by serial" "Polling rate: 1000 Hz"$'\n'"Report interval: 1 ms" "$out"
err=$("$ctl" --demo led set logo rainbow 2>&1 >/dev/null); status=$?
check "a refused effect names the allowed ones" \
  "Unsupported LED effect 'rainbow' (one of: off, static, spectrum, wave_fixed, wave_clockwise, wave_counter) 1" \
  "$err $status"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo '{"profile":"red"}' >"$work/args.json"
check "call with @FILE" '"red"' \
  "$("$ctl" --demo call refresh_device_state "@$work/args.json" | jq .basic.profile)"
check "a JSON argument after --" '"red"' \
  "$("$ctl" --demo -- call refresh_device_state '{"profile":"red"}' | jq .basic.profile)"
"$ctl" --demo info >/dev/full 2>"$work/err"
check "a full disk fails the run" "1 tavrikctl: could not write to standard output: No space left on device" \
  "$? $(cat "$work/err")"

# The manual page lists every subcommand of --help and every command with its arguments.
mapfile -t subcommands < <("$ctl" --help | sed -n '/^Subcommands:/,/^$/p' |
  grep -E '^  [a-z]' | awk '{ print $1 }' | sort -u)
((${#subcommands[@]} >= 15)) || check "subcommands read from --help" "15 or more" "${#subcommands[*]}"
for name in "${subcommands[@]}"; do
  # roff writes a name's hyphen as "\-".
  grep -Eq "^\.(B|BR|BI) \"?${name//-/\\\\-}( |\\\\|\"|$)" "$man_page" ||
    check "the manual page describes $name" "a .B line for it" "none"
done
arguments=$(sed -n '/^\.SH ARGUMENTS/,/^\.SH /p' "$man_page")
while read -r name keys; do
  grep -qx "\.B ${name//_/_}" <<<"$arguments" ||
    check "the manual page's ARGUMENTS list $name" "a .B line" "none"
  for key in $keys; do
    grep -qx "\.I $key" <<<"$arguments" || check "the manual page lists $name's $key" "a .I line" "none"
  done
done < <("$ctl" commands)
matches "the manual page lists allowed values" \
  '^pollingRateMs|one of: 1, 2, 4, 8, 16' "$arguments"

# Completions: bash loads them and completes command names, values and a JSON skeleton.
complete_words() {  # the words of a command line; prints the candidates for the last one
  bash -c '
    source "$1"; shift
    complete -p tavrikctl >/dev/null || { echo "not registered"; exit; }
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _tavrikctl
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completions/tavrikctl" "$@" | sort | tr '\n' ' '
}
check "bash: complete -p" "complete -F _tavrikctl tavrikctl" \
  "$(bash -c 'source "$1"; complete -p tavrikctl' _ "$completions/tavrikctl")"
check "bash completes command names" "set_dpi_stages set_dpi_xy " \
  "$(complete_words tavrikctl --demo call set_dpi)"
check "bash completes subcommands" "dpi " "$(complete_words tavrikctl dp)"
check "bash completes the first word without a message" "" \
  "$({ complete_words tavrikctl d >/dev/null; } 2>&1)"
check "bash completes values" "static " "$(complete_words tavrikctl led set logo st)"
check "bash completes after a value option" "red " "$(complete_words tavrikctl --profile r)"
check "bash completes a command's arguments" \
  "'{\"profile\":\"direct\",\"x\":0,\"y\":0}' " "$(complete_words tavrikctl call set_dpi_xy '')"
check "bash completes the categories of button set" \
  "macro mouse " "$(complete_words tavrikctl button set forward m)"
check "bash completes key names after keyboard" "f f1 f10 f11 f12 f13 f14 f15 f16 f17 f18 f19 f2 f20 f21 f22 f23 f24 f3 f4 f5 f6 f7 f8 f9 " \
  "$(complete_words tavrikctl button set forward keyboard f)"
check "bash completes a modifier, then the key after its +" "ctrl+ ctrl+e ctrl+end ctrl+enter ctrl+esc ctrl+escape " \
  "$(complete_words tavrikctl button set forward keyboard ctrl)$(complete_words tavrikctl button set forward keyboard ctrl+e)"
check "bash completes consumer controls by name" "volume_down volume_up " \
  "$(complete_words tavrikctl --hypershift button set aim consumer vol)"
check "bash completes a subcommand's own options" "--speed " "$(complete_words tavrikctl led set --sp)"
check "and not another's" " " "$(complete_words tavrikctl dpi --sp)"
check "bash completes the setup subcommands' own options" "--restore --out " \
  "$(complete_words tavrikctl selftest --re)$(complete_words tavrikctl diagnose --ou)"
check "bash completes profile names after a verb of profile" "red " \
  "$(complete_words tavrikctl profile export r)"
check "bash completes the general options before a subcommand" "--demo --device " \
  "$(complete_words tavrikctl --de)"
if command -v zsh >/dev/null; then
  zsh -n "$completions/_tavrikctl" || check "zsh script parses" 0 1
fi
if command -v fish >/dev/null; then
  fish -n "$completions/tavrikctl.fish" || check "fish script parses" 0 1
  # $argv is fish's, expanded by fish.
  # shellcheck disable=SC2016
  check "fish completes key names after keyboard" "f1 f10 f11 f12 f13 " \
    "$(fish -c 'source $argv[1]; complete -C "tavrikctl button set forward keyboard f1"' \
      "$completions/tavrikctl.fish" 2>&1 | head -5 | tr '\n' ' ')"
  # shellcheck disable=SC2016
  check "fish completes a subcommand's own options" "--speed " \
    "$(fish -c 'source $argv[1]; complete -C "tavrikctl led set --sp"' \
      "$completions/tavrikctl.fish" 2>&1 | tr '\n' ' ')"
fi

# The app refuses an unknown option with its usage instead of opening a window.
if [[ -n "$app" ]]; then
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" --bogus 2>&1 >/dev/null); status=$?
  check "tavrik --bogus status" 2 "$status"
  matches "tavrik --bogus names the option" "Unknown option --bogus" "$err"
  matches "tavrik --bogus prints the usage" "^Usage: tavrik " "$err"
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" stray 2>&1 >/dev/null); status=$?
  check "tavrik with a stray word" "2" "$status"
  check "tavrik --version" "tavrik " "$("$app" --version | cut -c1-7)"
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
