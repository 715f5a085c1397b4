#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages as a distribution would judge them, without installing anything:
# `cpack -G DEB` makes tavrikctl (and, when the build has the app, tavrik); between them
# they carry exactly what `cmake --install` installs, each file in its package; tavrikctl
# needs no web engine and tavrik needs tavrikctl of the same version; lintian reports no
# error or warning; the programs are hardened and stripped; the AppStream data validates;
# and the copyright file covers every library bundled into the page.
#
#   debs_test.sh SOURCE_DIR BUILD_DIR DEBIAN_VERSION WITH_APP(0|1) APP_ID CLI_ID
set -u
source_dir=$1
build=$2
version=$3
with_app=$4
app_id=$5
cli_id=$6
# The window module's path under the prefix (TAVRIK_WINDOW_MODULE, from the build).
module=usr/${TAVRIK_WINDOW_MODULE:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # name, expected, actual
  [[ "$2" == "$3" ]] || fail "$1"$'\n'"  expected: $2"$'\n'"  actual:   $3"
}
for tool in cpack dpkg-deb lintian readelf appstreamcli jq; do
  command -v "$tool" >/dev/null || { echo "FAIL: no $tool (tools/install-deps --test)"; exit 1; }
done

work=$(mktemp -d)
# `cmake --install` below rewrites the build's install manifest (the uninstall list in
# CONTRIBUTING.md): it is put back as it was.
manifest=$build/install_manifest.txt
[[ -f $manifest ]] && cp "$manifest" "$work/manifest"
# shellcheck disable=SC2317  # run by the EXIT trap; shellcheck takes it for dead code after the last exit
cleanup() {
  if [[ -f $work/manifest ]]; then mv "$work/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi

# The packages: their names, and the version the changelog's newest entry gives them.
packages=(tavrikctl)
((with_app)) && packages+=(tavrik)
arch=$(dpkg --print-architecture)
check "the .deb files" "$(for p in "${packages[@]}"; do echo "${p}_${version}_$arch.deb"; done | sort)" \
  "$(find "$work/out" -maxdepth 1 -name '*.deb' -printf '%f\n' | sort)"
changelog_version=$(head -n 1 "$source_dir/packaging/deb/changelog" | sed -n 's/^tavrik (\([^)]*\)).*/\1/p')
check "the changelog's newest entry" "$version" "$changelog_version"

deb() { echo "$work/out/${1}_${version}_$arch.deb"; }
files() { dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
for p in "${packages[@]}"; do
  [[ -f $(deb "$p") ]] || { echo "FAIL: no $(deb "$p")"; ls "$work/out"; exit 1; }
  check "$p: Package" "$p" "$(dpkg-deb -f "$(deb "$p")" Package)"
  check "$p: Version" "$version" "$(dpkg-deb -f "$(deb "$p")" Version)"
  dpkg-deb -x "$(deb "$p")" "$work/root"
done

# Dependencies (dpkg-shlibdeps): the command line never pulls in GTK or the web engine;
# the window needs both, and tavrikctl of exactly this version.
ctl_depends=$(dpkg-deb -f "$(deb tavrikctl)" Depends)
[[ $ctl_depends == *libc6* ]] || fail "tavrikctl: Depends lacks libc6: $ctl_depends"
[[ $ctl_depends != *webkit* && $ctl_depends != *gtk* ]] ||
  fail "tavrikctl depends on GTK or WebKitGTK: $ctl_depends"
if ((with_app)); then
  app_depends=$(dpkg-deb -f "$(deb tavrik)" Depends)
  for dependency in "tavrikctl (= $version)" libwebkit2gtk-4.1-0 libgtk-3-0; do
    [[ ", $app_depends," == *", $dependency "* || ", $app_depends," == *", $dependency,"* ]] ||
      fail "tavrik: Depends lacks $dependency: $app_depends"
  done
fi

# Each file in its package: the command line's files in tavrikctl, the window's in tavrik,
# and together exactly what `cmake --install` installs, plus each package's copyright,
# changelog and lintian overrides.
owner() {
  case $1 in
    usr/bin/tavrikctl | usr/lib/udev/rules.d/* | usr/share/man/man1/tavrikctl.1.gz | \
      usr/share/bash-completion/* | usr/share/zsh/* | usr/share/fish/* | \
      "usr/share/metainfo/$cli_id.metainfo.xml" | usr/share/doc/tavrikctl/* | \
      usr/share/lintian/overrides/tavrikctl) echo tavrikctl ;;
    usr/bin/tavrik | "$module" | usr/share/man/man1/tavrik.1.gz | usr/share/applications/* | \
      usr/share/icons/* | "usr/share/metainfo/$app_id.metainfo.xml" | usr/share/doc/tavrik/* | \
      usr/share/dbus-1/interfaces/io.github.tavrik.Tavrik1.xml | \
      usr/share/kwin/scripts/tavrik-focus/* | usr/share/gnome-shell/extensions/tavrik-focus@* | \
      usr/share/lintian/overrides/tavrik) echo tavrik ;;
    *) echo "no package" ;;
  esac
}
for p in "${packages[@]}"; do
  while read -r path; do
    check "the package of $path" "$(owner "$path")" "$p"
  done < <(files "$p")
  for doc in copyright changelog.Debian.gz; do
    [[ -f $work/root/usr/share/doc/$p/$doc ]] || fail "$p has no usr/share/doc/$p/$doc"
  done
done
if ! DESTDIR=$work/installed cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install"
fi
check "the packages' files = cmake --install's" \
  "$(cd "$work/installed" && find . -type f | sed 's|^\./||' | sort)" \
  "$(for p in "${packages[@]}"; do files "$p"; done | grep -Ev '^usr/share/(doc|lintian)/' | sort)"

# lintian, at error and warning level (info and pedantic tags are advice), with the
# overrides the packages carry (packaging/deb/lintian-overrides, each with its reason).
for p in "${packages[@]}"; do
  out=$(lintian --fail-on error,warning --display-level '>=warning' "$(deb "$p")" 2>&1)
  status=$?
  if ((status != 0)) || grep -qE '^[EW]: ' <<<"$out"; then fail "lintian $p:"$'\n'"$out"; fi
done

# The programs: position-independent (an ELF of type DYN), the GOT read-only after
# relocation and every symbol bound at load time (full RELRO), the stack protector and
# fortified libc calls in use, and stripped of symbols and the compiler's .comment; the
# window module the same (a shared object), and the web engine linked by it, not by tavrik.
programs=(usr/bin/tavrikctl)
((with_app)) && programs+=(usr/bin/tavrik "$module")
for program in "${programs[@]}"; do
  elf=$work/root/$program
  type=$(readelf -hW "$elf")
  if [[ $program == *.so ]]; then
    [[ $type == *"Type:"*"DYN (Shared object file)"* ]] || fail "$program is not a shared object"
  else
    [[ $type == *"Type:"*"DYN (Position-Independent Executable file)"* ]] ||
      fail "$program is not a PIE"
  fi
  [[ $(readelf -lW "$elf") == *GNU_RELRO* ]] || fail "$program has no GNU_RELRO segment"
  readelf -dW "$elf" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$program is not linked with -z now"
  symbols=$(readelf --dyn-syms -W "$elf")
  [[ $symbols == *__stack_chk_fail* ]] || fail "$program does not use the stack protector"
  grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$symbols" || fail "$program calls no fortified libc function"
  sections=$(readelf -SW "$elf")
  for section in .comment .symtab; do
    [[ $sections != *" $section "* ]] || fail "$program keeps its $section section"
  done
done
if ((with_app)); then
  needed() { readelf -dW "$work/root/$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
  [[ $(needed usr/bin/tavrik) != *webkit* ]] || fail "usr/bin/tavrik links the web engine"
  [[ $(needed "$module") == *libwebkit2gtk-4.1* ]] ||
    fail "the window module does not link the web engine"
fi

# AppStream: every component validates offline, names its licence and developer, and has
# a summary a software centre shows whole.
for metainfo in "$work"/root/usr/share/metainfo/*.xml; do
  name=$(basename "$metainfo")
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate $name: $out"
  check "$name: project_license" GPL-3.0-or-later \
    "$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' "$metainfo")"
  summary=$(sed -n 's|.*<summary>\(.*\)</summary>.*|\1|p' "$metainfo")
  ((${#summary} > 0 && ${#summary} <= 35)) || fail "$name: summary of ${#summary} characters: $summary"
  tr -d '\n' <"$metainfo" | grep -Eq '<developer id="[^"]+">[[:space:]]*<name>[^<]+</name>' ||
    fail "$name: no <developer id=...><name>"
done
ids=("$cli_id")
((with_app)) && ids+=("$app_id")
check "AppStream components" "$(printf '%s.metainfo.xml\n' "${ids[@]}" | sort)" \
  "$(find "$work/root/usr/share/metainfo" -type f -printf '%f\n' | sort)"

# The copyright file: machine-readable, the licence pointing at the system's copy, and a
# paragraph for every npm package bundled into the page.
copyright=$work/root/usr/share/doc/tavrikctl/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable (DEP-5)"
grep -q '^License: GPL-3.0-or-later$' "$copyright" || fail "copyright: no GPL-3.0-or-later paragraph"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "copyright: no /usr/share/common-licenses/GPL-3"
if ((with_app)); then
  cmp -s "$copyright" "$work/root/usr/share/doc/tavrik/copyright" || fail "the packages' copyright files differ"
  meta=$build/src/app/page/page-meta.json
  bundled=$(jq -r '.inputs | keys[]' "$meta" | sed -n 's#.*node_modules/\(@[^/]*/[^/]*\|[^@/][^/]*\)/.*#\1#p' | sort -u)
  [[ -n $bundled ]] || fail "no npm package in the page's bundle ($meta)"
  for package in $bundled; do
    grep -Eq "^Files:.* ui/node_modules/$package/\*( |$)" <(sed 's/^Files: /Files:  /' "$copyright") ||
      fail "copyright has no paragraph for $package, bundled into the page"
  done
fi

((failures == 0)) && echo "debs: all checks passed ($(cd "$work/out" && echo *.deb))"
exit $((failures > 0))
