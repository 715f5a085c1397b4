#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tavrikctl's everyday subcommands against simulated mice, and profile and macro files passed
# between the page's YAML code and tavrikctl both ways. Runs inside
#   tools/with-simulated-mice --model 00ab --model 0099
# (a 00ab on hidraw0 and hidraw1, serial PM2237H10405678; a 0099 on hidraw2, serial
# PM2130H05301234). TAVRIK_NODE and TAVRIK_PAGE_YAML (tests/cli/page_yaml.mjs) run the page's
# code; without node the file round trips are skipped.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
ctl=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One case a line: arguments (split at spaces) | exit status | an extended regular
# expression that standard output and error together must match. The cases run in order
# against the same mice, so a later one sees what an earlier one set.
cases=(
  "--device PM2130H05301234 info|0|Node: +/dev/hidraw2"
  "info --device 00ab --json|0|\"serial\":\"PM2237H10405678\""
  "info --device=0099|0|Model: +Razer Basilisk V3$"
  "dpi set 1600 --device=PM2130H05301234|0|DPI: 1600x1600"
  "--device PM2130H05301234 dpi --json|0|\"dpiXy\":\\[1600,1600\\]"
  "dpi stages 800 1600x1200 3200 --active 2|0|Stages: 800x800 1600x1200 3200x3200 --active 2$"
  "dpi stages 800 --active 3|2|--active is a stage from 1 to 1"
  "polling set 500|0|^Polling rate: 500 Hz$"
  "polling --json|0|\"pollingRateMs\":2"
  "polling set 3|1|Unsupported polling rate \\(Hz\\) '3' \\(one of: 1000, 500, 250, 125, 63\\)"
  "led set logo static #00ff88 --brightness 200|0|logo: static #00ff88 --brightness 200$"
  "led set logo rainbow|1|Unsupported LED effect 'rainbow' \\(one of: off, static, spectrum,"
  "led set nowhere off|1|Unsupported LED region 'nowhere' \\(one of: all, wheel, logo, strip\\)"
  "button set forward keyboard f13 --hypershift|0|forward \\(hypershift\\): keyboard f13$"
  "button forward --hypershift --json|0|\"category\":\"keyboard\".*\"key\":104"
  "button forward|0|forward: mouse"
  "button set nope mouse left|1|Unsupported button 'nope' \\(one of: left, right, middle,"
  "button set forward mouse jump|1|Unsupported mouse function 'jump' \\(one of: left,"
  "lift set sym_2|0|Lift mode: sym_2"
  "lift set smart_2|1|Unknown lift mode 'smart_2' \\(one of: none, sym_1, sym_2,"
  "profile create cyan --profile red|0|Profiles: .*cyan"
  "profile list|0|cyan	available"
  "profile delete cyan|0|Profiles: "
  "profile export nowhere|1|Unsupported profile 'nowhere' \\(one of: direct, white,"
  "macro list --json|0|^\\[.*\\]$"
  "--device nope info|1|No supported mouse matches --device 'nope'"
  "dpi --bogus|2|unknown option --bogus"
)
check_cases "$ctl" "${cases[@]}"

