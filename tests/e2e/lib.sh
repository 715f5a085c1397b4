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
