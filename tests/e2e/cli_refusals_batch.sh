#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What tavrikctl refuses, and that a refusal says what to do and leaves the mice as they
# were. Runs inside
#   tools/with-simulated-mice --serial PM2237H10400001 --model 00aa --serial /odd/serial --model 00aa
# (two mice of one model: hidraw0 with an ordinary serial, hidraw1 with one that starts
# with "/").
set -uo pipefail
source "$(dirname "$0")/lib.sh"
ctl=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The mice as they are, but for how often their nodes were opened.
mice() { sim_state | jq -cS 'map(del(.opens, .opensBy))'; }

# Files the imports below refuse.
"$ctl" --device /dev/hidraw0 profile export red "$work/red.yaml"
printf '%s\n' '"1": []' '"70000": []' 'macro_two: []' >"$work/not-ids.yaml"
printf '%s\n' '"1":' '  - [keyboard, {key: 4, is_up: false}]' '"2":' \
  '  - [keyboard, {key: 999, is_up: false}]' >"$work/bad-step.yaml"
printf '%s\n' '"1":' '  - [keyboard, {is_up: false}]' >"$work/no-key.yaml"
printf '%s\n' '"1":' '  - [keys, {key: 4}]' >"$work/bad-category.yaml"

# One case a line: arguments (split at spaces) | exit status | an extended regular
# expression that standard output and error together must match. None of them may change
# either mouse.
before=$(mice)
cases=(
  # Two mice match the model: refused, with what tells them apart, and nothing written.
  "--device 00aa dpi set 1200|1|^2 mice match --device '00aa': serial PM2237H10400001 on /dev/hidraw0, serial /odd/serial on /dev/hidraw1; choose one by its serial \\(serial:SERIAL for any serial\\) or its node$"
  "--device /no/such/node info|1|^No supported mouse matches --device '/no/such/node'"
  # Limits the mouse has, said as they are.
  "--device /dev/hidraw0 dpi set 99999|2|^tavrikctl: a DPI value is a number from 100 to 25600$"
  "--device /dev/hidraw0 dpi set 50 800|2|^tavrikctl: a DPI value is a number from 100 to 25600$"
  "--device /dev/hidraw0 dpi stages 800 30000|2|^tavrikctl: a DPI stage is DPI or XxY, each from 100 to 25600$"
  # Button payloads: what the category takes.
  "--device /dev/hidraw0 button set forward dpi_switch 2|2|^tavrikctl: the payload of dpi_switch is a JSON object, as '\\{\"fn\":\"fixed\",\"stage\":2\\}' \\(.*see tavrikctl help set_button_mapping\\)$"
  "--device /dev/hidraw0 button set forward macro {\"mode\":\"macro_fixed\",\"macro_id\":70000}|1|^The payload of macro: 'macro_id' is 70000, not a number from 0 to 65535 \\(mode:"
  "--device /dev/hidraw0 button set forward custom {\"fn_value\":[1]}|1|^The payload of custom: 'fn_class' is missing \\(a number from 0 to 255\\)"
  "--device /dev/hidraw0 button set forward macros {}|1|^Unsupported button mapping category 'macros' \\(one of: disabled, mouse, keyboard, macro,"
  # Profiles: direct is never created or deleted; an import needs its slot.
  "--device /dev/hidraw0 profile delete direct|1|^The direct profile is always there and cannot be deleted; the stored profiles are white, red, green, blue and cyan$"
  "--device /dev/hidraw0 profile create direct|1|cannot be created"
  "--device /dev/hidraw0 profile import cyan $work/red.yaml|1|^Profile 'cyan' does not exist on this mouse; create it with \`tavrikctl profile create cyan\`$"
  "--device /dev/hidraw0 profile import Cyan $work/red.yaml|1|^Unsupported profile 'Cyan' \\(one of: direct, white,"
  # Macro imports are checked whole before anything is written.
  "--device /dev/hidraw0 macro import $work/not-ids.yaml|1|^Not a macro ID \\(a decimal number from 0 to 65535\\): '70000', 'macro_two'; nothing was imported$"
  "--device /dev/hidraw0 macro import $work/bad-step.yaml|1|^Could not import macro 2: step 1 \\(keyboard\\): 'key' is 999, not a number from 0 to 255 \\(key: a HID key code, 0 to 255;.*\\); nothing was imported$"
  "--device /dev/hidraw0 macro import $work/no-key.yaml|1|^Could not import macro 1: step 1 \\(keyboard\\): 'key' is missing \\(a number from 0 to 255\\)"
  "--device /dev/hidraw0 macro import $work/bad-category.yaml|1|^Could not import macro 1: step 1 \\(keys\\): Unsupported macro operation category 'keys' \\(one of: keyboard, mouse_button,"
  # Words tavrikctl does not know: the nearest one, and no page of usage.
  "dpii|2|^tavrikctl: unknown subcommand 'dpii' \\(did you mean dpi\\?\\)$"
  "lsit --json|2|^tavrikctl: unknown subcommand 'lsit' \\(did you mean list\\?\\)$"
  "zzzzzz|2|^tavrikctl: unknown subcommand 'zzzzzz' \\(see tavrikctl --help\\)$"
  "help dpii|2|^tavrikctl: no subcommand or command is called 'dpii' \\(did you mean dpi\\?\\)$"
  "help set_button_maping|2|\\(did you mean set_button_mapping\\?\\)$"
  "list extra|2|^tavrikctl: wrong arguments for list \\(see tavrikctl help list\\)$"
)
check_cases "$ctl" --one-line "${cases[@]}"
check "the refusals changed neither mouse" "$before" "$(mice)"

