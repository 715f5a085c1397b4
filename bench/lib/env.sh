# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the page benchmarks: finds (or configures) the build tree, builds what the
# benchmark names, and exports what the end-to-end harness reads.
#   bench_build TARGET...
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVRIK_BUILD_DIR:-$root/build}

bench_build() {
  if [[ ! -f $build/build.ninja && ! -f $build/Makefile ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DTAVRIK_BUILD_TESTS=ON >/dev/null
  fi
  cmake --build "$build" -j2 --target "$@" >/dev/null
  export TAVRIK_APP=$build/src/app/tavrik-automation
  export TAVRIK_HIDSIM=$build/tools/hidsim/tavrik-hidsim
  export TAVRIK_E2E_OUT=${TAVRIK_E2E_OUT:-$build/bench-out}
}
