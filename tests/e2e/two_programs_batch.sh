#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two tavrikctl processes on one mouse at the same time. The mouse keeps one pending reply
# for all its nodes, so unless the processes take turns each can read the other's answer.
# Three races, each counted: two batches reading different buttons of different profiles,
# a macro written again and again while doctor runs read the serial through every node,
# and a profile exported while another process reads. Every answer must be the right one
# or a clear refusal, and the macro must never be left damaged. Last, a command longer
# than a waiter waits: the other program, another user, is refused naming the holder. Runs
# inside
#   tools/with-simulated-mice --latency-ms 2 --model 00ab
# and prints the counts (TWO_PROGRAMS_COUNTS=1 prints them and exits 0 whatever they are,
# to measure a build that takes no turns).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
ctl=$1
reads=${TWO_PROGRAMS_READS:-200}
macro_writes=${TWO_PROGRAMS_MACRO_WRITES:-30}
exports=${TWO_PROGRAMS_EXPORTS:-10}
: "${TAVRIK_SIM_DIR:?run this inside tools/with-simulated-mice}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

path=$(echo '{"command":"list_supported_devices"}' | "$ctl" batch | jq -er '.ok[0].path')
connect="{\"command\":\"connect_device\",\"args\":{\"path\":\"$path\"}}"
refusal='The mouse is in use by another program'

# One batch process: connect, then the request `$2` `$3` times; its answers go to the file
# `$1`, the connect's to `$1.connect`.
run_batch() {
  {
    echo "$connect"
    for ((i = 0; i < $3; i++)); do echo "$2"; done
  } | "$ctl" batch >"$1.all"
  head -n 1 "$1.all" >"$1.connect"
  tail -n +2 "$1.all" >"$1"
}
connected() {  # the files of run_batch: whether each connected
  local file
  for file in "$@"; do jq -r 'if has("ok") then "connected" else .error end' "$file.connect"; done
}

# "wrong refused unclear" for a file of answers: answers that are not `$2` and no error,
# errors that are the clear refusal, any other error.
tally() {
  jq -rs --argjson want "$2" --arg refusal "$refusal" '
    [([.[] | select(has("ok") and .ok != $want)] | length),
     ([.[] | select(has("error") and (.error | startswith($refusal)))] | length),
     ([.[] | select(has("error") and (.error | startswith($refusal) | not))] | length)]
    | map(tostring) | join(" ")' "$1"
}

button_read() {  # profile button
  echo "{\"command\":\"get_button_mapping\",\"args\":{\"profile\":\"$1\",\"button\":\"$2\",\"hypershift\":false}}"
}
key_mapping() {  # profile button key
  echo "{\"command\":\"set_button_mapping\",\"args\":{\"mapping\":{\"profile\":\"$1\",\"button\":\"$2\",\"hypershift\":false,\"category\":\"keyboard\",\"payload\":{\"key\":$3,\"modifier\":[]}}}}"
}

# ---- Two readers --------------------------------------------------------------------------
# Red's left button and white's right button carry different keys, so that an answer given
# to the wrong reader shows.
printf '%s\n' "$connect" "$(key_mapping red left 4)" "$(key_mapping white right 5)" |
  "$ctl" batch >/dev/null
read_red=$(button_read red left)
read_white=$(button_read white right)
want_red=$(printf '%s\n' "$connect" "$read_red" | "$ctl" batch | tail -n 1 | jq -c .ok)
want_white=$(printf '%s\n' "$connect" "$read_white" | "$ctl" batch | tail -n 1 | jq -c .ok)
check "red's left button alone" 4 "$(jq .payload.key <<<"$want_red")"
check "white's right button alone" 5 "$(jq .payload.key <<<"$want_white")"

