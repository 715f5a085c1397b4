#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside `tools/with-simulated-mice --model 00ab --` : discovery, connection, snapshot,
# info, battery, raw console and injected faults through the real hidraw path.
set -u
ctl=$1
source "$(dirname "$0")/lib.sh"
start_batch "$ctl"

devices=$(ask '{"command":"list_supported_devices"}')
check "two nodes of one mouse" 2 "$(jq '.ok | length' <<<"$devices")"
# Both interfaces belong to one USB device, their shared probe group; interface 3 first.
check "nodes in preference order" "3 0" "$(jq -r '[.ok[].interfaceNumber] | join(" ")' <<<"$devices")"
check "one probe group" 1 "$(jq '[.ok[].probeGroup] | unique | length' <<<"$devices")"
check "model name" "Razer Basilisk V3 Pro (wireless)" "$(jq -r '.ok[0].supportedName' <<<"$devices")"
path=$(jq -r '.ok[0].path' <<<"$devices")

connected=$(ask "{\"command\":\"connect_device\",\"args\":{\"path\":\"$path\"}}")
check "connect answers the direct state" "direct $path" \
  "$(jq -r '"\(.ok.basic.profile) \(.ok.device.path)"' <<<"$connected")"
check "profiles" '["direct","white","red","green"]' "$(jq -c '.ok.profiles' <<<"$connected")"

red=$(ask '{"command":"refresh_device_state","args":{"profile":"red"}}')
check "refresh another profile" red "$(jq -r '.ok.basic.profile' <<<"$red")"

info=$(ask '{"command":"get_info_state"}')
check "info" '{"macroCount":1,"batteryPercent":78,"batteryCharging":false}' \
  "$(jq -c '.ok | {macroCount, batteryPercent, batteryCharging}' <<<"$info")"
battery=$(ask '{"command":"get_battery_state"}')
check "battery" '{"ok":{"percent":78,"charging":false}}' "$battery"

# The raw console writes DPI 1600x1600 for "direct", then reads it back.
written=$(ask '{"command":"send_raw_command","args":{"command":1029,"args":[0,6,64,6,64,0,0]}}')
check "raw write answers 80 bytes" 80 "$(jq '.ok | length' <<<"$written")"
read_back=$(ask '{"command":"send_raw_command","args":{"command":1157,"args":[0,0,0,0,0,0,0]}}')
check "raw read returns what was written" "[6,64,6,64]" "$(jq -c '.ok[1:5]' <<<"$read_back")"
check "simulated mouse holds it" "[1600,1600]" "$(sim_state | jq -c '.[0].profiles[0].dpi')"

# Faults injected through the control file reach the command as their exact errors.
inject '{"device":0,"command":130,"status":3}'
check "failure status" '{"error":"Device reported command failure"}' \
  "$(ask '{"command":"refresh_device_state","args":{"profile":"direct"}}')"
inject '{"device":0,"command":129,"errno":32,"on":"send"}'
check "send errno" '{"error":"Failed to send feature report: Broken pipe (os error 32)"}' \
  "$(ask '{"command":"refresh_device_state","args":{"profile":"direct"}}')"
inject '{"device":0,"command":130,"replyCommand":131}'
check "reply to another command" \
  '{"error":"Device replied to a different command; close other software using it"}' \
  "$(ask '{"command":"refresh_device_state","args":{"profile":"direct"}}')"
inject '{"device":0,"command":130,"status":1,"count":14}'
busy=$(ask '{"command":"refresh_device_state","args":{"profile":"direct"}}')
check "busy 14 times then success" "direct" "$(jq -r '.ok.basic.profile' <<<"$busy")"

logs=$(ask '{"command":"get_debug_logs"}')
check "failure logged" 1 "$(jq '[.ok[] | select(.level == "error" and .message == "cmd=0x0082 failure status")] | length' <<<"$logs")"
check "send failure logged" 1 "$(jq '[.ok[] | select(.message == "send cmd=0x0081 failed: Failed to send feature report: Broken pipe (os error 32)")] | length' <<<"$logs")"
check "different reply logged" 1 "$(jq '[.ok[] | select(.level == "warn" and .message == "cmd=0x0082 got different reply command=0x0083")] | length' <<<"$logs")"
check "fifteenth poll logged" 1 "$(jq '[.ok[] | select(.level == "rx" and (.message | startswith("cmd=0x0082 attempt=15 ")))] | length' <<<"$logs")"

stop_batch

# tavrikctl's own subcommands on the same simulated mice.
listed=$("$ctl" list | cut -f1,3,4 | tr '\t' ' ')
check "tavrikctl list" "$path 1532:00ab interface 3
$(jq -r '.ok[1].path' <<<"$devices") 1532:00ab interface 0" "$listed"
check "tavrikctl call connects first" '{"percent":78,"charging":false}' "$("$ctl" call get_battery_state)"
check "tavrikctl call --device" 'red' \
  "$("$ctl" --device "$path" call refresh_device_state '{"profile":"red"}' | jq -r '.basic.profile')"
summary
