#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside `tools/with-simulated-mice --model 00ab --` : macros, button assignments on
# both layers, and a profile cloned through an exported bundle.
set -u
ctl=$1
source "$(dirname "$0")/lib.sh"
start_batch "$ctl"

devices=$(ask '{"command":"list_supported_devices"}')
path=$(jq -r '.ok[0].path' <<<"$devices")
connected=$(ask "{\"command\":\"connect_device\",\"args\":{\"path\":\"$path\"}}")
check "connected" "$path" "$(jq -r '.ok.device.path' <<<"$connected")"

# A macro: a click of the left button and a typed key, with an info block.
operations='[{"category":"mouse_button","payload":{"button":"LEFT"}},{"category":"delay","payload":{"value":300}},{"category":"mouse_button","payload":{"button":"NONE"}},{"category":"keyboard","payload":{"is_up":false,"key":4}},{"category":"keyboard","payload":{"is_up":true,"key":4}},{"category":"mouse_wheel","payload":{"value":-1}}]'
saved=$(ask "{\"command\":\"set_macro_definition\",\"args\":{\"macroId\":42,\"definition\":{\"macroId\":42,\"macroInfoHex\":\"0102ab\",\"operations\":$operations}}}")
check "macro list after the write" "[1,42]" "$(jq -c '.ok' <<<"$saved")"
macro=$(ask '{"command":"get_macro_definition","args":{"macroId":42}}')
check "macro read back" "$(jq -c . <<<"$operations")" "$(jq -c '.ok.operations' <<<"$macro")"
check "macro info read back" "0102ab" "$(jq -r '.ok.macroInfoHex' <<<"$macro")"
check "macro stored as bytes" "080112012c080001040204" "$(sim_state | jq -r '.[0].macros["42"].function' | cut -c1-22)"

# The left button of "red": a key on the normal layer, the macro on the Hypershift layer.
normal=$(ask '{"command":"set_button_mapping","args":{"mapping":{"profile":"red","button":"left","hypershift":false,"category":"keyboard","payload":{"key":4,"modifier":["left_shift"]}}}}')
check "normal layer read back" '{"key":4,"modifier":["left_shift"]}' "$(jq -c '.ok.payload' <<<"$normal")"
shifted=$(ask '{"command":"set_button_mapping","args":{"mapping":{"profile":"red","button":"left","hypershift":true,"category":"macro","payload":{"macro_id":42,"mode":"macro_fixed","times":3}}}}')
check "hypershift layer read back" '{"macro_id":42,"mode":"macro_fixed","times":3}' "$(jq -c '.ok.payload' <<<"$shifted")"
read_normal=$(ask '{"command":"get_button_mapping","args":{"profile":"red","button":"left","hypershift":false}}')
check "normal layer kept" "keyboard" "$(jq -r '.ok.category' <<<"$read_normal")"
check "stored records (class, length, values)" "02020204000000 0303002a030000" \
  "$(sim_state | jq -r '.[0].profiles[2].buttons | "\(.["01:0"]) \(.["01:1"])"')"

# Red's other settings, so that the clone has something to carry.
ask '{"command":"set_dpi_stages","args":{"profile":"red","dpiStages":[[700,700],[1500,1400]],"activeStage":2}}' >/dev/null
ask '{"command":"set_led_effect","args":{"profile":"red","region":"logo","effect":"static","mode":0,"speed":0,"colors":[[255,0,128]]}}' >/dev/null
ask '{"command":"send_raw_command","args":{"command":1288,"args":[2,0,0,0,3,170,187,204]}}' >/dev/null

exported=$(ask '{"command":"export_profile_config","args":{"profile":"red"}}')
check "export lists 26 assignments" 26 "$(jq '.ok.buttonMappings | length' <<<"$exported")"
check "export carries the information block" "aabbcc" "$(jq -r '.ok.profileInfoHex' <<<"$exported")"
bundle=$(jq -c '.ok' <<<"$exported")
imported=$(ask "{\"command\":\"import_profile_config\",\"args\":{\"profile\":\"blue\",\"bundle\":$bundle}}")
check "import answers blue's state" "blue [[700,700],[1500,1400]]" \
  "$(jq -r '"\(.ok.basic.profile) \(.ok.basic.dpiStages | tojson)"' <<<"$imported")"

reexported=$(ask '{"command":"export_profile_config","args":{"profile":"blue"}}')
normalise='.ok | .basic.profile = "P" | .led.profile = "P" | .buttonMappings[].profile = "P"'
check "blue exports what red exported" "$(jq -c "$normalise" <<<"$exported")" \
  "$(jq -c "$normalise" <<<"$reexported")"
check "the mouse holds blue equal to red" \
  "$(sim_state | jq -c '.[0].profiles[2] | del(.number)')" \
  "$(sim_state | jq -c '.[0].profiles[4] | del(.number)')"

stop_batch
summary
