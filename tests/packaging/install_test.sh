#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into a scratch root with the prefix /usr, as the package installs: every
# file is where the desktop, udev, man and the software centre look for it, nothing else is
# installed, the desktop entry and the AppStream data validate, the man pages render
# without warnings and document every command, and the install manifest (CONTRIBUTING.md's
# uninstall) removes everything again.
#
#   install_test.sh BUILD_DIR VERSION APP_ID CLI_ID [UDEV_RULES_DIR]
set -u
build=$1
version=$2
app_id=$3
cli_id=$4
udev_dir=${5:-/usr/lib/udev/rules.d}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # name, expected, actual
  [[ "$2" == "$3" ]] || fail "$1"$'\n'"  expected: $2"$'\n'"  actual:   $3"
}

# The window module's path under the prefix (TAVRIK_WINDOW_MODULE, from the build).
module_path=usr/${TAVRIK_WINDOW_MODULE:?the path of the window module under the prefix}
work=$(mktemp -d)
root=$work/root
manifest=$build/install_manifest.txt
saved_manifest=$(mktemp)
had_manifest=0
[[ -f $manifest ]] && cp "$manifest" "$saved_manifest" && had_manifest=1
# shellcheck disable=SC2317  # run by the EXIT trap; shellcheck takes it for dead code after the last exit
cleanup() {
  rm -rf "$work"
  if ((had_manifest)); then mv "$saved_manifest" "$manifest"; else rm -f "$saved_manifest" "$manifest"; fi
}
trap cleanup EXIT

if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# Exactly these files: the package is this list and nothing more.
share=usr/share
expected=(
  usr/bin/tavrik
  usr/bin/tavrikctl
  "$module_path"
  "${udev_dir#/}/70-tavrik.rules"
  "$share/applications/$app_id.desktop"
  "$share/dbus-1/interfaces/io.github.tavrik.Tavrik1.xml"
  "$share/kwin/scripts/tavrik-focus/metadata.json"
  "$share/kwin/scripts/tavrik-focus/contents/code/main.js"
  "$share/gnome-shell/extensions/tavrik-focus@tavrik.github.io/metadata.json"
  "$share/gnome-shell/extensions/tavrik-focus@tavrik.github.io/extension.js"
  "$share/metainfo/$app_id.metainfo.xml"
  "$share/metainfo/$cli_id.metainfo.xml"
  "$share/icons/hicolor/scalable/apps/$app_id.svg"
  "$share/man/man1/tavrik.1.gz"
  "$share/man/man1/tavrikctl.1.gz"
  "$share/bash-completion/completions/tavrikctl"
  "$share/zsh/vendor-completions/_tavrikctl"
  "$share/fish/vendor_completions.d/tavrikctl.fish"
)
for size in 16 32 48 64 128 256; do
  expected+=("$share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
check "installed files" "$(printf '%s\n' "${expected[@]}" | sort)" \
  "$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)"
for bin in tavrik tavrikctl; do
  [[ -x $root/usr/bin/$bin ]] || fail "usr/bin/$bin is not executable"
done

# The window module is read, not run, and the installed tavrik finds it: its demo opens a
# window and runs until stopped, where a missing module would end it at once with the reason.
module=$root/$module_path
check "the window module's mode" "644" "$(stat -c %a "$module")"
out=$(timeout 15 xvfb-run -a env NO_AT_BRIDGE=1 "$root/usr/bin/tavrik" --demo 2>&1)
status=$?
((status == 124)) || fail "the installed tavrik --demo ended ($status) instead of showing its window: $out"
[[ $out != *"cannot load the window"* ]] || fail "the installed tavrik finds no window module: $out"

# The versions the programs print, and the newest AppStream releases, are the project's.
check "tavrik --version" "tavrik $version" "$("$root/usr/bin/tavrik" --version 2>&1)"
check "tavrikctl --version" "tavrikctl $version" "$("$root/usr/bin/tavrikctl" --version 2>&1)"
metainfo=$root/$share/metainfo/$app_id.metainfo.xml
cli_metainfo=$root/$share/metainfo/$cli_id.metainfo.xml
for file in "$metainfo" "$cli_metainfo"; do
  check "newest AppStream release in $(basename "$file")" "$version" \
    "$(grep -o '<release version="[^"]*"' "$file" | head -n 1 | cut -d'"' -f2)"
done

# Icons: each PNG is as large as the directory it is in says; the SVG is one drawing.
for size in 16 32 48 64 128 256; do
  png=$root/$share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [[ -f $png ]] || continue
  check "PNG signature (${size}px)" "89504e470d0a1a0a" "$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
  # IHDR width and height: bytes 16-23, big-endian.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  check "PNG size (${size}px)" "${size}x${size}" "$dims"
done
svg=$root/$share/icons/hicolor/scalable/apps/$app_id.svg
grep -q '^<svg xmlns="http://www.w3.org/2000/svg"[^>]* viewBox="0 0 256 256">' "$svg" ||
  fail "the scalable icon is not an SVG document"

# The desktop entry: valid, and tied to the same id as the window, icon and component.
desktop=$root/$share/applications/$app_id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate reports: $out"
entry() { sed -n "s/^$1=//p" "$desktop"; }
check "desktop Icon" "$app_id" "$(entry Icon)"
check "desktop StartupWMClass" "$app_id" "$(entry StartupWMClass)"
check "desktop Exec" "tavrik" "$(entry Exec)"
check "desktop Categories" "Settings;HardwareSettings;" "$(entry Categories)"
for keyword in mouse DPI macro lighting Basilisk; do
  [[ ";$(entry Keywords)" == *";$keyword;"* ]] || fail "desktop Keywords lack $keyword"
done

# AppStream: valid offline, the launchable is this desktop entry, each component provides
# its own program, and the hardware both claim is exactly the mice the udev rule grants
# access to.
for file in "$metainfo" "$cli_metainfo"; do
  out=$(appstreamcli validate --no-net "$file" 2>&1) || fail "appstreamcli validate: $out"
done
check "AppStream id" "$app_id" "$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")"
check "AppStream id (command line)" "$cli_id" "$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$cli_metainfo")"
check "AppStream binaries" "tavrik" "$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")"
check "AppStream binaries (command line)" "tavrikctl" \
  "$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$cli_metainfo")"
