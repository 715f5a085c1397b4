#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside `tools/with-simulated-mice --model 00ab --` : faults a mouse or an input can
# trigger, answered without harm: interface 3 listed first with a group shared by both
# interfaces, a connect falling back to the sibling interface, macro info and sensor
# blocks checked before anything is written, an import skipping what its export could not
# read, records given as arrays holding exactly their values, and deeply nested input.
set -u
ctl=$1
source "$(dirname "$0")/lib.sh"
start_batch "$ctl"

devices=$(ask '{"command":"list_supported_devices"}')
check "interface 3 listed first, then 0" "3 0" "$(jq -r '[.ok[].interfaceNumber] | join(" ")' <<<"$devices")"
check "both interfaces in one probe group" 1 "$(jq '[.ok[].probeGroup] | unique | length' <<<"$devices")"
first=$(jq -r '.ok[0].path' <<<"$devices")
second=$(jq -r '.ok[1].path' <<<"$devices")

# The serial read, the first exchange of a connect, fails on interface 3 only: the connect
# goes on with the sibling interface 0 of the same mouse.
inject '{"device":0,"interface":3,"command":130,"status":3}'
connected=$(ask "{\"command\":\"connect_device\",\"args\":{\"path\":\"$first\"}}")
check "connect falls back to the sibling interface" "$second" "$(jq -r '.ok.device.path' <<<"$connected")"
inject '{"device":0,"interface":0,"command":130,"errno":5,"on":"read"}'
connected=$(ask "{\"command\":\"connect_device\",\"args\":{\"path\":\"$second\"}}")
check "and back again when interface 0 fails" "$first" "$(jq -r '.ok.device.path' <<<"$connected")"

# Bad macro info text: the macro stored under the id stays exactly as it was.
before=$(sim_state | jq -c '.[0].macros["1"]')
bad_hex=$(ask '{"command":"set_macro_definition","args":{"macroId":1,"definition":{"macroId":1,"macroInfoHex":"abc","operations":[]}}}')
check "bad macro info hex is refused" '{"error":"Hex input must contain an even number of characters"}' "$bad_hex"
check "the stored macro is unchanged" "$before" "$(sim_state | jq -c '.[0].macros["1"]')"

# A wrong block B: neither block is written.
before=$(sim_state | jq -c '.[0].sensor')
bad_block=$(ask '{"command":"set_sensor_params","args":{"paramA":[1,2,3,4,5,6,7,8],"paramB":[1,2,3,4]}}')
check "a wrong block B is refused" '{"error":"Sensor config B must contain exactly 5 bytes"}' "$bad_block"
check "no sensor block was written" "$before" "$(sim_state | jq -c '.[0].sensor')"

# An export made while one button could not be read (an undecodable record written through
# the raw console: "bottom", Hypershift layer, class 1, length 0) carries a fallback entry;
# importing it leaves that button on the target profile alone.
ask '{"command":"send_raw_command","args":{"command":524,"args":[0,14,1,1,0,0,0,0,0,0]}}' >/dev/null
exported=$(ask '{"command":"export_profile_config","args":{"profile":"direct"}}')
check "the export carries a fallback entry" "Mouse mapping payload too short" \
  "$(jq -r '.ok.buttonMappings[25].payload.read_error' <<<"$exported")"
ask '{"command":"set_button_mapping","args":{"mapping":{"profile":"red","button":"bottom","hypershift":true,"category":"keyboard","payload":{"key":4,"modifier":[]}}}}' >/dev/null
red_before=$(sim_state | jq -r '.[0].profiles[2].buttons["0e:1"]')
ask '{"command":"clear_debug_logs"}' >/dev/null
imported=$(ask "{\"command\":\"import_profile_config\",\"args\":{\"profile\":\"red\",\"bundle\":$(jq -c '.ok' <<<"$exported")}}")
check "the import succeeds" red "$(jq -r '.ok.basic.profile' <<<"$imported")"
check "the unreadable button keeps its assignment" "$red_before" "$(sim_state | jq -r '.[0].profiles[2].buttons["0e:1"]')"
logs=$(ask '{"command":"get_debug_logs"}')
check "one warn line names the button" \
  '["profile import skipped bottom hypershift=true on profile red: the bundle entry carries read_error"]' \
  "$(jq -c '[.ok[] | select(.level == "warn") | .message]' <<<"$logs")"

# A record given as an array holds exactly its values.
long=$(ask '{"command":"apply_led_to_all_regions","args":{"profile":"red","regionState":["logo","static",0,0,[],255,1,2,3]}}')
check "a nine-item region is refused" \
  "{\"error\":\"Invalid argument 'regionState' for command 'apply_led_to_all_regions': 'regionState' must list 6 values\"}" "$long"

# 50 000 nested brackets: an error, and the process goes on.
deep=$(printf '%*s' 50000 '' | tr ' ' '[')$(printf '%*s' 50000 '' | tr ' ' ']')
check "deeply nested input is refused" '{"error":"Input line nests deeper than 64 levels"}' \
  "$(ask "{\"command\":\"get_info_state\",\"args\":{\"a\":$deep}}")"
check "and the next line is answered" '{"ok":null}' "$(ask '{"command":"clear_debug_logs"}')"

stop_batch
summary
