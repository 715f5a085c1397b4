#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tavrikctl doctor with each failure made real: no node, a node the user may not open
# (no rule, no session for uaccess, a group the user is not in), the rule absent or
# present, another process holding the node, a mouse that does not answer, the mouse
# unplugged. Each case checks the verdicts (--json), the fix printed, and the exit status.
# Runs inside
#   tools/with-simulated-mice --model 00ab
# (one mouse on hidraw0, interface 0, and hidraw1, interface 3). The rule directories are
# replaced by bind mounts, which vanish with the mount namespace.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
tavrikctl=$1
control=$TAVRIK_SIM_DIR/control
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/empty" "$work/with-rule"
cp "$(dirname "$0")/../../packaging/70-tavrik.rules" "$work/with-rule/"
rule_dirs=()
for dir in /etc/udev/rules.d /run/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d; do
  [[ -d $dir ]] && rule_dirs+=("$dir")
done
# Every rule directory empty, or /etc/udev/rules.d holding the rule.
rules_absent() {
  local dir
  for dir in "${rule_dirs[@]}"; do mount --bind "$work/empty" "$dir"; done
}
rule_in_etc() { mount --bind "$work/with-rule" /etc/udev/rules.d; }

# The doctor's answers as JSON (as whoever runs it) and its exit status in $status.
doctor_json() {
  out=$("$@" "$tavrikctl" doctor --json)
  status=$?
}
verdicts() {  # id: the verdicts of its findings, comma-separated
  jq -r --arg id "$1" '[.[] | select(.id == $id) | .verdict] | join(",")' <<<"$out"
}
field() {  # id, key: that key of its findings, joined by " | "
  jq -r --arg id "$1" --arg key "$2" '[.[] | select(.id == $id) | .[$key] // ""] | join(" | ")' <<<"$out"
}
contains() {  # name, needle, haystack
  if [[ $3 == *"$2"* ]]; then check "$1" yes yes; else check "$1" "contains: $2" "$3"; fi
}

# ---- A healthy setup, as root, with no rule anywhere: the rule only warns -----------------
rules_absent
doctor_json
check "healthy: exit status" 0 "$status"
check "healthy: checks in order" "hidraw usb nodes rule access access holders holders answers answers" \
  "$(jq -r '[.[].id] | join(" ")' <<<"$out")"
check "healthy: no rule only warns for root" warn "$(verdicts rule)"
contains "healthy: the rule check says where it looked" "looked in /etc/udev/rules.d" "$(field rule detail)"
check "healthy: both nodes answer" "ok,ok" "$(verdicts answers)"
text=$("$tavrikctl" doctor)
contains "healthy: the text form prints the rule's fix" \
  "sudo tee /etc/udev/rules.d/70-tavrik.rules" "$text"
contains "healthy: and ends with the outcome" "A supported mouse is reachable and answers." "$text"

# ---- Node without permission, rule absent: the missing rule is why -------------------------
chmod 0600 /dev/hidraw0 /dev/hidraw1
doctor_json "${nobody[@]}"
check "no access, no rule: exit status" 1 "$status"
check "no access, no rule: the rule fails" fail "$(verdicts rule)"
check "no access, no rule: access fails on both nodes" "fail,fail" "$(verdicts access)"
contains "no access, no rule: the reason" "the udev rule that grants access is not installed" \
  "$(field access detail)"
contains "no access, no rule: the fix" "Install the udev rule" "$(field access fix)"
check "no access: nothing is read through a node that does not open" "" "$(verdicts answers)"
text=$("${nobody[@]}" "$tavrikctl" doctor)
contains "no access, no rule: the text form prints the fix" \
  "fix: Install the udev rule (the fix under the rule check)" "$text"

