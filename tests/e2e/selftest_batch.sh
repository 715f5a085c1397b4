#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tavrikctl selftest through the kernel path against each model: the read pass, the write
# pass with everything put back as it was (every profile's export, the macros, the sensor,
# and the simulated mouse's whole state but for its flash counters, which a macro written
# and deleted moves), the write pass stopped by SIGTERM while a setting is changed, and
# the diagnostics report without the serial. Runs inside
#   tools/with-simulated-mice --model 0099 --model 00aa --model 00ab
# (hidraw0: the 0099, hidraw1: the 00aa, hidraw2 and hidraw3: the 00ab's interfaces 0 and 3).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
tavrikctl=$1
control=$TAVRIK_SIM_DIR/control
export XDG_STATE_HOME
XDG_STATE_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_STATE_HOME"' EXIT

# Everything the mouse at a node holds that tavrik can read, as one JSON document.
full_export() {  # node
  {
    echo "{\"command\":\"connect_device\",\"args\":{\"path\":\"$1\"}}"
    for profile in direct white red green blue cyan; do
      echo "{\"command\":\"export_profile_config\",\"args\":{\"profile\":\"$profile\"}}"
    done
    echo '{"command":"get_sensor_state"}'
    echo '{"command":"list_macros"}'
    for id in 1 2 3 4 5; do echo "{\"command\":\"get_macro_definition\",\"args\":{\"macroId\":$id}}"; done
  } | "$tavrikctl" batch | jq -cs '.[1:]'
}
# The simulated mouse's state, without its flash counters and how often its nodes were opened.
sim_mouse() {  # index
  jq -c ".[$1] | del(.flash, .opens, .opensBy)" "$TAVRIK_SIM_DIR/state"
}

nodes=(/dev/hidraw0 /dev/hidraw1 /dev/hidraw3)
for index in 0 1 2; do
  node=${nodes[index]}
  model=$(jq -r ".[$index].productId" "$TAVRIK_SIM_DIR/state")
  before=$(full_export "$node")
  sim_before=$(sim_mouse "$index")

  "$tavrikctl" --device "$node" selftest >/dev/null
  check "model $model: the read pass passes" 0 "$?"
  out=$("$tavrikctl" --device "$node" selftest --write --yes --json)
  check "model $model: the write pass passes" 0 "$?"
  check "model $model: every check ok, nothing left changed" "true ok []" \
    "$(jq -r '"\(.passed) \([.checks[].verdict] | unique | join(",")) \(.leftChanged)"' <<<"$out")"
  backup=$(jq -r .backupPath <<<"$out")
  check "model $model: the backup is a file of the user's alone" "600" "$(stat -c %a "$backup")"
  check "model $model: the backup holds the profile and the macros" "direct true" \
    "$(jq -r '"\(.profile) \((.macros | length) == (.macroIds | length))"' "$backup")"
  check "model $model: every export and macro reads back as before" "$before" "$(full_export "$node")"
  check "model $model: the mouse's state is as before" "$sim_before" "$(sim_mouse "$index")"
done

# Without a terminal, --write wants --yes, and writes nothing.
before=$(sim_mouse 2)
"$tavrikctl" --device /dev/hidraw3 selftest --write </dev/null >/dev/null 2>"$XDG_STATE_HOME/err"
check "--write without a terminal or --yes: usage error" 2 "$?"
check "  and nothing was written" "$before" "$(sim_mouse 2)"

# SIGTERM while the scroll mode is changed (its write answers busy for a while): the
# self-test puts it back before it exits, and says it was stopped.
before=$(full_export /dev/hidraw3)
sim_before=$(sim_mouse 2)
echo '{"device":2,"command":532,"status":1,"count":12}' >"$control"
"$tavrikctl" --device /dev/hidraw3 selftest --write --yes --json >"$XDG_STATE_HOME/stopped.json" &
pid=$!
for _ in $(seq 1500); do
  [[ $(jq '.[2].profiles[0].scrollMode' "$TAVRIK_SIM_DIR/state") == 1 ]] && break
  sleep 0.02
done
check "SIGTERM: the scroll mode was being changed" 1 "$(jq '.[2].profiles[0].scrollMode' "$TAVRIK_SIM_DIR/state")"
kill -TERM "$pid"
wait "$pid"
check "SIGTERM: exit status" 1 "$?"
stopped=$(<"$XDG_STATE_HOME/stopped.json")
check "SIGTERM: reported as stopped, nothing left changed" "true []" \
  "$(jq -c '"\(.stopped) \(.leftChanged)"' -r <<<"$stopped")"
check "SIGTERM: the last check is the stop" stopped "$(jq -r '.checks[-1].verdict' <<<"$stopped")"
check "SIGTERM: everything reads back as before" "$before" "$(full_export /dev/hidraw3)"
check "SIGTERM: the mouse's state is as before" "$sim_before" "$(sim_mouse 2)"
echo '{"device":2,"clearFaults":true}' >"$control"

