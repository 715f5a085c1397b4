#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end test of the simulated-device environment: discovery on the simulated sysfs
# tree, feature-report exchanges through the kernel's ioctl path, fault injection through
# the control file, the state file, and clean-up with the command's exit status passed on.
#   simulated_mice_test.sh WITH_SIMULATED_MICE TAVRIK_HIDSIM TAVRIKCTL HIDRAW_PROBE
# Exits 77 (skipped) without root or /dev/fuse.
set -euo pipefail

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what" >&2
    failures=$((failures + 1))
  fi
}
# shellcheck disable=SC2317  # called through check "$@", which shellcheck does not follow
equals() { [[ $1 == "$2" ]] || { printf '  got:  %s\n  want: %s\n' "$1" "$2" >&2 && false; }; }

# Second stage, inside the environment with a 00ab and a 0099 mouse.
if [[ ${1:-} == --inside ]]; then
  tavrikctl=$2 probe=$3 record=$4
  echo "$TAVRIK_SIM_DIR" >"$record"
  sys=/sys/devices/pci0000:00/0000:00:14.0/usb1

  # Discovery: the interfaces of one mouse share its USB device as their probe group, and
  # interface 3 lists first.
  listed=$("$tavrikctl" list | cut -f1-4)
  check "tavrikctl list shows the three nodes in order" equals "$listed" \
    "$(printf '%s\n' \
      $'/dev/hidraw1\tRazer Basilisk V3 Pro (wireless)\t1532:00ab\tinterface 3' \
      $'/dev/hidraw0\tRazer Basilisk V3 Pro (wireless)\t1532:00ab\tinterface 0' \
      $'/dev/hidraw2\tRazer Basilisk V3\t1532:0099\tinterface 0')"
  groups=$("$tavrikctl" call list_supported_devices | jq -r '.[] | .probeGroup')
  check "probe groups are the USB device directories" equals "$groups" \
    "$(printf '%s\n' "$sys/1-2" "$sys/1-2" "$sys/1-3")"
  check "the tree is USB device, USB interface, HID device, hidraw" equals \
    "$(readlink -f /sys/class/hidraw/hidraw0)" "$sys/1-2/1-2:1.0/0003:1532:00AB.0001/hidraw/hidraw0"
  check "class entries are relative links" equals "$(readlink /sys/class/hidraw/hidraw1)" \
    "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3/0003:1532:00AB.0002/hidraw/hidraw1"

  # Raw exchanges through the kernel: both 00ab nodes answer as the same mouse.
  serial_hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
  reply=$("$probe" /dev/hidraw1 0x0082)
  check "the serial read answers through /dev/hidraw1" equals "${reply:0:33}" \
    "ok $(serial_hex PM2237H10405678)"
  reply=$("$probe" /dev/hidraw2 0x0082)
  check "the 0099 mouse answers with its own serial" equals "${reply:0:33}" \
    "ok $(serial_hex PM2130H05301234)"
  "$probe" /dev/hidraw0 0x0405 00012c02580000 >/dev/null
  check "a write through /dev/hidraw0 shows in the state file" \
    equals "$(jq -c '.[0].profiles[0].dpi' "$TAVRIK_SIM_DIR/state")" "[300,600]"
  check "the same change reads back through /dev/hidraw1" \
    equals "$("$probe" /dev/hidraw1 0x0485 00000000000000 | cut -c1-13)" "ok 00012c0258"

  # Faults through the control file, each spent after its count.
  control=$TAVRIK_SIM_DIR/control
  echo '{"device":0,"command":130,"status":5}' >"$control"
  check "an injected status fails the next exchange" equals "$("$probe" /dev/hidraw0 0x0082 || true)" \
    "error Device does not support this command"
  check "the fault is spent after one exchange" equals "$("$probe" /dev/hidraw0 0x0082 | cut -c1-2)" ok
  echo '{"device":0,"command":130,"errno":32,"on":"send"}' >"$control"
  check "an injected errno fails the send" equals "$("$probe" /dev/hidraw1 0x0082 || true)" \
    "error Failed to send feature report: Broken pipe (os error 32)"
  echo '{"device":0,"command":130,"replyCommand":131}' >"$control"
  check "an injected reply command is reported" equals "$("$probe" /dev/hidraw0 0x0082 || true)" \
    "error Device replied to a different command; close other software using it"
  echo '{"device":0,"interface":0,"command":130,"status":5}' >"$control"
  check "a fault for interface 0 spares interface 3" equals "$("$probe" /dev/hidraw1 0x0082 | cut -c1-2)" ok
  check "and hits interface 0" equals "$("$probe" /dev/hidraw0 0x0082 || true)" \
    "error Device does not support this command"
  echo '{"device":1,"command":129,"status":1,"count":15}' >"$control"
  check "a busy fault on one mouse leaves the other alone" \
    equals "$("$probe" /dev/hidraw0 0x0081 | cut -c1-11)" "ok 01020003"
  check "fifteen busy answers time out" equals "$("$probe" /dev/hidraw2 0x0081 || true)" \
    "error Timed out waiting for device response"
  echo '{"device":1,"command":129,"status":3,"count":50}' >"$control"
  echo '{"device":1,"clearFaults":true}' >"$control"
  check "clearFaults drops pending faults" equals "$("$probe" /dev/hidraw2 0x0081 | cut -c1-2)" ok
  check "a control line naming no mouse is refused" \
    bash -c "! echo '{\"device\":2,\"command\":130,\"status\":5}' >'$control' 2>/dev/null"
  check "a malformed control line is refused" \
    bash -c "! echo '{\"device\":0,\"command\":130}' >'$control' 2>/dev/null"
  deep=$(printf '%*s' 50000 '' | tr ' ' '[')$(printf '%*s' 50000 '' | tr ' ' ']')
  check "a control line nested too deeply is refused" \
    bash -c "! echo '{\"device\":0,\"command\":130,\"status\":5,\"x\":$deep}' >'$control' 2>/dev/null"
  echo '{"device":0,"erasePolls":20}' >"$control"
  check "erasePolls sets the poll that ends an erase" \
    equals "$(jq -c '.[0].erase.pollsNeeded' "$TAVRIK_SIM_DIR/state")" 20
  check "erasePolls 0 is refused" bash -c "! echo '{\"device\":0,\"erasePolls\":0}' >'$control' 2>/dev/null"
  check "and the server goes on" equals "$("$probe" /dev/hidraw0 0x0082 | cut -c1-2)" ok

  # Timing: every exchange busy once, and a latency each ioctl spends half of in wall time,
  # as a trace of one command shows it (the read comes at least 10 ms of polling plus half
  # the latency after the request).
  echo '{"device":1,"busyEvery":1}' >"$control"
  echo '{"device":1,"latencyMs":60}' >"$control"
  trace=$(mktemp)
  "$tavrikctl" --trace "$trace" --device /dev/hidraw2 call get_sensor_state >/dev/null
  check "busyEvery 1: every exchange answers busy once, then the answer" \
    equals "$(jq -r 'select(.type == "exchange") | [.replies[].got[0:2]] | join(" ")' "$trace" | sort -u)" "01 02"
  check "latencyMs: each read answers half the latency late" \
    equals "$(jq -r 'select(.type == "exchange") | .replies[0].t - .t >= 40' "$trace" | sort -u)" true
  rm -f "$trace"
  echo '{"device":1,"busyEvery":0}' >"$control"
  echo '{"device":1,"latencyMs":0}' >"$control"
  check "a latency over a second is refused" \
    bash -c "! echo '{\"device\":0,\"latencyMs\":1001}' >'$control' 2>/dev/null"

  check "the state file lists both mice" equals "$(jq -c '[.[] | .productId]' "$TAVRIK_SIM_DIR/state")" \
    "[171,153]"
  exit $((failures > 0))
