#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build and its start-up check, as one command: builds the
# dependencies (when not cached) and Orlune.exe, cross-builds the MSAA probe,
# then starts the program under Wine, reads its main window's accessibility
# tree and closes it (tests/windows/startup_check.sh). Ends with one line:
#   windows: N passed, N failed
#   scripts/windows/check.sh [BUILD_DIR]
# BUILD_DIR defaults to build-windows-mingw; a folder test.sh has configured
# and built is used as it is, so only what the program adds is built.
# ORLUNE_JOBS caps the parallel jobs.
set -uo pipefail
# Read whole before it runs: a run goes on unharmed if the file changes meanwhile.
{

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$root/build-windows-mingw}
passed=0
failed=0
start=$SECONDS

step() { # NAME COMMAND...
  local name=$1
  shift
  echo "=== windows: $name"
  if "$@"; then
    passed=$((passed + 1))
    return 0
  fi
  echo "=== windows: $name FAILED"
  failed=$((failed + 1))
  return 1
}

build() {
  exe=$("$root/scripts/windows/build.sh" "$build_dir" | tail -n 1) && [[ -f $exe ]]
}

build_probe() {
  probe=$build_dir/msaa_probe.exe
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -municode -DUNICODE \
    -D_UNICODE -static -o "$probe" "$root/tests/windows/msaa_probe.cpp" \
    -loleacc -lole32 -loleaut32 -luuid &&
    resource_probe=$build_dir/resource_probe.exe &&
    x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -municode -DUNICODE \
      -D_UNICODE -static -o "$resource_probe" "$root/tests/windows/resource_probe.cpp" -lversion
}

startup() {
  command -v wine >/dev/null || { echo "wine is not installed (run scripts/windows/setup.sh)"; return 1; }
  "$root/tests/support/run_gui.sh" "$root/tests/windows/wine_session.sh" \
    "$root/tests/windows/startup_check.sh" "$exe" "$probe" "$resource_probe" 2> >(grep -v -e 'wine32 is missing' \
    -e 'multiarch needs' -e 'dpkg --add-architecture' -e 'apt-get install wine32' \
    -e 'Failed to set fd limit' >&2)
}

if step "build Orlune.exe" build && step "build the MSAA probe" build_probe; then
  step "start-up check under Wine" startup
fi
echo "windows: $((SECONDS - start)) s"
echo "windows: $passed passed, $failed failed"
((failed == 0))
exit
}
