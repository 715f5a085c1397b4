#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers' include trees refuse an upward include: a file compiled with the include
# directories of one layer cannot include a header of a layer above it (or beside it), and
# the same include compiles with the directories of the layer that owns the header, so the
# refusal is the tree's and not a header that is gone.
#
#   include_trees_test.sh CXX  HEADER REFUSING_DIRS OWNER_DIRS  [HEADER REFUSING_DIRS OWNER_DIRS]...
#
# The directories of a layer are the include path its sources compile with, ':'-separated.
set -u
cxx=$1
shift
failures=0

compile() {  # header, directories (':'-separated); prints the compiler's messages
  local header=$1 dirs=$2 flags=() dir
  IFS=: read -r -a dirs <<<"$dirs"
  for dir in "${dirs[@]}"; do flags+=("-I$dir"); done
  printf '#include "%s"\n' "$header" |
    "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>&1
}

while (($# >= 3)); do
  header=$1 refusing=$2 owner=$3
  shift 3
  if out=$(compile "$header" "$refusing"); then
    echo "FAIL: $header compiles from a layer below its own"
    failures=$((failures + 1))
  elif ! grep -q -F "$header: No such file or directory" <<<"$out"; then
    echo "FAIL: $header from a layer below: not refused as missing:"
    echo "$out" | head -5
    failures=$((failures + 1))
  fi
  if ! out=$(compile "$header" "$owner"); then
    echo "FAIL: $header does not compile in its own layer:"
    echo "$out" | head -5
    failures=$((failures + 1))
  fi
done
if (($#)); then
  echo "usage: include_trees_test.sh CXX [HEADER REFUSING_DIRS OWNER_DIRS]..." >&2
  exit 2
fi
((failures == 0)) && echo "include trees: every upward include refused"
exit $((failures > 0))
