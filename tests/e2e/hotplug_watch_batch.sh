#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tavrikctl watch while mice are plugged in and unplugged, and a connected tavrikctl batch
# across an unplug and replug; then the demo's watch, which watches nothing. Runs inside
#   tools/with-simulated-mice --model 00ab --unplugged --model 0099
# (mouse 0: a 00ab on hidraw0 and hidraw1; mouse 1: a 0099 on hidraw2, unplugged at start).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
tavrikctl=$1
control=$TAVRIK_SIM_DIR/control

out=$(mktemp)
"$tavrikctl" watch >"$out" &
watcher=$!
# The watcher first reports the mice present at its start; give it a moment to begin.
sleep 0.3

# Each line within a second of the change (the watcher settles for 100 ms).
wait_lines() {  # count
  local i
  for ((i = 0; i < 50; i++)); do
    (($(wc -l <"$out") >= $1)) && return 0
    sleep 0.02
  done
  return 1
}
line() { sed -n "$1p" "$out" | jq -c "{event, node, model, serial, nodes}"; }

check "the 00ab present at the start comes first" \
  '{"event":"present","node":"/dev/hidraw1","model":"Razer Basilisk V3 Pro (wireless)","serial":"PM2237H10405678","nodes":["/dev/hidraw1","/dev/hidraw0"]}' \
  "$(line 1)"

start_batch "$tavrikctl"
answer=$(ask '{"command":"connect_device","args":{"path":"/dev/hidraw0"}}')
check "connected to the 00ab" true "$(jq 'has("ok")' <<<"$answer")"

echo '{"device":1,"plug":true}' >"$control"
wait_lines 2
check "plugging the 0099 in prints one added line" \
  '{"event":"added","node":"/dev/hidraw2","model":"Razer Basilisk V3","serial":"PM2130H05301234","nodes":["/dev/hidraw2"]}' \
  "$(line 2)"

echo '{"device":0,"unplug":true}' >"$control"
wait_lines 3
check "unplugging the 00ab prints one removed line for both its nodes" \
  '{"event":"removed","node":"/dev/hidraw1","model":"Razer Basilisk V3 Pro (wireless)","serial":"PM2237H10405678","nodes":["/dev/hidraw1","/dev/hidraw0"]}' \
  "$(line 3)"
check "its nodes are gone from /dev and sysfs" "hidraw2 hidraw2" \
  "$(shopt -s nullglob; cd /dev && echo hidraw*) $(cd /sys/class/hidraw && echo *)"
answer=$(ask '{"command":"refresh_device_state","args":{"profile":"direct"}}')
check "the open connection fails with the system error" true \
  "$(jq '.error | test("No such device \\(os error 19\\)")' <<<"$answer")"
check "a scan lists only the 0099" '["/dev/hidraw2"]' \
  "$(jq -c '[.ok[].path]' <<<"$(ask '{"command":"list_supported_devices"}')")"

echo '{"device":0,"plug":true}' >"$control"
wait_lines 4
check "replugging prints the added line" '{"event":"added","node":"/dev/hidraw1","model":"Razer Basilisk V3 Pro (wireless)","serial":"PM2237H10405678","nodes":["/dev/hidraw1","/dev/hidraw0"]}' "$(line 4)"
answer=$(ask '{"command":"refresh_device_state","args":{"profile":"direct"}}')
check "the old descriptor stays dead after the replug" true \
  "$(jq '.error | test("os error 19")' <<<"$answer")"
answer=$(ask '{"command":"connect_device","args":{"path":"/dev/hidraw1"}}')
check "connecting again works" '"PM2237H10405678"' "$(jq -c '.ok.serial' <<<"$answer")"
stop_batch

kill -INT "$watcher"
wait "$watcher"
check "watch ends cleanly on SIGINT" 0 "$?"
check "no other line" 4 "$(wc -l <"$out")"

# The demo's watch opens nothing under /dev and reports no real mouse while one is
# unplugged and replugged.
opens() { jq '[.[].opens] | add' "$TAVRIK_SIM_DIR/state"; }
"$tavrikctl" --demo watch >"$out" &
watcher=$!
sleep 0.3
before=$(opens)
echo '{"device":1,"unplug":true}' >"$control"
echo '{"device":1,"plug":true}' >"$control"
sleep 0.5  # a watcher looks at a new node 100 ms after it appears
check "the demo's watch opens no mouse" "$before" "$(opens)"
kill -INT "$watcher"
wait "$watcher"
check "the demo's watch ends cleanly on SIGINT" 0 "$?"
check "the demo's watch reports nothing" "" "$(cat "$out")"
rm -f "$out"
summary
