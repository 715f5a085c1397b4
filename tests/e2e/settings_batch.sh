#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every settings command once through `tavrikctl batch` against a simulated mouse,
# checks each answer, then checks what the mouse holds afterwards.
#
#   tools/with-simulated-mice -- tests/e2e/settings_batch.sh build/src/tavrikctl
#
# Needs jq. Inside the simulated environment $TAVRIK_SIM_DIR/state is the mice's state.
set -euo pipefail

ctl=${1:?usage: settings_batch.sh TAVRIKCTL}
: "${TAVRIK_SIM_DIR:?run this inside tools/with-simulated-mice}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The first supported node, as the page would pick it.
path=$(echo '{"command":"list_supported_devices"}' | "$ctl" batch | jq -er '.ok[0].path')

# One request per line and, at the same index, a jq test its answer must pass.
requests=()
checks=()
step() {
  requests+=("$(jq -cn "$1")")
  checks+=("$2")
}

step '{command: "list_supported_devices"}' \
  '.ok | length >= 1'
step "{command: \"connect_device\", args: {path: \"$path\"}}" \
  '.ok.basic.profile == "direct"'

# DPI and polling rate, on "red" (profile number 2).
step '{command: "set_dpi_xy", args: {profile: "red", x: 1000, y: 1200}}' \
  '.ok.basic.profile == "red" and .ok.basic.dpiXy == [1000, 1200]'
step '{command: "set_dpi_xy", args: {profile: "red", x: 99, y: 400}}' \
  '.error == "DPI must be between 100 and 25600"'
step '{command: "set_dpi_stages", args: {profile: "red", dpiStages: [[400, 400], [900, 1000], [2000, 2000]], activeStage: 2}}' \
  '.ok.basic.dpiStages == [[400, 400], [900, 1000], [2000, 2000]] and .ok.basic.activeDpiStage == 2'
step '{command: "set_dpi_stages", args: {profile: "red", dpiStages: [[400, 400]], activeStage: 2}}' \
  '.error == "Active DPI stage must point to an existing stage"'
step '{command: "set_polling_rate", args: {profile: "red", pollingRateMs: 2}}' \
  '.ok.basic.pollingRateMs == 2'

# Lighting.
step '{command: "get_led_state", args: {profile: "default"}}' \
  '.ok.profile == "default" and ([.ok.regions[].region] == ["wheel", "logo", "strip"])'
step '{command: "set_led_effect", args: {profile: "red", region: "logo", effect: "static", mode: 0, speed: 0, colors: [[255, 0, 0]]}}' \
  '.ok.profile == "red" and .ok.regions[1].effect == "static" and .ok.regions[1].colors == [[255, 0, 0]]'
step '{command: "set_led_brightness", args: {profile: "default", region: "wheel", brightness: 50}}' \
  '.ok.profile == "white" and .ok.regions[0].brightness == 50'
step '{command: "apply_led_to_all_regions", args: {profile: "blue", regionState: {region: "wheel", effect: "wave", mode: 1, speed: 20, colors: [], brightness: 90}}}' \
  '.ok.profile == "blue" and ([.ok.regions[] | select(.effect == "wave" and .mode == 1 and .speed == 20 and .brightness == 90)] | length) == 3'
step '{command: "set_led_effect", args: {profile: "red", region: "Logo", effect: "static", mode: 0, speed: 0, colors: []}}' \
  '.error == "Unsupported LED region '"'Logo'"'"'

# Scroll.
step '{command: "set_scroll_mode", args: {profile: "red", mode: "freespin"}}' \
  '.ok.basic.scrollMode == "freespin"'
step '{command: "set_scroll_acceleration", args: {profile: "red", enabled: true}}' \
  '.ok.basic.scrollAcceleration == true'
step '{command: "set_scroll_smart_reel", args: {profile: "red", enabled: true}}' \
  '.ok.basic.scrollSmartReel == true'
step '{command: "set_scroll_mode", args: {profile: "red", mode: "FreeSpin"}}' \
  '.error == "Unsupported scroll mode '"'FreeSpin'"'"'

# Sensor.
step '{command: "get_sensor_state"}' \
  '.ok.deviceMode == "normal" and (.ok.paramA | length) == 8'
step '{command: "set_sensor_lift_mode", args: {liftMode: "asym_23"}}' \
  '.ok.liftMode == "asym_23" and .ok.sensorEnabled == false and .ok.paramB == []'
