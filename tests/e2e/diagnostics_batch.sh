#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The diagnostics report of a traced tavrikctl batch session holds no serial number: not
# that of a mouse connected earlier and unplugged since (its serial read is still in the
# debug log), not after it is plugged in again (its serial holds a backslash, which the
# report's escaping doubles), and not the connected mouse's; and it holds the session's
# trace. Runs inside
#   tools/with-simulated-mice --serial 'PM\2237H1040' --model 00ab \
#     --serial PM2130H05301234 --model 0099
# (mouse 0: a 00ab on hidraw0 and hidraw1; mouse 1: a 0099 on hidraw2).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
tavrikctl=$1

serials=("$(jq -r '.[0].serial' <<<"$(sim_state)")" "$(jq -r '.[1].serial' <<<"$(sim_state)")")
check "mouse 0's serial holds a backslash" yes "$([[ ${serials[0]} == *\\* ]] && echo yes)"
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trace=$work/trace.jsonl
start_batch "$tavrikctl" --trace "$trace"

# The report as the page asks for it; then checks that no form of any serial is in it.
report() {
  local answer
  answer=$(ask '{"command":"get_diagnostics","args":{"keepSerial":false,"extraLines":[]}}')
  jq -r '.ok.text // .error' <<<"$answer"
}
no_serial() {  # name, report
  local s form found=()
  for s in "${serials[@]}"; do
    for form in "$s" "${s//\\/\\\\}" "$(hex "$s")" "$(hex "$s" | tr a-f A-F)"; do
      [[ $2 == *"$form"* ]] && found+=("$form")
    done
  done
  check "$1: no serial in any form" "" "${found[*]}"
}

hidden=$(printf "%${#serials[0]}s" '' | tr ' ' X)
hidden_hex=$(hex "$hidden")

answer=$(ask '{"command":"connect_device","args":{"path":"/dev/hidraw0"}}')
check "connected to mouse 0, which reports its serial" "${serials[0]}" "$(jq -r .ok.serial <<<"$answer")"

# Mouse 0 unplugged, and the connection moved to mouse 1: only the debug log remembers it.
inject '{"device":0,"unplug":true}'
answer=$(ask '{"command":"connect_device","args":{"path":"/dev/hidraw2"}}')
check "connected to mouse 1" "${serials[1]}" "$(jq -r .ok.serial <<<"$answer")"
text=$(report)
check "unplugged: the report lists only mouse 1" "0 1" \
  "$(grep -c '^/dev/hidraw0:' <<<"$text") $(grep -c '^/dev/hidraw2:' <<<"$text")"
check "unplugged: the debug log still holds mouse 0's serial read, replaced" yes \
  "$(grep -Eq "rx cmd=0x0082 attempt=1 report=[0-9a-f]{16}${hidden_hex}00" <<<"$text" && echo yes)"
check "unplugged: the session's trace is in the report" "1 0" \
  "$(grep -c "^From $trace:" <<<"$text") $(grep -c 'No protocol trace' <<<"$text")"
no_serial "unplugged" "$text"

inject '{"device":0,"plug":true}'
text=$(report)
check "replugged: both mice listed" "1 1" \
  "$(grep -c '^/dev/hidraw0:' <<<"$text") $(grep -c '^/dev/hidraw2:' <<<"$text")"
check "replugged: sysfs's serial replaced on both of mouse 0's nodes" 2 \
  "$(grep -c "^    HID_UNIQ=$hidden\$" <<<"$text")"
no_serial "replugged" "$text"

stop_batch
check "the trace file holds no serial either" 0 "$(grep -cF -e "${serials[0]}" -e "${serials[1]}" "$trace")"
summary