# Every line a show prints is what its set takes: each setting is set to a value, shown, set
# to another value, then set again from the words after the line's label, and shown the same
# as before. One case a line: set to the first value | the show | the line's label | the set
# the shown words go to | set to another value. (Words split at blanks: JSON without them.)
roundtrips=(
  "dpi set 1200 900|dpi|DPI: |dpi set|dpi set 400"
  "dpi stages 800 1600x1200 3200 --active 2|dpi|Stages: |dpi stages|dpi stages 400"
  "polling set 250|polling|Polling rate: |polling set|polling set 1000"
  "led set strip wave_counter --speed 50 --brightness 90|led|strip: |led set strip|led set strip off"
  "led set logo static #12ab34 --brightness 200|led|logo: |led set logo|led set logo off"
  "led set wheel spectrum --speed 30 --mode 0|led|wheel: |led set wheel|led set wheel wave_fixed"
  "led set wheel off --brightness 10|led|wheel: |led set wheel|led set wheel spectrum"
  "button set forward keyboard ctrl+shift+t|button forward|forward: |button set forward|button set forward mouse forward"
  "button set forward keyboard right_alt+0x1e|button forward|forward: |button set forward|button set forward disabled"
  "button set forward keyboard f13 --hypershift|button forward --hypershift|forward (hypershift): |button set forward --hypershift|button set forward disabled --hypershift"
  "button set backward mouse wheel_up|button backward|backward: |button set backward|button set backward disabled"
  "button set aim macro 0x0002 fixed 3|button aim|aim: |button set aim|button set aim mouse left"
  "button set aim macro 7 hold|button aim|aim: |button set aim|button set aim macro 7 toggle"
  "button set bottom consumer volume_up|button bottom|bottom: |button set bottom|button set bottom consumer mute"
  "button set bottom consumer 0x1234|button bottom|bottom: |button set bottom|button set bottom disabled"
  "button set middle system sleep wake_up|button middle|middle: |button set middle|button set middle system power_down"
  "button set middle disabled|button middle|middle: |button set middle|button set middle mouse middle"
  "button set middle_backward dpi_switch {\"fn\":\"fixed\",\"stage\":2}|button middle_backward|middle_backward: |button set middle_backward|button set middle_backward disabled"
  "button set right keyboard {\"key\":4,\"modifier\":[],\"turbo\":50}|button right|right: |button set right|button set right mouse right"
  "lift set sym_1|lift|Lift mode: |lift set|lift set none"
)
for case in "${roundtrips[@]}"; do
  IFS='|' read -r first show label again other <<<"$case"
  read -ra first_args <<<"$first"
  read -ra show_args <<<"$show"
  read -ra set_args <<<"$again"
  read -ra other_args <<<"$other"
  "$ctl" "${first_args[@]}" >/dev/null
  line=$("$ctl" "${show_args[@]}" | grep -F -- "$label" | head -1)
  "$ctl" "${other_args[@]}" >/dev/null
  changed=$("$ctl" "${show_args[@]}" | grep -F -- "$label" | head -1)
  read -ra shown <<<"${line#"$label"}"
  "$ctl" "${set_args[@]}" "${shown[@]}" >/dev/null
  check "$first: the line '$line' given back to $again" "$line" \
    "$("$ctl" "${show_args[@]}" | grep -F -- "$label" | head -1)"
  [[ "$changed" != "$line" ]] || check "$other changes what $show shows" "not $line" "$changed"
done

# Completions: after --device, bash offers the mice connected now, by node, serial and
# product id.
"$ctl" completions bash >"$work/completions.bash"
check "bash completes --device with the connected mice" \
  "/dev/hidraw0 /dev/hidraw1 /dev/hidraw2 0099 00ab PM2130H05301234 PM2237H10405678 " \
  "$(bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tavrikctl
    printf "%s\n" "${COMPREPLY[@]}"' _ "$work/completions.bash" "$ctl" info --device '' |
    sort | tr '\n' ' ')"
check "and the ones that match what is typed" "PM2130H05301234 PM2237H10405678 " \
  "$(bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tavrikctl
    printf "%s\n" "${COMPREPLY[@]}"' _ "$work/completions.bash" "$ctl" --device PM |
    sort | tr '\n' ' ')"

# The flash figures: info and the self-test give the same ones, as the Info section's list
# does (used = total - free, available = free - recycled).
flash=$("$ctl" call get_info_state | jq -r '"\(.flashTotal - .flashFree) in use, \(.flashFree - .flashRecycled) available, \(.flashRecycled) recycled of \(.flashTotal) flash units"')
check "info gives the flash figures" "Flash:     $flash" "$("$ctl" info | grep '^Flash:')"
check "the self-test gives the same" "$flash" \
  "$("$ctl" selftest --json | jq -r '.checks[] | select(.capability == "Device information") | .detail | split("; ")[0]')"