# Putting back from the backup restores what another program changed afterwards.
backup=$(jq -r .backupPath <<<"$stopped")
echo '{"command":"connect_device","args":{"path":"/dev/hidraw3"}}
{"command":"set_polling_rate","args":{"profile":"direct","pollingRateMs":8}}
{"command":"set_sensor_lift_mode","args":{"liftMode":"asym_13"}}' | "$tavrikctl" batch >/dev/null
"$tavrikctl" --device /dev/hidraw3 selftest --restore "$backup" >/dev/null
check "--restore: exit status" 0 "$?"
check "--restore: everything reads back as in the backup" "$before" "$(full_export /dev/hidraw3)"

# The diagnostics report: no serial anywhere unless asked.
"$tavrikctl" --device /dev/hidraw3 diagnose --out "$XDG_STATE_HOME/report.txt" 2>/dev/null
check "diagnose: exit status" 0 "$?"
serial=$(jq -r '.[2].serial' "$TAVRIK_SIM_DIR/state")
serial_hex=$(printf '%s' "$serial" | od -An -tx1 | tr -d ' \n')
report=$(<"$XDG_STATE_HOME/report.txt")
check "diagnose: the serial is not in the report" "0 0 0" \
  "$(grep -c -- "$serial" <<<"$report") $(grep -ci -- "$serial_hex" <<<"$report") $(grep -c -- "${serial:0:8}" <<<"$report")"
for part in "== System" "Kernel: Linux" "== Supported mice" "HID report descriptor (50 bytes)" \
  "HID_UNIQ=${serial//?/X}"$'\n' "== udev rule" "== Setup checks" "== Self-test, read pass" \
  "== Debug log" "== Protocol trace"; do
  if [[ $report == *"$part"* ]]; then check "diagnose: holds $part" yes yes; else check "diagnose: holds $part" yes no; fi
done
kept=$("$tavrikctl" --device /dev/hidraw3 diagnose --keep-serial)
check "diagnose --keep-serial: the serial is there" yes "$([[ $kept == *"HID_UNIQ=$serial"* ]] && echo yes || echo no)"


# Unplugged while the scroll mode is changed: nothing can be put back, and the text report
# lists what is left changed with the commands that put it back. Those lines are run as
# printed once the mouse is back, so a line that is not whole fails here.
sim_before=$(sim_mouse 2)
echo '{"device":2,"command":532,"status":1,"count":12}' >"$control"
"$tavrikctl" --device /dev/hidraw3 selftest --write --yes >"$XDG_STATE_HOME/unplugged.txt" 2>&1 &
pid=$!
for _ in $(seq 1500); do
  [[ $(jq '.[2].profiles[0].scrollMode' "$TAVRIK_SIM_DIR/state") == 1 ]] && break
  sleep 0.02
done
echo '{"device":2,"unplug":true}' >"$control"
wait "$pid"
check "unplugged mid-pass: exit status" 1 "$?"
echo '{"device":2,"clearFaults":true}' >"$control"
echo '{"device":2,"plug":true}' >"$control"
report=$(<"$XDG_STATE_HOME/unplugged.txt")
check "unplugged mid-pass: the scroll mode is listed as left changed" yes \
  "$(grep -q '^LEFT CHANGED: Scroll mode' <<<"$report" && echo yes || echo no)"
fixes=$(awk '/^Put it back with:$/ {fix = 1; next} /^$/ {fix = 0} fix' <<<"$report")
check "unplugged mid-pass: three things left changed, each with its fix" "3 3" \
  "$(grep -c '^LEFT CHANGED: ' <<<"$report") $(LC_ALL=C grep -ac '^  tavrikctl --device /dev/hidraw3 ' <<<"$fixes")"
check "unplugged mid-pass: every fix line is a tavrikctl command" "" \
  "$(LC_ALL=C grep -aEv "^  (or put back everything from the backup: )?tavrikctl --device /dev/hidraw3 (call [a-z_]+ '\{[^']*\}'|selftest --restore '?/[^ ]+)\$" <<<"$fixes")"
scroll_fix=$(awk '/^LEFT CHANGED: Scroll mode/ {s = 1} s && /^Put it back with:$/ {getline; print; exit}' <<<"$report")
check "unplugged mid-pass: the scroll mode's fix is printed" yes \
  "$([[ $scroll_fix == "  tavrikctl --device /dev/hidraw3 call set_scroll_mode "* ]] && echo yes || echo no)"
eval "\"\$tavrikctl\" ${scroll_fix#  tavrikctl }" >/dev/null
check "unplugged mid-pass: the printed fix runs" 0 "$?"
check "unplugged mid-pass: after it, the scroll mode is as before" \
  "$(jq -c '.profiles[0].scrollMode' <<<"$sim_before")" "$(jq -c '.[2].profiles[0].scrollMode' "$TAVRIK_SIM_DIR/state")"
restore=$(grep -o "^  or put back everything from the backup: .*" <<<"$report" | head -n 1)
eval "\"\$tavrikctl\" ${restore#  or put back everything from the backup: tavrikctl }" >/dev/null
check "unplugged mid-pass: the printed restore runs" 0 "$?"
check "unplugged mid-pass: after it, the mouse's state is as before" "$sim_before" "$(sim_mouse 2)"

summary