step '{command: "set_sensor_params", args: {paramA: [1, 2, 3, 4, 5, 6, 7, 8], paramB: []}}' \
  '.ok.paramA == [1, 2, 3, 4, 5, 6, 7, 8] and .ok.paramB == []'
step '{command: "set_sensor_lift_mode", args: {liftMode: "config2"}}' \
  '.ok.liftMode == "config2" and .ok.sensorEnabled == true and (.ok.paramB | length) == 5'
step '{command: "set_sensor_params", args: {paramA: [8, 7, 6, 5, 4, 3, 2, 1], paramB: [9, 10, 11, 12, 13]}}' \
  '.ok.paramA == [8, 7, 6, 5, 4, 3, 2, 1] and .ok.paramB == [9, 10, 11, 12, 13] and .ok.retrievedCalib == [1, 2, 3, 4, 5, 6, 7, 8]'
step '{command: "set_sensor_lift_mode", args: {liftMode: "bogus"}}' \
  '.error == "Unknown lift mode '"'bogus'"'"'
step '{command: "start_sensor_calibration"}' \
  '.ok.deviceMode == "driver" and .ok.liftMode == "calib1" and .ok.sensorEnabled == true'
step '{command: "stop_sensor_calibration"}' \
  '.ok.deviceMode == "normal" and .ok.liftMode == "calib1" and .ok.sensorEnabled == false'

# On-board profiles (the simulated mouse starts with white, red and green stored).
step '{command: "create_profile", args: {profile: "blue", currentProfile: "red"}}' \
  '.ok.profiles == ["direct", "white", "red", "green", "blue"] and .ok.basic.profile == "red"'
step '{command: "delete_profile", args: {profile: "green", nextProfile: "direct"}}' \
  '.ok.profiles == ["direct", "white", "red", "blue"] and .ok.basic.profile == "direct"'
step '{command: "delete_profile", args: {profile: "Cyan", nextProfile: "direct"}}' \
  '.error == "Unsupported profile '"'Cyan'"'"'

mapfile -t answers < <(printf '%s\n' "${requests[@]}" | "$ctl" batch)
if [ "${#answers[@]}" -ne "${#requests[@]}" ]; then
  fail "sent ${#requests[@]} requests, got ${#answers[@]} answers"
fi
for i in "${!requests[@]}"; do
  if ! jq -e "${checks[$i]}" >/dev/null 2>&1 <<<"${answers[$i]:-null}"; then
    fail "step $i: ${requests[$i]}"$'\n'"  answer: ${answers[$i]:-<none>}"$'\n'"  check:  ${checks[$i]}"
  fi
done

# What the first mouse holds now. The state file lists the mice (or is the one mouse).
state=$(cat "$TAVRIK_SIM_DIR/state")
expect_state() {
  if ! jq -e "(if type == \"array\" then .[0] else . end) | $1" >/dev/null <<<"$state"; then
    fail "state: $1"
  fi
}
expect_state '.profiles[2].dpi == [1000, 1200]'
expect_state '.profiles[2].activeDpiStage == 2 and .profiles[2].stageCount == 3'
expect_state '.profiles[2].stages == [[0, 400, 400], [1, 900, 1000], [2, 2000, 2000]]'
expect_state '.profiles[2].pollingRateMs == 2'
expect_state '.profiles[2].scrollMode == 1 and .profiles[2].scrollAcceleration and .profiles[2].scrollSmartReel'
expect_state '.profiles[2].led.logo.effect == 1 and .profiles[2].led.logo.colors == [[255, 0, 0]]'
expect_state '.profiles[1].led.wheel.brightness == 50'
expect_state '[.profiles[4].led[] | select(.effect == 4 and .mode == 1 and .speed == 20 and .brightness == 90)] | length == 3'
expect_state '.profiles[0].dpi == [800, 800] and .profiles[0].pollingRateMs == 1'
expect_state '.sensor.liftCode == 1280 and .sensor.sensorEnabled == false and .sensor.calibrating == false'
expect_state '.sensor.firstSetBlockA == [1, 2, 3, 4, 5, 6, 7, 8] and .sensor.secondSetBlockA == [8, 7, 6, 5, 4, 3, 2, 1]'
expect_state '.sensor.blockB == [9, 10, 11, 12, 13]'
expect_state '.deviceMode == 0'
expect_state '.storedProfiles == [1, 2, 4]'

if [ "$failures" -ne 0 ]; then
  echo "settings batch: $failures check(s) failed" >&2
  exit 1
fi
echo "settings batch: ${#requests[@]} commands and the final state as expected"