# ---- Node without permission, rule installed: uaccess gives nobody a session's access ------
rule_in_etc
doctor_json "${nobody[@]}"
check "rule present: the rule is ok" ok "$(verdicts rule)"
contains "rule present: it names the file" "/etc/udev/rules.d/70-tavrik.rules" "$(field rule detail)"
check "rule present, no session: access fails" "fail,fail" "$(verdicts access)"
contains "rule present, no session: the reason is uaccess" "uaccess" "$(field access detail)"
contains "rule present, no session: the fix" "run it as root: sudo tavrikctl" "$(field access fix)"

# ---- A group the user is not in ------------------------------------------------------------
chmod 0660 /dev/hidraw0 /dev/hidraw1
chgrp 4242 /dev/hidraw0 /dev/hidraw1
doctor_json "${nobody[@]}"
contains "group: the reason" "belongs to group 4242 (mode 0660), which you are not in" \
  "$(field access detail)"
contains "group: the fix" "sudo usermod -aG 4242" "$(field access fix)"
chmod 0666 /dev/hidraw0 /dev/hidraw1
doctor_json "${nobody[@]}"
check "world-writable: a user reaches the mouse" 0 "$status"
check "world-writable: access is ok" "ok,ok" "$(verdicts access)"
chmod 0600 /dev/hidraw0 /dev/hidraw1
chgrp 0 /dev/hidraw0 /dev/hidraw1

# ---- Another process holds a node open ----------------------------------------------------
(exec 3<>/dev/hidraw0 && exec sleep 60) &
holder=$!
for _ in $(seq 50); do [[ -e /proc/$holder/fd/3 ]] && break; sleep 0.02; done
doctor_json
check "held open: still reachable" 0 "$status"
check "held open: the holder check warns for hidraw0 only" "ok,warn" "$(verdicts holders)"
contains "held open: it names the process" "sleep (pid $holder)" "$(field holders detail)"
contains "held open: the fix" "kill $holder" "$(field holders fix)"
kill "$holder"
wait "$holder" 2>/dev/null

# ---- The mouse does not answer ------------------------------------------------------------
echo '{"device":0,"command":130,"errno":110,"on":"read","count":10}' >"$control"
doctor_json
check "not answering: exit status" 1 "$status"
check "not answering: both nodes fail" "fail,fail" "$(verdicts answers)"
contains "not answering: the error" "Connection timed out (os error 110)" "$(field answers detail)"
contains "not answering: the fix" "Unplug the mouse (or its wireless receiver)" "$(field answers fix)"
echo '{"device":0,"clearFaults":true}' >"$control"
echo '{"device":0,"command":130,"status":5,"interface":0}' >"$control"
doctor_json
check "one interface unsupported, the other answers: still reachable" 0 "$status"
check "one interface unsupported: it only warns" "ok,warn" "$(verdicts answers)"
echo '{"device":0,"clearFaults":true}' >"$control"

# ---- No node under /dev, though sysfs lists them ------------------------------------------
links=$(for n in hidraw0 hidraw1; do echo "$n $(readlink "/dev/$n")"; done)
rm /dev/hidraw0 /dev/hidraw1
doctor_json
check "no node: exit status" 1 "$status"
check "no node: the nodes check fails" fail "$(verdicts nodes)"
contains "no node: the detail" "sysfs lists hidraw0 but /dev/hidraw0 does not exist" "$(field nodes detail)"
contains "no node: the fix" "sudo udevadm trigger --action=add --subsystem-match=hidraw" \
  "$(field nodes fix)"
while read -r name target; do ln -s "$target" "/dev/$name"; done <<<"$links"

# ---- The mouse unplugged ------------------------------------------------------------------
echo '{"device":0,"unplug":true}' >"$control"
doctor_json
check "unplugged: exit status" 1 "$status"
check "unplugged: the USB check fails and the doctor stops there" "hidraw usb" \
  "$(jq -r '[.[].id] | join(" ")' <<<"$out")"
contains "unplugged: the fix" "Plug the mouse in" "$(field usb fix)"
echo '{"device":0,"plug":true}' >"$control"
doctor_json
check "plugged in again: reachable" 0 "$status"

summary
