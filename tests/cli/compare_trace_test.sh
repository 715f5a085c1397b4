#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/compare-trace: the recorded traces of the simulated mice match them; a reply changed
# in a trace is listed with its exchange and byte, and the exit status says so.
set -u
tool=$1
traces=$2
export TAVRIK_COMPARE_TRACE=$tool
compare=$(dirname "$0")/../../tools/compare-trace
failures=0
check() {  # name, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"
    failures=$((failures + 1))
  fi
}

for trace in "$traces"/sim-*.jsonl; do
  out=$("$compare" "$trace"); status=$?
  check "$(basename "$trace") matches" "0 all" "$status $(cut -d ' ' -f 2 <<<"$out")"
done

# Byte 9 of the last reply of exchange 3 (its second argument byte), changed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trace=$traces/sim-0099-reads.jsonl
jq -c 'if .type == "exchange" and .n == 3 then
         .replies[-1].got |= (.[0:18] + (if .[18:20] == "ee" then "ef" else "ee" end) + .[20:])
       else . end' "$trace" >"$work/changed.jsonl"
line=$(grep -n '"n":3,' "$work/changed.jsonl" | cut -d : -f 1)
code=$(jq -r 'select(.type == "exchange" and .n == 3) | .code' "$trace")
was=$(jq -r 'select(.type == "exchange" and .n == 3) | .replies[-1].got[18:20]' "$trace")
now=$(jq -r 'select(.type == "exchange" and .n == 3) | .replies[-1].got[18:20]' "$work/changed.jsonl")
attempt=$(jq -r 'select(.type == "exchange" and .n == 3) | .replies[-1].attempt' "$trace")
out=$("$compare" "$work/changed.jsonl"); status=$?
check "a changed reply fails" 1 "$status"
check "a changed reply is listed" \
  "exchange 3 (line $line) cmd $code attempt $attempt: byte 9: trace 0x$now, simulated 0x$was" \
  "$(head -n 1 <<<"$out")"
check "the summary counts it" "compare-trace: 1 of" "$(tail -n 1 <<<"$out" | cut -d ' ' -f 1-3)"

err=$("$compare" "$work/none.jsonl" 2>&1); status=$?
check "an unreadable trace" "2 compare-trace: Could not read $work/none.jsonl" "$status $err"

# A malformed trace: refused with the line and the field, exit status 2, never an abort.
line=$(grep -n '"n":3,' "$trace" | cut -d : -f 1)
while IFS='|' read -r edit expected; do
  jq -c "$edit" "$trace" >"$work/malformed.jsonl"
  err=$("$compare" "$work/malformed.jsonl" 2>&1 >/dev/null); status=$?
  check "malformed: $edit" "2 compare-trace: $work/malformed.jsonl: $expected" "$status $err"
done <<EOF
if .type == "exchange" and .n == 3 then .code = 5 else . end|line $line: "code" must be text
if .type == "exchange" and .n == 3 then .n = "one" else . end|line $line: "n" must be a whole number
if .type == "trace" then .format = "1" else . end|line 1: "format" must be a whole number
if .type == "exchange" and .n == 3 then del(.replies) else . end|line $line: "replies" is missing
if .type == "exchange" and .n == 3 then .replies[0].errno = -5 else . end|line $line: "replies" item 1: "errno" must be an error number from 1 to 4095
if .type == "exchange" and .n == 3 then .sent = "00" else . end|line $line: "sent" is not a 90-byte report
EOF

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "compare-trace: all checks passed"