run_batch "$work/red" "$read_red" "$reads" &
red_pid=$!
run_batch "$work/white" "$read_white" "$reads" &
white_pid=$!
wait "$red_pid" "$white_pid"
read -r red_wrong red_refused red_unclear < <(tally "$work/red" "$want_red")
read -r white_wrong white_refused white_unclear < <(tally "$work/white" "$want_white")
echo "two readers, $reads reads each: wrong $((red_wrong + white_wrong)), refused" \
  "$((red_refused + white_refused)), other errors $((red_unclear + white_unclear))"
check "two readers: both connected" $'connected\nconnected' "$(connected "$work/red" "$work/white")"
check "two readers: every read answered" "$reads $reads" \
  "$(wc -l <"$work/red" | tr -d ' ') $(wc -l <"$work/white" | tr -d ' ')"
check "two readers: no wrong answer" 0 "$((red_wrong + white_wrong))"
check "two readers: no unclear error" 0 "$((red_unclear + white_unclear))"

# ---- A macro written beside doctor runs ---------------------------------------------------
# Long enough to take several chunks.
operations=$(jq -cn '[range(40) | {category: "keyboard", payload: {is_up: ((. % 2) == 1), key: (4 + (. / 2 | floor))}}]')
definition="{\"macroId\":7,\"operations\":$operations}"
write_macro="{\"command\":\"set_macro_definition\",\"args\":{\"macroId\":7,\"definition\":$definition}}"
read_macro='{"command":"get_macro_definition","args":{"macroId":7}}'
want_write=$(printf '%s\n' "$connect" "$write_macro" | "$ctl" batch | tail -n 1 | jq -c .ok)
stored=$(sim_state | jq -c '.[0].macros["7"]')
start_batch "$ctl"
connected=$(ask "$connect")
check "macro: the writer is connected" "$path" "$(jq -r .ok.device.path <<<"$connected")"
touch "$work/writing"
(
  n=0
  while [[ -e $work/writing ]]; do
    "$ctl" doctor --json >"$work/doctor.$n" 2>/dev/null
    n=$((n + 1))
  done
) &
doctor_pid=$!
# What the mouse stores is looked at after every write too: a write that fails may leave
# a macro that no read shows.
damaged=0
for ((i = 0; i < macro_writes; i++)); do
  ask "$write_macro" >>"$work/writes"
  read_back=$(ask "$read_macro")
  jq -c 'if has("ok") then {ok: .ok.operations} else . end' <<<"$read_back" >>"$work/read_backs"
  [[ $(sim_state | jq -c '.[0].macros["7"]') == "$stored" ]] || damaged=$((damaged + 1))
done
rm "$work/writing"
wait "$doctor_pid"
stop_batch
doctors=$(find "$work" -name 'doctor.*' | wc -l)
read -r write_wrong write_refused write_unclear < <(tally "$work/writes" "$want_write")
read -r read_wrong read_refused read_unclear < <(tally "$work/read_backs" "$operations")
final=$(printf '%s\n' "$connect" "$read_macro" | "$ctl" batch | tail -n 1)
doctor_refused=$(cat "$work"/doctor.* | jq -s --arg refusal "$refusal" \
  '[.[][] | select(.id == "answers" and (.detail | contains($refusal)))] | length')
doctor_failed=$(cat "$work"/doctor.* | jq -s --arg refusal "$refusal" \
  '[.[][] | select(.id == "answers" and .verdict != "ok" and (.detail | contains($refusal) | not))] | length')
echo "$macro_writes macro writes beside $doctors doctor runs: writes wrong $write_wrong," \
  "refused $write_refused, other errors $write_unclear; read-backs wrong $read_wrong, refused" \
  "$read_refused, other errors $read_unclear; macro damaged after $damaged writes; doctor" \
  "reads refused $doctor_refused, failed otherwise $doctor_failed"
check "macro: doctor ran beside the writes" 1 "$((doctors > 1))"
check "macro: no wrong answer" 0 "$((write_wrong + read_wrong))"
check "macro: no unclear error" 0 "$((write_unclear + read_unclear))"
check "macro: never damaged" 0 "$damaged"
check "macro: the macro is intact at the end" true \
  "$(jq --argjson ops "$operations" '.ok.operations == $ops' <<<"$final")"