# call refuses a value the page never sends, with the allowed ones, before the mouse sees it.
out=$("$ctl" call set_polling_rate '{"profile":"direct","pollingRateMs":3}' 2>&1)
check "call with a 3 ms interval" \
  "Unsupported polling interval '3' (one of: 1, 2, 4, 8, 16) 1" "$out $?"
# Arguments from a file and from standard input.
echo '{"profile":"direct","pollingRateMs":8}' >"$work/args.json"
check "call with @FILE" 8 "$("$ctl" call set_polling_rate "@$work/args.json" | jq .basic.pollingRateMs)"
check "call with - (standard input)" 8 \
  "$(echo '{"profile":"direct"}' | "$ctl" call refresh_device_state - | jq .basic.pollingRateMs)"

# watch reports the mice already there first, one line each.
"$ctl" watch >"$work/watch" &
watcher=$!
for ((i = 0; i < 100; i++)); do
  (($(wc -l <"$work/watch") >= 2)) && break
  sleep 0.05
done
kill -INT "$watcher"
wait "$watcher"
check "watch ends cleanly" 0 "$?"
check "watch reports the mice present at its start" \
  '{"event":"present","node":"/dev/hidraw1","nodes":["/dev/hidraw1","/dev/hidraw0"]}
{"event":"present","node":"/dev/hidraw2","nodes":["/dev/hidraw2"]}' \
  "$(jq -c '{event, node, nodes}' "$work/watch")"

# A full disk: the result cannot be written, and the status says so.
"$ctl" info >/dev/full 2>"$work/err"
check "info to a full disk fails" 1 "$?"
check "and says why" "tavrikctl: could not write to standard output: No space left on device" \
  "$(cat "$work/err")"

# A calibration started in a batch is stopped when the batch ends; call leaves it running.
printf '%s\n' '{"command":"connect_device","args":{"path":"/dev/hidraw0"}}' \
  '{"command":"start_sensor_calibration"}' | "$ctl" batch >/dev/null
check "batch stops the calibration it started" '"normal"' \
  "$("$ctl" --device /dev/hidraw0 call get_sensor_state | jq .deviceMode)"
"$ctl" --device /dev/hidraw0 call start_sensor_calibration >/dev/null
check "call leaves the calibration running" '"driver"' \
  "$("$ctl" --device /dev/hidraw0 call get_sensor_state | jq .deviceMode)"
"$ctl" --device /dev/hidraw0 call stop_sensor_calibration >/dev/null

# A macro import that fails part-way says which macros it wrote: 0x001e goes in, the write
# of 0x001f fails at its second chunk and leaves nothing of it, 0x0020 is not sent.
{
  echo '30: [[delay, {value: 1}]]'
  printf '31: [%s[delay, {value: 2}]]\n' "$(printf '[delay, {value: 1}], %.0s' {1..40})"
  echo '32: [[delay, {value: 4}]]'
} >"$work/partial.yaml"
inject '{"device":0,"command":1545,"status":2,"count":2}'
inject '{"device":0,"command":1545,"status":3,"count":1}'
out=$("$ctl" --device /dev/hidraw0 macro import "$work/partial.yaml" 2>&1)
check "a macro import that fails part-way" \
  "Could not write macro 0x001f; nothing of it is left on the mouse. The write failed: Device reported command failure (stopped at macro 0x001f; imported before it: 0x001e; not imported: 0x0020) 1" \
  "$out $?"
inject '{"device":0,"clearFaults":true}'
check "and the mouse holds the macros it names as imported" '[30]' \
  "$("$ctl" --device /dev/hidraw0 macro list --json | jq -c 'map(select(. >= 30))')"

