#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Black-box checks of the built tavrikctl that need no mouse.
set -u
ctl=$1
failures=0
check() {  # name, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}

# batch: one answer line per input line, in order, bad lines answered and skipped.
out=$(printf '%s\n' \
  '{"command":"get_debug_logs"}' \
  'not json' \
  '[1,2]' \
  '{"command":"nope","args":{}}' \
  '{"command":"clear_debug_logs","args":{"ignored":1}}' \
  '{"command":"connect_device"}' \
  '{"command":"get_info_state"}' \
  '{"command":"get_debug_logs","args":5}' \
  '' | "$ctl" batch)
status=$?
check "batch exit status" 0 "$status"
expected='{"ok":[]}
{"error":"Input line is not valid JSON"}
{"error":"Input line must be an object with a string \"command\""}
{"error":"Unknown command '"'"'nope'"'"'"}
{"ok":null}
{"error":"Missing argument '"'"'path'"'"' for command '"'"'connect_device'"'"'"}
{"error":"No device is connected"}
{"error":"\"args\" must be an object"}
{"error":"Input line is not valid JSON"}'
check "batch answers" "$expected" "$out"

# batch answers each line as soon as it is read (flushed), before the input ends.
coproc CTL { "$ctl" batch; }
ctl_pid=$!  # the coprocess's, kept: bash unsets CTL_PID as soon as it ends
echo '{"command":"clear_debug_logs"}' >&"${CTL[1]}"
if read -r -t 10 line <&"${CTL[0]}"; then
  check "batch flushes each answer" '{"ok":null}' "$line"
else
  check "batch flushes each answer" '{"ok":null}' "(no answer within 10 s)"
fi
to_ctl=${CTL[1]}
exec {to_ctl}>&-
wait "$ctl_pid"

# Input that would overflow the stack (50 000 nested brackets) or hide behind a NUL is
# answered with an error, and the process goes on.
deep=$(printf '%*s' 50000 '' | tr ' ' '[')$(printf '%*s' 50000 '' | tr ' ' ']')
out=$({
  printf '{"command":"get_debug_logs","args":{"a":%s}}\n' "$deep"
  printf '{"command":"get_debug_logs"}\0{"command":"clear_debug_logs"}\n'
  printf '{"command":"clear_debug_logs"}\n'
} | "$ctl" batch)
status=$?
check "batch survives hostile input" 0 "$status"
expected='{"error":"Input line nests deeper than 64 levels"}
{"error":"Input line contains a NUL character"}
{"ok":null}'
check "batch refuses deep nesting and NUL" "$expected" "$out"
err=$("$ctl" call get_debug_logs "{\"a\":$deep}" 2>&1 >/dev/null); status=$?
check "call refuses deep nesting" "JSON-ARGS nests deeper than 64 levels" "$err"
check "call deep nesting status" 2 "$status"

# batch reads lines of at most 1 MiB: a longer one gets one error answer and is skipped
# without being held, and the batch goes on. A read error ends it with a message.
request() {  # a clear_debug_logs request padded to $1 bytes, and a newline
  local prefix='{"command":"clear_debug_logs","args":{"pad":"' suffix='"}}'
  printf '%s' "$prefix"
  head -c $(($1 - ${#prefix} - ${#suffix})) /dev/zero | tr '\0' x
  printf '%s\n' "$suffix"
}
overlong='{"error":"Input line is longer than 1 MiB (1048576 bytes); it was skipped"}'
out=$({ request 1048576; request 1048577; echo '{"command":"get_debug_logs"}'; } | "$ctl" batch)
status=$?
check "batch line limit" "{\"ok\":null}
$overlong
{\"ok\":[]}" "$out"
check "batch line limit status" 0 "$status"
coproc BIG { exec "$ctl" batch; }
big_pid=$!
{ request $((256 << 20)); echo '{"command":"get_debug_logs"}'; } >&"${BIG[1]}"
answers=()
while ((${#answers[@]} < 2)) && read -r -t 60 line <&"${BIG[0]}"; do answers+=("$line"); done
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$big_pid/status")
to_big=${BIG[1]}
exec {to_big}>&-
wait "$big_pid"
check "a 256 MiB line: one error, then the next answer" "$overlong {\"ok\":[]}" "${answers[*]}"
check "a 256 MiB line is never held in memory (peak ${peak_kb} kB)" 1 "$((peak_kb < 100 * 1024))"
err=$("$ctl" batch </ 2>&1 >/dev/null); status=$?
check "batch read error" "tavrikctl: could not read standard input: Is a directory (os error 21)" "$err"
check "batch read error status" 1 "$status"

# JSON lines carry C1 controls escaped (\u009b is CSI to many terminals), as valid JSON.
out=$(printf '%s\n' '{"command":"x\u009b[2J\u0085"}' | "$ctl" batch)
check "batch escapes C1 controls" '{"error":"Unknown command '"'"'x\u009b[2J\u0085'"'"'"}' "$out"

# Error text reaches the terminal with its control characters escaped.
err=$("$ctl" call connect_device '{"path":"/dev/x\u001b]0;owned\u0007\u009b"}' 2>&1 >/dev/null)
check "call escapes control characters" 'No supported Razer device found at /dev/x\x1b]0;owned\x07\u009b' "$err"

# call: result on stdout with status 0, error on stderr with status 1.
out=$("$ctl" call get_debug_logs 2>/dev/null); status=$?
check "call result" "[]" "$out"; check "call status" 0 "$status"
err=$("$ctl" call refresh_device_statez '{}' 2>&1 >/dev/null); status=$?
check "call error text" "Unknown command 'refresh_device_statez'" "$err"; check "call error status" 1 "$status"
err=$("$ctl" call connect_device '{"path":"/dev/tavrik-test-none"}' 2>&1 >/dev/null); status=$?
check "call connect error" "No supported Razer device found at /dev/tavrik-test-none" "$err"
check "call connect status" 1 "$status"
"$ctl" call get_debug_logs 'nope' >/dev/null 2>&1; check "call bad JSON status" 2 "$?"
"$ctl" --help | grep -q "batch"; check "help mentions batch" 0 "$?"
"$ctl" bogus >/dev/null 2>&1; check "unknown subcommand status" 2 "$?"

# --demo: a simulated mouse inside tavrikctl, so no root and no /dev node. As root, the
# checks run as an unprivileged user to show that nothing more is needed.
as_user=()
if (($(id -u) == 0)) && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
ctl_path=$(realpath "$ctl")
demo() { (cd / && "${as_user[@]}" "$ctl_path" "$@"); }
out=$(demo --demo list); status=$?
check "demo list" $'demo:00ab\tRazer Basilisk V3 Pro (wireless)\t1532:00ab\tinterface 0\tserial DEMO00AB0000001\tRazer Basilisk V3 Pro (demo)' "$out"
check "demo list status" 0 "$status"
out=$(demo --demo=0099 list | cut -f1-3)
check "demo of another model" $'demo:0099\tRazer Basilisk V3\t1532:0099' "$out"
out=$(demo --demo call get_info_state); status=$?
check "demo get_info_state status" 0 "$status"
check "demo get_info_state" '3 true' "$(jq -r '"\(.macroCount) \(.batteryPercent > 0)"' <<<"$out")"
out=$(printf '%s\n' \
  '{"command":"connect_device","args":{"path":"demo:00ab"}}' \
  '{"command":"set_dpi_xy","args":{"profile":"red","x":1234,"y":1234}}' \
  '{"command":"refresh_device_state","args":{"profile":"red"}}' \
  '{"command":"connect_device","args":{"path":"/dev/hidraw0"}}' | demo --demo batch | jq -c '.ok.basic.dpiXy // .error')
check "demo batch keeps its changes and lists no real node" '[800,800]
[1234,1234]
[1234,1234]
"No supported Razer device found at /dev/hidraw0"' "$out"
err=$(demo --demo=1234 list 2>&1); status=$?
check "demo with an unknown model" "Unknown demo model '1234': use 0099, 00aa or 00ab" "$err"
check "demo with an unknown model status" 2 "$status"
"$ctl" commands | grep -q start_demo; check "start_demo is the app's, not tavrikctl's" 1 "$?"

# --trace: the session recorded line by line, the serial replaced unless --keep-serial.
trace_dir=$(mktemp -d)
"$ctl" --demo --trace "$trace_dir/trace.jsonl" call get_info_state >/dev/null; status=$?
check "traced call status" 0 "$status"
check "trace header" 'tavrikctl Razer Basilisk V3 Pro (wireless) 171 replaced' \
  "$(head -n 1 "$trace_dir/trace.jsonl" | jq -r '"\(.program) \(.model) \(.productId) \(.serial)"')"
check "trace commands" 'connect_device get_info_state' \
  "$(jq -r 'select(.type == "command") | .name' "$trace_dir/trace.jsonl" | paste -sd ' ')"
check "trace ends" end "$(tail -n 1 "$trace_dir/trace.jsonl" | jq -r .type)"
check "trace holds no serial" 0 "$(grep -c DEMO00AB0000001 "$trace_dir/trace.jsonl")"
"$ctl" --demo --trace "$trace_dir/kept.jsonl" --keep-serial call get_info_state >/dev/null
check "--keep-serial keeps it" 1 "$(grep -q DEMO00AB0000001 "$trace_dir/kept.jsonl" && echo 1)"
err=$("$ctl" --demo --trace "$trace_dir/no/such/dir" list 2>&1); status=$?
check "unwritable trace" "1 Could not write the trace $trace_dir/no/such/dir: No such file or directory (os error 2)" \
  "$status $err"
err=$("$ctl" --demo --keep-serial list 2>&1); status=$?
check "--keep-serial without --trace" "2 --keep-serial goes with --trace FILE" "$status $err"
rm -rf "$trace_dir"

# doctor, selftest and diagnose against the demo's mouse: no machine to look at, so the
# doctor asks the platform only; the self-test's backup stays in memory.
out=$(demo --demo doctor --json); status=$?
check "demo doctor" "mice:ok answers:ok" "$(jq -r '[.[] | "\(.id):\(.verdict)"] | join(" ")' <<<"$out")"
check "demo doctor status" 0 "$status"
out=$(demo --demo selftest --write --yes --json); status=$?
check "demo selftest --write" "true null" "$(jq -r '"\(.passed) \(.backupPath)"' <<<"$out")"
check "demo selftest status" 0 "$status"
err=$(demo --demo selftest --write </dev/null 2>&1); status=$?
check "selftest --write without a terminal" \
  "tavrikctl: selftest: --write asks for confirmation on a terminal; without one, add --yes" "$err"
check "selftest --write without a terminal status" 2 "$status"
demo --demo selftest --yes >/dev/null 2>&1; check "selftest --yes without --write status" 2 "$?"
out=$(demo --demo diagnose); status=$?
check "demo diagnose status" 0 "$status"
check "demo diagnose leaves the serial out" "0 1" \
  "$(grep -c DEMO00AB0000001 <<<"$out") $(grep -c '== Self-test, read pass' <<<"$out")"
report_dir=$(mktemp -d)
chmod 0777 "$report_dir"
demo --demo diagnose --out="$report_dir/report.txt" >/dev/null 2>&1; status=$?
check "diagnose --out=FILE" "0 1" \
  "$status $(grep -c '== Self-test, read pass' "$report_dir/report.txt" 2>/dev/null)"
rm -rf "$report_dir"

# Options only some subcommands take reach those, and only those: (words | status | stderr).
option_cases=(
  "doctor --write|2|tavrikctl: unknown option --write (see tavrikctl --help)"
  "list --out x|2|tavrikctl: unknown option --out (see tavrikctl --help)"
  "--restore x dpi|2|tavrikctl: unknown option --restore (see tavrikctl --help)"
  "selftest --out x|2|tavrikctl: unknown option --out (see tavrikctl --help)"
  "--write selftest --restore x|2|tavrikctl: selftest: --restore excludes --write"
  "diagnose --out /nonexistent/x|1|tavrikctl: could not create /nonexistent/x: No such file or directory (os error 2)"
  "diagnose extra|2|tavrikctl: wrong arguments for diagnose (see tavrikctl help diagnose)"
  "man-sections extra|2|tavrikctl: wrong arguments for man-sections (see tavrikctl help man-sections)"
  "help man-sections|2|tavrikctl: no subcommand or command is called 'man-sections' (see tavrikctl --help)"
)
for case in "${option_cases[@]}"; do
  IFS='|' read -r words expected_status expected_err <<<"$case"
  read -ra args <<<"$words"
  err=$(demo --demo "${args[@]}" 2>&1 >/dev/null </dev/null); status=$?
  check "tavrikctl $words" "$expected_status $expected_err" "$status $err"
done

# YAML aliases count as what they repeat: nine levels of nine (a few hundred bytes standing
# for 9^9 values) are refused as soon as the values, or the characters of text they hold,
# pass their bound, in both imports; a text that repeats a list through an alias is read as
# written out. (The timeout only keeps
# a reader that expands everything from holding the test.)
yaml_dir=$(mktemp -d)
chmod 0755 "$yaml_dir"  # the demo runs as another user when root runs the tests
{
  echo 'a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]'
  for level in b c d e f g h i; do
    previous=$(tr 'b-i' 'a-h' <<<"$level")
    printf '%s: &%s [%s]\n' "$level" "$level" "$(printf "*$previous, %.0s" {1..8})*$previous"
  done
} >"$yaml_dir/bomb.yaml"
sed 's/lol/l/g' "$yaml_dir/bomb.yaml" >"$yaml_dir/letters.yaml"
bound='The text stands for more than 524288'
each='(each alias counted as what it repeats)'
err=$(timeout 60 "$ctl" profile import red "$yaml_dir/bomb.yaml" 2>&1); status=$?
check "profile import of an alias bomb" \
  "1 Could not parse profile YAML: $bound characters of text $each" "$status ${err% at line*}"
err=$(timeout 60 "$ctl" macro import "$yaml_dir/letters.yaml" 2>&1); status=$?
check "macro import of an alias bomb" \
  "1 Could not parse all-macros YAML: $bound values $each" "$status ${err% at line*}"
# A lone comma, which yaml-cpp reads as one empty document after another without end.
printf ',' >"$yaml_dir/comma.yaml"
err=$(timeout 60 "$ctl" profile import red "$yaml_dir/comma.yaml" 2>&1); status=$?
check "profile import of a lone comma" \
  "1 Could not parse profile YAML: The text is not a YAML document at line 1, column 1" "$status $err"
printf 'a: x\0y\n' >"$yaml_dir/nul.yaml"
err=$("$ctl" profile import red "$yaml_dir/nul.yaml" 2>&1); status=$?
check "profile import of a text holding a NUL" \
  "1 Could not parse profile YAML: The text contains a NUL character" "$status $err"
printf '%s\n' '"1": &ops' '  - [keyboard, {is_up: false, key: 4}]' '  - [keyboard, {is_up: true, key: 4}]' \
  '"7": *ops' >"$yaml_dir/aliases.yaml"
out=$(demo --demo macro import "$yaml_dir/aliases.yaml"); status=$?
check "macro import through an alias" "0 All macros imported (4 stored)." "$status $out"
rm -rf "$yaml_dir"

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "tavrikctl: all checks passed"
