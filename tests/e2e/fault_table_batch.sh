#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside `tools/with-simulated-mice --model 0099 --` : a connected `tavrikctl batch`
# through the real kernel path while the mouse answers busy, fails, times out, refuses a
# command, answers another one, or its node's ioctls fail; then the mouse unplugged in the
# middle of a command and plugged back. Every failure is answered with its exact text and
# its debug-log line, and the next command without a fault goes through.
set -u
ctl=$1
source "$(dirname "$0")/lib.sh"
start_batch "$ctl"

path=$(jq -r '.ok[0].path' <<<"$(ask '{"command":"list_supported_devices"}')")
connected=$(ask "{\"command\":\"connect_device\",\"args\":{\"path\":\"$path\"}}")
check "connected" true "$(jq 'has("ok")' <<<"$connected")"

# Command, its arguments, and the code of its first exchange (the one the fault hits).
commands=(
  'refresh_device_state|{"profile":"red"}|130'
  'set_dpi_xy|{"profile":"direct","x":1600,"y":1200}|1029'
  'set_led_effect|{"profile":"direct","region":"logo","effect":"static","mode":0,"speed":0,"colors":[[255,0,0]]}|3842'
  'set_button_mapping|{"mapping":{"profile":"white","button":"left","hypershift":false,"category":"mouse","payload":{"fn":"right"}}}|524'
)
# Fault (without "command"), the error, and the debug-log line with CMD for the code.
faults=(
  '"status":1,"count":15|Timed out waiting for device response|error cmd=0xCMD timed out waiting for response'
  '"status":3|Device reported command failure|error cmd=0xCMD failure status'
  '"status":4|Device reported command timeout|error cmd=0xCMD timeout status'
  '"status":5|Device does not support this command|warn cmd=0xCMD unsupported'
  '"replyCommand":129|Device replied to a different command; close other software using it|warn cmd=0xCMD got different reply command=0x0081'
  '"errno":5,"on":"send"|Failed to send feature report: Input/output error (os error 5)|error send cmd=0xCMD failed: Failed to send feature report: Input/output error (os error 5)'
  '"errno":5,"on":"read"|Failed to read feature report: Input/output error (os error 5)|error recv cmd=0xCMD failed: Failed to read feature report: Input/output error (os error 5)'
)

for c in "${commands[@]}"; do
  IFS='|' read -r name args code <<<"$c"
  request="{\"command\":\"$name\",\"args\":$args}"
  hex=$(printf '%04x' "$code")
  for f in "${faults[@]}"; do
    IFS='|' read -r fault error line <<<"$f"
    line=${line//CMD/$hex}
    ask '{"command":"clear_debug_logs"}' >/dev/null
    inject "{\"device\":0,\"command\":$code,$fault}"
    answer=$(ask "$request")
    check "$name, $fault: the error" "$(jq -cn --arg e "$error" '{error: $e}')" "$answer"
    logs=$(ask '{"command":"get_debug_logs"}')
    check "$name, $fault: the log line" true \
      "$(jq --arg l "$line" '[.ok[] | "\(.level) \(.message)"] | index($l) != null' <<<"$logs")"
    inject '{"device":0,"clearFaults":true}'
    check "$name, $fault: the next call goes through" true "$(jq 'has("ok")' <<<"$(ask "$request")")"
  done
done

# The reply of the same read asked for another layer (as another program's would be) is
# refused, not taken for the answer.
ask '{"command":"clear_debug_logs"}' >/dev/null
inject '{"device":0,"command":652,"foreignArgAt":2}'
answer=$(ask '{"command":"get_button_mapping","args":{"profile":"red","button":"left","hypershift":false}}')
check "a reply for another layer: the error" \
  '{"error":"Device replied to a different command; close other software using it"}' "$answer"
logs=$(ask '{"command":"get_debug_logs"}')
check "a reply for another layer: the log line" true \
  "$(jq '[.ok[] | "\(.level) \(.message)"] | index("warn cmd=0x028c got a reply for other arguments: asked 020100, reply repeats 020101") != null' <<<"$logs")"
check "a reply for another layer: the next read goes through" true \
  "$(jq 'has("ok")' <<<"$(ask '{"command":"get_button_mapping","args":{"profile":"red","button":"left","hypershift":false}}')")"

# A descriptor held open across the unplug, as another program would hold one.
exec {held}<>"$path"

# Unplugged while the mouse is still answering busy: the exchange's next read fails.
inject '{"device":0,"command":1029,"status":1,"count":12}'
echo '{"command":"set_dpi_xy","args":{"profile":"direct","x":800,"y":800}}' >&"${BATCH[1]}"
sleep 0.3
inject '{"device":0,"unplug":true}'
read -r -t 60 answer <&"${BATCH[0]}" || answer='no answer'
check "unplugged during a command: the read fails with the system error" \
  '{"error":"Failed to read feature report: No such device (os error 19)"}' "$answer"
logs=$(ask '{"command":"get_debug_logs"}')
check "and the log holds the failed read" true \
  "$(jq '[.ok[].message] | index("recv cmd=0x0405 failed: Failed to read feature report: No such device (os error 19)") != null' <<<"$logs")"

write_error=$( { printf 'x' >&"$held"; } 2>&1)
check "a write on the held descriptor fails with ENODEV" true "$([[ $write_error == *"No such device"* ]] && echo true)"
read_error=$(dd bs=64 count=1 <&"$held" 2>&1 >/dev/null)
check "a read on it fails with ENODEV" true "$([[ $read_error == *"No such device"* ]] && echo true)"
check "a scan lists no mouse" '{"ok":[]}' "$(ask '{"command":"list_supported_devices"}')"
check "commands fail with the system error" \
  '{"error":"Failed to send feature report: No such device (os error 19)"}' \
  "$(ask '{"command":"get_info_state"}')"

inject '{"device":0,"plug":true}'
write_error=$( { printf 'x' >&"$held"; } 2>&1)
check "the held descriptor stays dead after the replug" true "$([[ $write_error == *"No such device"* ]] && echo true)"
exec {held}>&-
connected=$(ask "{\"command\":\"connect_device\",\"args\":{\"path\":\"$path\"}}")
check "connecting again works" true "$(jq 'has("ok")' <<<"$connected")"
check "and the command goes through" '[1000,1000]' \
  "$(jq -c '.ok.basic.dpiXy' <<<"$(ask '{"command":"set_dpi_xy","args":{"profile":"direct","x":1000,"y":1000}}')")"

stop_batch
summary
