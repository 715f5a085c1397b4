#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tavrikctl backup and restore against simulated mice: a set-up mouse backed up, reset
# (macros erased, slots deleted, settings changed), restored, and backed up again to the
# same file; the refusals (another model, a newer version, broken YAML, no terminal without
# --yes); a write refused midway, reported as what was and was not restored; and the
# page's code reading tavrikctl's file and tavrikctl reading the page's. Runs inside
#   tools/with-simulated-mice --model 00ab --model 0099
# TAVRIK_NODE and TAVRIK_PAGE_YAML (tests/cli/page_yaml.mjs) run the page's code.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
ctl=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pro=(--device 00ab)

run() {  # name, expected status, then the command; leaves its output in $out
  local name=$1 status=$2
  shift 2
  out=$("$@" 2>&1 </dev/null)
  check "$name: status" "$status" "$?"
}
has() {  # name, text that $out must hold
  if ! grep -qF -- "$2" <<<"$out"; then check "$1" "output holding: $2" "$out"; else echo "ok: $1"; fi
}

# A mouse set up as a user would: a new slot, stages, lighting, scroll, macros, lift mode.
printf '%s\n' '"1":' '  - [keyboard, {key: 4, is_up: false}]' '  - [delay, {value: 300}]' \
  '  - [keyboard, {key: 4, is_up: true}]' '"12":' '  - [mouse_button, {button: LEFT}]' \
  '  - [mouse_button, {button: NONE}]' >"$work/macros.yaml"
for words in "profile create blue" "dpi stages 800 1600 3200 --active 2" \
  "dpi stages 400 900 --profile red" "led set logo static #00ff88 --brightness 200" \
  "led set strip spectrum --profile blue" "macro import $work/macros.yaml" \
  "button set forward macro 12 --profile red" "lift set asym_12"; do
  read -ra args <<<"$words"
  run "set up: $words" 0 "$ctl" "${pro[@]}" "${args[@]}"
done

run "backup" 0 "$ctl" "${pro[@]}" backup "$work/before.yaml"
has "backup: says what it wrote" "Backed up the Razer Basilisk V3 Pro to $work/before.yaml: profiles direct, white, red, green, blue; 2 macros"
check "backup: the file is the user's alone" 600 "$(stat -c %a "$work/before.yaml")"
check "backup: its version and model" $'version: 1\nmodel: Razer Basilisk V3 Pro' "$(head -2 "$work/before.yaml")"

reset_mouse() {
  for words in "call reset_macro_flash" "profile delete white" "profile delete blue" \
    "lift set none" "dpi set 400" "polling set 125 --profile red"; do
    read -ra args <<<"$words"
    run "reset: $words" 0 "$ctl" "${pro[@]}" "${args[@]}"
  done
}
reset_mouse

run "restore without a terminal or --yes" 2 "$ctl" "${pro[@]}" restore "$work/before.yaml"
has "restore without a terminal: why" "restore asks for confirmation on a terminal; without one, add --yes (nothing was restored)"
has "restore: shows what it creates" "Profiles created: white, blue"
has "restore: shows what it overwrites" "Profiles overwritten: direct, red"
has "restore: shows the macros" "Macros added: 1, 12"
has "restore: shows the sensor" "Sensor settings: changed"

run "restore --yes" 0 "$ctl" "${pro[@]}" restore "$work/before.yaml" --yes
has "restore --yes: done" "Restored; the mouse now holds what the backup holds."
run "backup after the restore" 0 "$ctl" "${pro[@]}" backup "$work/after.yaml"
check "the mouse backed up after the restore is the mouse before" "" \
  "$(diff "$work/before.yaml" "$work/after.yaml")"
run "restore again" 0 "$ctl" "${pro[@]}" restore "$work/before.yaml"
has "restore again: nothing to do" "The mouse already holds everything in the backup; nothing to restore."

# Refusals, each before anything is written.
sed 's/^version: 1$/version: 2/' "$work/before.yaml" >"$work/newer.yaml"
sed 's/^  direct:$/  direct: [/' "$work/before.yaml" >"$work/broken.yaml"
refusals=(
  "another model|--device 0099 restore $work/before.yaml --yes|This backup is of a Razer Basilisk V3 Pro, not of this Razer Basilisk V3: the settings of one model do not fit another; nothing was restored"
  "a newer version|--device 00ab restore $work/newer.yaml --yes|This backup was written by a newer tavrik (backup version 2); this tavrik reads version 1 only: update tavrik to restore it; nothing was restored"
  "a missing file|--device 00ab restore $work/none.yaml --yes|Could not read $work/none.yaml: No such file or directory"
  "broken YAML|--device 00ab restore $work/broken.yaml --yes|Cannot restore $work/broken.yaml: Could not parse the backup YAML: "
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r name words text <<<"$refusal"
  read -ra args <<<"$words"
  run "refuses $name" 1 "$ctl" "${args[@]}"
  has "refuses $name: why" "$text"
done
# The last one, broken YAML, names the line.
if ! grep -Eq 'at line [0-9]+, column [0-9]+; nothing was restored$' <<<"$out"; then
  check "broken YAML: names the line" "at line N, column M" "$out"
fi
run "nothing changed by the refusals" 0 "$ctl" "${pro[@]}" restore "$work/before.yaml"
has "nothing changed by the refusals: nothing to do" "nothing to restore"

# A write refused midway: the first profile's first write (its scroll mode, 0x0214).
reset_mouse
inject '{"device":0,"command":532,"status":3}'
run "restore refused midway" 1 "$ctl" "${pro[@]}" restore "$work/before.yaml" --yes
has "restore refused midway: what was and was not restored" "Restoring profile direct failed: Device reported command failure. Restored: slot white, slot blue, macro 1, macro 12. Not restored: profile direct (may be partly written), profile white, profile red, profile blue, the sensor settings."
inject '{"device":0,"clearFaults":true}'
run "restore after the failure" 0 "$ctl" "${pro[@]}" restore "$work/before.yaml" --yes
run "backup after that" 0 "$ctl" "${pro[@]}" backup "$work/again.yaml"
check "restored after the failure" "" "$(diff "$work/before.yaml" "$work/again.yaml")"

# One format: the page's code reads tavrikctl's file, writes it again, and tavrikctl reads
# the page's file as the same backup.
if [[ -n "${TAVRIK_NODE:-}" && -n "${TAVRIK_PAGE_YAML:-}" ]]; then
  "$TAVRIK_NODE" "$TAVRIK_PAGE_YAML" backup-read "$work/before.yaml" >"$work/page.json"
  check "the page reads tavrikctl's backup" 0 "$?"
  check "the page reads its profiles and macros" '["direct","white","red","green","blue"] ["1","12"]' \
    "$(jq -c '[.profiles[][0]]' "$work/page.json") $(jq -c '[.macros[][0]]' "$work/page.json")"
  "$TAVRIK_NODE" "$TAVRIK_PAGE_YAML" backup-write "$work/page.json" >"$work/page.yaml"
  reset_mouse
  run "tavrikctl restores the page's backup" 0 "$ctl" "${pro[@]}" restore "$work/page.yaml" --yes
  run "backup after restoring the page's file" 0 "$ctl" "${pro[@]}" backup "$work/from-page.yaml"
  check "the page's backup restores the same mouse" "" \
    "$(diff "$work/before.yaml" "$work/from-page.yaml")"
else
  echo "skip: the page's code (no TAVRIK_NODE)"
fi
summary