out=$("$ctl" --device "razer basilisk v3 pro (WIRED)" info 2>&1)
check "a model name two mice match" \
  "1 2 mice match --device 'razer basilisk v3 pro (WIRED)': serial PM2237H10400001 on /dev/hidraw0, serial /odd/serial on /dev/hidraw1; choose one by its serial (serial:SERIAL for any serial) or its node" \
  "$? $out"

# A serial that starts with "/" is still a serial, plainly or after serial:, while a path
# to a node that exists is that node.
for device in /odd/serial serial:/odd/serial /dev/hidraw1; do
  check "--device $device is the second mouse" "/dev/hidraw1 /odd/serial" \
    "$("$ctl" --device "$device" info --json | jq -r '"\(.device.device.path) \(.device.serial)"')"
done
check "--device serial:SERIAL writes to that mouse" "DPI: 1200x1200" \
  "$("$ctl" --device serial:PM2237H10400001 dpi set 1200 | head -n 1)"
check "and not to the other" "[1200,1200] [800,800]" \
  "$(sim_state | jq -c '.[].profiles[0].dpi' | paste -sd ' ')"

# The help lists what each category's payload holds.
help=$("$ctl" help set_button_mapping)
for category in disabled mouse keyboard macro dpi_switch profile_switch system consumer \
  hypershift_toggle scroll_mode_toggle custom; do
  grep -Eq "^    $category \\{" <<<"$help" || check "help set_button_mapping lists $category" listed "$help"
done
grep -q 'macro_id: 0 to 65535' <<<"$help" || check "help set_button_mapping: macro_id" listed "$help"
grep -Eq '^    keyboard \{"key":4,"is_up":false\}' <<<"$("$ctl" help set_macro_definition)" ||
  check "help set_macro_definition lists the step categories" listed "$("$ctl" help set_macro_definition)"

# list --json: the records, as list_supported_devices gives them.
check "list --json" "$("$ctl" call list_supported_devices)" "$("$ctl" list --json)"

# One entry under /sys/class/hidraw that cannot be read (another device unplugged mid-scan)
# costs that entry only: both mice are listed, and the debug log says what was skipped.
ln -s ../../devices/gone/hidraw7 /sys/class/hidraw/hidraw7
check "list with a vanished entry beside the mice" "/dev/hidraw0 /dev/hidraw1" \
  "$("$ctl" list 2>&1 | cut -f1 | paste -sd ' ')"
check "info with a vanished entry" "/dev/hidraw0" \
  "$("$ctl" --device /dev/hidraw0 info --json | jq -r .device.device.path)"
out=$(printf '%s\n' '{"command":"list_supported_devices"}' '{"command":"get_debug_logs"}' |
  "$ctl" batch | jq -c '.ok | if .[0].path then map(.path) else map({level, message}) end')
check "the page's scan with a vanished entry, and its warn line" \
  '["/dev/hidraw0","/dev/hidraw1"]
[{"level":"warn","message":"discovery skipped /sys/class/hidraw/hidraw7: No such file or directory (os error 2)"}]' \
  "$out"
rm /sys/class/hidraw/hidraw7

# No mouse reached: the error, then where to look.
doctor='Run tavrikctl doctor to see what is missing and how to fix it.'
out=$(setpriv --reuid=65534 --regid=65534 --clear-groups -- "$ctl" --device /dev/hidraw0 info 2>&1)
check "info without permission: status" 1 "$?"
check "info without permission points to doctor" \
  "Could not talk to the selected Razer device on any matching hidraw node. Tried: /dev/hidraw0: Could not open. Check hidraw permissions or udev rules: Permission denied (os error 13)
$doctor" "$out"
inject '{"device":0,"unplug":true}'
inject '{"device":1,"unplug":true}'
out=$("$ctl" info 2>&1)
check "info without a mouse: status" 1 "$?"
check "info without a mouse points to doctor" "No supported Razer hidraw devices found.
$doctor" "$out"
check "call without a mouse points to doctor too" "$doctor" \
  "$("$ctl" call get_info_state 2>&1 | tail -n 1)"
check "a --device that matches nothing does not" 1 "$("$ctl" --device nope info 2>&1 | wc -l)"
inject '{"device":0,"plug":true}'
inject '{"device":1,"plug":true}'
summary
