# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Helpers for end-to-end scripts that run inside tools/with-simulated-mice and talk to one
# long-running `tavrikctl batch` process.
failures=0

check() {  # name, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"
    echo "  expected: $2"
    echo "  actual:   $3"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

# Runs tavrikctl once a case and checks its exit status, and that what it printed (standard
# output and error together) matches the case's pattern. A case: the arguments (split at
# spaces) | the exit status | an extended regular expression. With --one-line, what it
# printed must also be one line.
check_cases() {  # tavrikctl path, [--one-line], cases...
  local ctl=$1 one_line=0
  shift
  if [[ ${1-} == --one-line ]]; then
    one_line=1
    shift
  fi
  local case words status pattern out got
  local -a args
  for case in "$@"; do
    IFS='|' read -r words status pattern <<<"$case"
    read -ra args <<<"$words"
    out=$("$ctl" "${args[@]}" 2>&1)
    got=$?
    check "tavrikctl $words: status" "$status" "$got"
    if ((one_line)); then
      check "tavrikctl $words: one line" 1 "$(wc -l <<<"$out")"
    fi
    if ! grep -Eq -- "$pattern" <<<"$out"; then
      check "tavrikctl $words: output matches $pattern" "a match" "$out"
    fi
  done
}

start_batch() {  # tavrikctl path, then options before the subcommand (such as --trace FILE)
  coproc BATCH { "$@" batch; }
  batch_pid=$!  # the coprocess's, kept: bash unsets BATCH_PID as soon as it ends
}

# Sends one request line and prints the one answer line. Call it as `x=$(ask ...)`, never
# inside a pipeline: bash does not pass the coprocess's descriptors to pipeline members.
ask() {
  echo "$1" >&"${BATCH[1]}"
  local line
  if ! read -r -t 60 line <&"${BATCH[0]}"; then
    echo '{"error":"no answer from tavrikctl batch"}'
    return
  fi
  echo "$line"
}

# Writes one fault line to the simulated mice's control file.
inject() {
  echo "$1" >"$TAVRIK_SIM_DIR/control"
}

sim_state() {
  cat "$TAVRIK_SIM_DIR/state"
}

stop_batch() {
  local to_batch=${BATCH[1]}
  exec {to_batch}>&-
  wait "$batch_pid"
  check "tavrikctl batch exit status" 0 "$?"
}

summary() {
  if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