check "doctor: no read failed but by a clear refusal" 0 "$doctor_failed"

# ---- A profile exported beside reads ------------------------------------------------------
export_red='{"command":"export_profile_config","args":{"profile":"red"}}'
want_export=$(printf '%s\n' "$connect" "$export_red" | "$ctl" batch | tail -n 1 | jq -c .ok)
read_direct=$(button_read direct middle)
want_direct=$(printf '%s\n' "$connect" "$read_direct" | "$ctl" batch | tail -n 1 | jq -c .ok)
run_batch "$work/exports" "$export_red" "$exports" &
export_pid=$!
run_batch "$work/direct" "$read_direct" "$reads" &
direct_pid=$!
wait "$export_pid" "$direct_pid"
read -r export_wrong export_refused export_unclear < <(tally "$work/exports" "$want_export")
read -r direct_wrong direct_refused direct_unclear < <(tally "$work/direct" "$want_direct")
echo "$exports exports of red beside $reads reads of direct: exports wrong $export_wrong," \
  "refused $export_refused, other errors $export_unclear; reads wrong $direct_wrong," \
  "refused $direct_refused, other errors $direct_unclear"
check "export: both connected" $'connected\nconnected' "$(connected "$work/exports" "$work/direct")"
check "export: no wrong export" 0 "$export_wrong"
check "export: no wrong read" 0 "$direct_wrong"
check "export: no unclear error" 0 "$((export_unclear + direct_unclear))"

# ---- A long command: the other program is refused, and told who holds the mouse -------
# Erasing the macro flash takes 10 s here, longer than a waiter waits. The waiter runs as
# another user, as the desktop user beside a root script would.
nodes=(/dev/hidraw*)
chmod 0666 "${nodes[@]}"
inject '{"device":0,"erasePolls":20}'
printf '%s\n' "$connect" '{"command":"reset_macro_flash"}' >"$work/erase.in"
"$ctl" batch <"$work/erase.in" >"$work/erase.out" &
eraser=$!
# Until the erase holds the lock (its connect takes it too, briefly).
for _ in $(seq 200); do
  [[ $(jq -s length "$work/erase.out" 2>/dev/null) == 1 ]] && grep -q " $eraser " /proc/locks &&
    break
  sleep 0.01
done
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
started=$(date +%s%N)
refused=$(echo "$connect" | "${as_nobody[@]}" "$ctl" batch | jq -r .error)
waited_ms=$((($(date +%s%N) - started) / 1000000))
check "long command: another user is refused, the holder named" \
  "The mouse is in use by another program (tavrikctl, process $eraser); try again when it is done" \
  "$refused"
check "long command: refused only after waiting its 5 s" 1 "$((waited_ms >= 5000))"
wait "$eraser"
check "long command: the erase itself completed" '[]' "$(tail -n 1 "$work/erase.out" | jq -c .ok)"
check "long command: then the other user gets in" "$path" \
  "$(echo "$connect" | "${as_nobody[@]}" "$ctl" batch | jq -r .ok.device.path)"
# A holder that dies mid-command lets go at once: the next program gets in long before the
# erase would have ended, and does not wait for a timeout to pass either.
"$ctl" batch <"$work/erase.in" >"$work/erase.out" &
eraser=$!
for _ in $(seq 200); do
  [[ $(jq -s length "$work/erase.out" 2>/dev/null) == 1 ]] && grep -q " $eraser " /proc/locks &&
    break
  sleep 0.01
done
kill -KILL "$eraser"
wait "$eraser" 2>/dev/null
after_crash=$(echo "$connect" | "${as_nobody[@]}" "$ctl" batch)
check "crashed holder: the next program gets in" "$path" "$(jq -r .ok.device.path <<<"$after_crash")"
chmod 0600 "${nodes[@]}"

if [[ ${TWO_PROGRAMS_COUNTS:-} == 1 ]]; then exit 0; fi
summary