# Profile and macro files between the page's code and tavrikctl.
if [[ -n "${TAVRIK_NODE:-}" ]]; then
  page() { "$TAVRIK_NODE" "$TAVRIK_PAGE_YAML" "$@"; }
  without_profile='del(.basic.profile, .led.profile) | .buttonMappings |= map(del(.profile))'
  # The app saves the direct profile after a change; tavrikctl imports the file into red.
  "$ctl" dpi set 2400 >/dev/null
  "$ctl" call export_profile_config '{"profile":"direct"}' >"$work/direct.json"
  page profile-write "$work/direct.json" >"$work/from-app.yaml"
  "$ctl" profile import red "$work/from-app.yaml" >/dev/null
  check "a profile the app saved, imported by tavrikctl" \
    "$(jq -cS "$without_profile" "$work/direct.json")" \
    "$("$ctl" call export_profile_config '{"profile":"red"}' | jq -cS "$without_profile")"
  # tavrikctl exports red; the page reads the file as the same bundle.
  "$ctl" profile export red "$work/from-ctl.yaml"
  check "a profile tavrikctl exported, read by the app" \
    "$("$ctl" call export_profile_config '{"profile":"red"}' | jq -cS .)" \
    "$(page profile-read "$work/from-ctl.yaml" | jq -cS .)"
  check "profile export to standard output is the same text" \
    "$(cat "$work/from-ctl.yaml")" "$("$ctl" profile export red -)"

  # Macros: the page's All macros YAML imported by tavrikctl, and read back by the page.
  cat >"$work/macros.json" <<'JSON'
[{"macroId":10,"operations":[{"category":"keyboard","payload":{"key":4,"is_up":false}},
  {"category":"delay","payload":{"value":100}},{"category":"keyboard","payload":{"key":4,"is_up":true}}]},
 {"macroId":2,"operations":[{"category":"mouse_button","payload":{"button":"LEFT"}},
  {"category":"mouse_button","payload":{"button":"NONE"}}]}]
JSON
  page macros-write "$work/macros.json" >"$work/macros.yaml"
  "$ctl" call reset_macro_flash >/dev/null
  "$ctl" macro import "$work/macros.yaml" >/dev/null
  check "macros the app exported, imported by tavrikctl" '[2,10]' \
    "$("$ctl" macro list --json | jq -c 'sort')"
  "$ctl" macro export "$work/macros-ctl.yaml"
  check "macros tavrikctl exported, read by the app" \
    "$(jq -cS 'sort_by(.macroId)' "$work/macros.json")" \
    "$(page macros-read "$work/macros-ctl.yaml" | jq -cS 'sort_by(.macroId)')"
  # Keys by name: tavrikctl names them in comments as the page does, and takes names as the
  # page does.
  check "tavrikctl names the keys of the macros it exports" "2" \
    "$(grep -c '^ *key: 4 # A$' "$work/macros-ctl.yaml")"
  printf '"3":\n  - [keyboard, {key: left_control, is_up: false}]\n  - [keyboard, {key: Left Ctrl, is_up: true}]\n' \
    >"$work/named.yaml"
  "$ctl" macro import "$work/named.yaml" >/dev/null
  check "key names in a macro file, imported by tavrikctl as the page reads them" \
    "$(page macros-read "$work/named.yaml" | jq -c '.[0].operations | map(.payload.key)')" \
    "$("$ctl" call get_macro_definition '{"macroId":3}' | jq -c '.operations | map(.payload.key)')"
  check "a key name that names no key" \
    "Could not parse imported macro 3: Unknown key name in a keyboard operation: left_elbow; nothing was imported" \
    "$(printf '"3": [[keyboard, {key: left_elbow, is_up: false}]]\n' | "$ctl" macro import - 2>&1)"
  # Consumer controls go by the names the page's Button list gives them.
  while read -r code name; do
    check "consumer $code by the page's name" "bottom: consumer $name" \
      "$("$ctl" --demo button set bottom consumer "$code")"
  done < <(page consumer-names)
  check "a profile file that is not a mapping" \
    "Could not parse profile YAML: Profile YAML must be a mapping with basic, buttonMappings and led" \
    "$(echo '- 1' | "$ctl" profile import red - 2>&1)"
else
  echo "skipped: the file round trips with the page's code (no node)"
fi
summary