fi

with_mice=$1 hidsim=$2 tavrikctl=$3 probe=$4
if (($(id -u) != 0)) || [[ ! -e /dev/fuse ]] || ! unshare --mount true 2>/dev/null; then
  echo "skipped: needs root, /dev/fuse and permission to make mount namespaces"
  exit 77
fi
export TAVRIK_HIDSIM=$hidsim
record=$(mktemp)
trap 'rm -f "$record"' EXIT

# No leftovers: the server's directory is gone, nothing is mounted there, and no process
# still names it.
# shellcheck disable=SC2317  # called through check "$@", which shellcheck does not follow
left_behind() {
  local dir=$1
  [[ -e $dir ]] && return 0
  grep -qF " $dir " /proc/self/mountinfo && return 0
  local f cmd
  for f in /proc/[0-9]*/cmdline; do
    cmd=$(tr '\0' ' ' <"$f" 2>/dev/null) || continue
    [[ $cmd == *"$dir"* ]] && return 0
  done
  return 1
}
# shellcheck disable=SC2317  # called through check "$@", which shellcheck does not follow
nothing_left() { ! left_behind "$1"; }

status=0
"$with_mice" --model 00ab --model 0099 -- "$0" --inside "$tavrikctl" "$probe" "$record" || status=$?
check "the checks inside the environment pass" equals "$status" 0
sim_dir=$(cat "$record")
check "the first run left nothing behind" nothing_left "$sim_dir"

status=0
# shellcheck disable=SC2016  # the inner sh expands it
"$with_mice" -- sh -c 'echo "$TAVRIK_SIM_DIR" >"$1"; exit 7' sh "$record" || status=$?
check "a failing command's exit status is passed on" equals "$status" 7
sim_dir=$(cat "$record")
check "a failing command leaves nothing behind" nothing_left "$sim_dir"

names=$("$with_mice" --product-name '<b>Mouse</b> & "co"' --serial '' --model 0099 -- \
  "$tavrikctl" call list_supported_devices | jq -c '[.[] | .productName, .serial]')
check "product name and serial options reach discovery" equals "$names" '["<b>Mouse</b> & \"co\"",null]'
# Device text on a terminal: list escapes control and bidirectional override characters,
# call's JSON the C1 controls.
# shellcheck disable=SC2016  # the inner sh expands it
shown=$("$with_mice" --product-name $'Mouse\u202e\u2066kcab\u009b' --model 0099 -- \
  sh -c '"$1" list | cut -f6; "$1" call list_supported_devices | jq -c "[.[].productName]"; "$1" call list_supported_devices | grep -o "Mouse[^\"]*"' \
  sh "$tavrikctl")
check "list and call escape what could drive or reorder the line" equals "$shown" \
  "$(printf '%s\n' 'Mouse\u202e\u2066kcab\u009b' $'["Mouse\u202e\u2066kcab\u009b"]' \
    $'Mouse\u202e\u2066kcab\\u009b')"
check "--none gives an empty device list" \
  equals "$("$with_mice" --none -- "$tavrikctl" call list_supported_devices)" "[]"

((failures == 0)) && echo "all checks passed"
exit $((failures > 0))
