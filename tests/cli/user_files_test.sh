#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The files tavrikctl writes for the user (--trace FILE, diagnose --out FILE, a backup) and
# the ones it reads for an argument (@FILE, -), against what a shared folder may hold: a
# planted link, a FIFO, an existing file, a device. Needs no mouse (--demo).
set -u
ctl=$1
failures=0
check() {  # name, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -m 0700 "$dir/own"
mkdir "$dir/shared" && chmod 1777 "$dir/shared"
printf 'the user'\''s own text\n' >"$dir/own/precious"
chmod 0644 "$dir/own/precious"
precious=$(cat "$dir/own/precious")

# Each way of writing: its words before and after the file's name.
writers=("--trace FILE list" "diagnose --out FILE")
write() {  # writer, file
  local words
  read -r -a words <<<"${1/FILE/$2}"
  timeout 10 "$ctl" --demo "${words[@]}" >/dev/null 2>"$dir/err"
}

for writer in "${writers[@]}"; do
  # The fixtures: name, how to make it, expected "status error".
  rm -rf "${dir:?}/shared/"*
  ln -s "$dir/own/precious" "$dir/shared/link"
  mkfifo "$dir/shared/fifo"
  printf 'an older and longer text\n' >"$dir/shared/old"
  chmod 0644 "$dir/shared/old"
  what=${writer%% *}
  case $what in
    --trace) prefix="Could not write the trace" written="" ;;
    *) prefix="tavrikctl: could not create" written="Diagnostics written to old; nothing was sent anywhere." ;;
  esac
  while IFS='|' read -r name file expected; do
    write "$writer" "$dir/shared/$file"
    check "$writer: $name" "$expected" "$? $(sed "s|$dir/shared/||" "$dir/err")"
  done <<EOT
a planted link|link|1 $prefix link: it is a symbolic link in a folder others can write to
a FIFO|fifo|1 $prefix fifo: not a regular file
an existing 0644 file|old|0 $written
EOT
  check "$writer: the link's target is untouched" "$precious 644" \
    "$(cat "$dir/own/precious") $(stat -c %a "$dir/own/precious")"
  check "$writer: the existing file is replaced, the user's alone" "600 0" \
    "$(stat -c %a "$dir/shared/old") $(grep -c 'older and longer' "$dir/shared/old")"
done

# A backup is written whole beside its name and renamed over it: a planted link or a FIFO
# is replaced, never followed or opened; a folder is refused.
rm -rf "${dir:?}/shared/"*
ln -s "$dir/own/precious" "$dir/shared/link"
mkfifo "$dir/shared/fifo"
mkdir "$dir/shared/folder"
for file in link fifo; do
  timeout 10 "$ctl" --demo backup "$dir/shared/$file" >/dev/null 2>&1
  check "backup over a $file: status" 0 "$?"
  check "backup over a $file: a file of the user's alone, the backup" "600 version: 1" \
    "$(stat -c %a "$dir/shared/$file") $(head -1 "$dir/shared/$file")"
done
check "backup over a link: the link's target is untouched" "$precious" "$(cat "$dir/own/precious")"
out=$(timeout 10 "$ctl" --demo backup "$dir/shared/folder" 2>&1)
check "backup onto a folder" "1 Could not write the backup to $dir/shared/folder: it is a folder" "$? $out"
left=("$dir/shared/folder"*)
check "backup onto a folder: nothing left beside it" "$dir/shared/folder" "${left[*]}"

# The session's trace is in the report.
report=$("$ctl" --demo --trace "$dir/own/trace.jsonl" diagnose); status=$?
check "diagnose with --trace: status" 0 "$status"
check "diagnose with --trace: the trace section" "0 1 1" \
  "$(grep -c 'No protocol trace' <<<"$report") $(grep -c "^From $dir/own/trace.jsonl:" <<<"$report") \
$(grep -c '^{"type":"trace","format":1,"program":"tavrikctl"' <<<"$report")"
check "diagnose with --trace: no serial" 0 "$(grep -c DEMO00AB0000001 <<<"$report")"

# @FILE and -: a regular file of at most 1 MiB.
echo '{}' >"$dir/own/args.json"
out=$("$ctl" call get_debug_logs "@$dir/own/args.json" 2>&1); status=$?
check "@FILE" "0 []" "$status $out"
head -c $((1024 * 1024 + 1)) /dev/zero >"$dir/own/big"
mkfifo "$dir/own/fifo"
while IFS='|' read -r name argument expected; do
  err=$(timeout 10 "$ctl" call get_debug_logs "$argument" 2>&1 </dev/null >/dev/null); status=$?
  check "$name" "$expected" "$status $err"
done <<EOT
@ of a device|@/dev/zero|2 tavrikctl: JSON-ARGS: Could not read /dev/zero: not a regular file
@ of a FIFO|@$dir/own/fifo|2 tavrikctl: JSON-ARGS: Could not read $dir/own/fifo: not a regular file
@ of a file over 1 MiB|@$dir/own/big|2 tavrikctl: JSON-ARGS: $dir/own/big holds more than 1 MiB, more than an argument can take
EOT
err=$(head -c $((3 * 1024 * 1024)) /dev/zero | timeout 10 "$ctl" call get_debug_logs - 2>&1 >/dev/null)
check "- over 1 MiB" "2 tavrikctl: JSON-ARGS: standard input holds more than 1 MiB, more than an argument can take" \
  "$? $err"
err=$(timeout 10 "$ctl" --demo profile import direct /dev/zero 2>&1 >/dev/null)
check "profile import of a device" "1 Could not read /dev/zero: not a regular file" "$? $err"

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "user files: all checks passed"
