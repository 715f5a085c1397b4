#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages on this very machine: builds them with CPack, installs both with
# apt-get, runs the installed programs (tavrikctl against a simulated mouse), shows that udev
# tags the mouse's hidraw node for the desktop user through the installed rule, and removes
# them again: tavrik first (the command line and the rule keep working), then tavrikctl,
# checking that nothing of either is left. It changes the machine, so it runs only where
# that is allowed: CI=true (a throwaway machine), as root. Otherwise it is skipped.
#
#   deb_test.sh BUILD_DIR VERSION DEBIAN_VERSION WITH_SIMULATED_MICE
set -u
build=$1
version=$2
debian_version=$3
with_mice=$4
if [[ ${CI:-} != true ]]; then
  echo "skipped: installs and removes a package on this machine; runs with CI=true only"
  exit 77
fi
[[ $(id -u) -eq 0 ]] || { echo "skipped: needs root"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # name, expected, actual
  [[ "$2" == "$3" ]] || fail "$1"$'\n'"  expected: $2"$'\n'"  actual:   $3"
}
for package in tavrik tavrikctl; do
  if dpkg-query -W -f='${Status}' $package 2>/dev/null | grep -q 'install ok installed'; then
    echo "FAIL: a $package package is installed already; this test would replace and remove it"
    exit 1
  fi
done

out=$(mktemp -d)
installed=0
# shellcheck disable=SC2317  # run by the EXIT trap; shellcheck takes it for dead code after the last exit
cleanup() {
  ((installed)) && DEBIAN_FRONTEND=noninteractive apt-get purge -y tavrik tavrikctl >/dev/null 2>&1
  rm -rf "$out"
}
trap cleanup EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
arch=$(dpkg --print-architecture)
debs=("$out/tavrikctl_${debian_version}_$arch.deb" "$out/tavrik_${debian_version}_$arch.deb")
for deb in "${debs[@]}"; do
  [[ -f $deb ]] || { echo "FAIL: no $deb"; ls "$out"; exit 1; }
done
# The udev rule's package applies it on install and removal.
for script in postinst postrm; do
  dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -t | grep -qx "./$script" || fail "no $script in tavrikctl"
done

# What udev makes of the simulated mouse's node with the rules installed now (the fake
# sysfs is not a sysfs mount, hence SYSTEMD_DEVICE_VERIFY_SYSFS). udevadm writes its
# database under /run/udev, so that is a scratch tmpfs in the mouse's namespace too.
udev_test() {
  "$with_mice" --model 00ab -- bash -c '
    mkdir -p /run/udev && mount -t tmpfs tavrik-udev-run /run/udev || exit 1
    SYSTEMD_DEVICE_VERIFY_SYSFS=0 udevadm test --action=add /sys/class/hidraw/hidraw0 2>&1'
}
udev_tags() { udev_test | sed -n 's/^TAGS=//p'; }

if ! DEBIAN_FRONTEND=noninteractive apt-get install -y "${debs[@]}" >"$out/apt.log" 2>&1; then
  cat "$out/apt.log"
  echo "FAIL: apt-get install ${debs[*]}"
  exit 1
fi
installed=1
package_files() { dpkg -L "$1" | while read -r path; do [[ -f $path ]] && echo "$path"; done; }
app_files=$(package_files tavrik)
ctl_files=$(package_files tavrikctl)
for path in /usr/bin/tavrik /usr/bin/tavrikctl /usr/lib/udev/rules.d/70-tavrik.rules \
  /usr/share/man/man1/tavrikctl.1.gz /usr/share/man/man1/tavrik.1.gz; do
  [[ -f $path ]] || fail "$path is not installed"
done
check "installed tavrikctl --version" "tavrikctl $version" "$(/usr/bin/tavrikctl --version 2>&1)"
check "installed tavrik --version" "tavrik $version" "$(/usr/bin/tavrik --version 2>&1)"
listed=$("$with_mice" --model 00ab -- /usr/bin/tavrikctl list 2>&1)
# The wireless mouse's interface 3 comes first (hidraw1; interface 0 is hidraw0).
[[ $listed == /dev/hidraw1$'\t'"Razer Basilisk V3 Pro (wireless)"$'\t'1532:00ab$'\t'"interface 3"* ]] ||
  fail "installed tavrikctl list: $listed"
info=$("$with_mice" --model 00ab -- /usr/bin/tavrikctl call get_info_state 2>&1)
[[ $info == '{"flashTotal":'* ]] || fail "installed tavrikctl call get_info_state: $info"
MANWIDTH=80 man tavrikctl 2>/dev/null | grep -q "BATCH PROTOCOL" || fail "man tavrikctl"

# udev accepts the installed rule, and it is what tags the mouse's node "uaccess".
tags=$(udev_tags)
[[ $tags == *:uaccess:* ]] || fail "udevadm test: the installed rule does not tag the node uaccess: '$tags'"
log=$(udev_test | grep '70-tavrik.rules:[0-9]')
[[ -z $log ]] || fail "udevadm test complains about the rule: $log"

left() { while read -r path; do [[ -e $path ]] && echo "$path"; done <<<"$1"; }
# Removing a package: none of its files are left. dpkg forgets a removed package at once
# unless it has a postrm (tavrikctl), which it keeps as "config-files" until it is purged;
# neither has configuration files.
remove() {
  if ! DEBIAN_FRONTEND=noninteractive apt-get remove -y "$1" >"$out/apt.log" 2>&1; then
    cat "$out/apt.log"
    fail "apt-get remove $1"
  fi
  local state
  state=$(dpkg-query -W -f='${Status} ${Conffiles}' "$1" 2>/dev/null)
  [[ -z $state || $state == *not-installed* || $state == "deinstall ok config-files " ]] ||
    fail "$1: package state after remove: $state"
  check "files of $1 left after apt-get remove" "" "$(left "$2")"
}

# Without the window, the command line and the rule are still there and work.
remove tavrik "$app_files"
check "tavrikctl --version without tavrik" "tavrikctl $version" "$(/usr/bin/tavrikctl --version 2>&1)"
[[ $(udev_tags) == *:uaccess:* ]] || fail "the node is no longer tagged uaccess once tavrik is removed"

remove tavrikctl "$ctl_files"
installed=0
tags=$(udev_tags)
[[ $tags != *:uaccess:* ]] || fail "the node is still tagged uaccess after removal: '$tags'"
for package in tavrik tavrikctl; do
  dpkg --purge $package >/dev/null 2>&1 || fail "dpkg --purge $package"
  check "$package: package state after purge" "" \
    "$(dpkg-query -W -f='${Status}' $package 2>/dev/null | grep -v 'not-installed')"
done

((failures == 0)) && echo "deb: all checks passed ($(cd "$out" && echo ./*.deb))"
exit $((failures > 0))