check "AppStream launchable" "$app_id.desktop" \
  "$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
rule=$root/${udev_dir#/}/70-tavrik.rules
rule_ids=$(grep -o 'ATTRS{idProduct}=="[^"]*"' "$rule" | cut -d'"' -f2 | tr '|' '\n' |
  tr 'a-f' 'A-F' | sort)
for file in "$metainfo" "$cli_metainfo"; do
  modalias_ids=$(grep -o '<modalias>usb:v1532p[0-9A-F]*d\*</modalias>' "$file" |
    sed 's|.*p\([0-9A-F]*\)d.*|\1|' | sort)
  check "AppStream modaliases in $(basename "$file") = udev rule's products" "$rule_ids" "$modalias_ids"
done
for control in pointing keyboard touch; do
  grep -q "<control>$control</control>" "$metainfo" || fail "AppStream lacks control $control"
done
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "AppStream lacks a content rating"

# Man pages: render without a single warning, through man as a user reads them.
for page in tavrik.1 tavrikctl.1; do
  file=$root/$share/man/man1/$page.gz
  out=$(gzip -dc "$file" | groff -ww -man -Tutf8 -z 2>&1)
  [[ -z $out ]] || fail "groff warns on $page: $out"
  out=$(MANWIDTH=80 man --warnings=w -l "$file" 2>&1 >/dev/null)
  [[ -z $out ]] || fail "man -l warns on $page: $out"
  [[ $(MANWIDTH=80 man -l "$file" 2>/dev/null | wc -l) -gt 20 ]] || fail "man -l $page is empty"
done

# tavrikctl.1 documents every subcommand, option and command, each command with exactly
# the arguments the table reads.
ctl_page=$work/tavrikctl.1
gzip -dc "$root/$share/man/man1/tavrikctl.1.gz" >"$ctl_page"
# The subcommands and options are the ones tavrikctl --help lists (the first word of each
# indented line under "Options" and "Subcommands:"); the page writes a dash as \-.
mapfile -t words < <("$root/usr/bin/tavrikctl" --help | awk '
  /^Subcommands:/ {part = 2; next} /^Options/ {part = 1; next} /^$/ {part = 0}
  part && /^  [^ ]/ {print $1}' | sed 's/\[.*//' | sort -u)
((${#words[@]} > 10)) || fail "tavrikctl --help lists no subcommands and options"
for word in "${words[@]}"; do
  pattern=${word//-/\\\\-}
  grep -q "^\.[BIR]\+ $pattern\b" "$ctl_page" || fail "tavrikctl.1 does not document $word"
done
while read -r name keys; do
  if [[ -z $keys ]]; then
    grep -qx "\.B $name" "$ctl_page" || fail "tavrikctl.1 lacks the command $name"
  else
    grep -qxF ".BI $name \" $keys\"" "$ctl_page" ||
      fail "tavrikctl.1 lacks the command $name with the arguments: $keys"
  fi
done < <("$root/usr/bin/tavrikctl" commands)
grep -q '^\.SH BATCH PROTOCOL' "$ctl_page" || fail "tavrikctl.1 has no batch protocol section"

# Uninstalling by the manifest (see CONTRIBUTING.md) leaves nothing behind. The manifest
# lists the paths without DESTDIR: removed here under the scratch root, never on the machine.
sed "s|^|$root|" "$manifest" | xargs -d '\n' rm -f
check "files left after removing the manifest's" "" "$(cd "$root" && find . -type f -o -type l)"

((failures == 0)) && echo "install: all checks passed"
exit $((failures > 0))
