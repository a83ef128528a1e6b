#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every test registered for Windows, cross-built with mingw-w64 and run under
# Wine through ctest's cross-compiling emulator (tests/windows/wine_test.sh:
# one fresh Wine prefix per test). The tests that need Linux services (Xvfb,
# D-Bus, Speech Dispatcher, the Secret Service, AT-SPI, Orca) are registered
# for Linux only, so the Windows build's ctest list is the set to run, less
# the benchmarks and the few test cases below that Wine itself cannot pass.
#   scripts/windows/test.sh [BUILD_DIR]
# ORLUNE_JOBS caps the parallel jobs. Ends with ctest's summary and status.
set -uo pipefail
# Read whole before it runs: a run goes on unharmed if the file changes meanwhile.
{
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$root/build-windows-tests}
jobs=$(nproc)
if [[ -n ${ORLUNE_JOBS:-} ]] && ((ORLUNE_JOBS < jobs)); then
  jobs=$ORLUNE_JOBS
fi
# Test cases that fail for a reason of Wine's, not the program's, left out by
# gtest's negative filter in every test program (one line each: why).
wine_gaps=(
  # 500,000 WebSocket frames in 60 s: through Wine's sockets the client reads
  # about 8,000 frames/s here (250,000/s on Linux), so the flood outlasts it.
  'SessionUnderFaults.AFloodOfReportsLeavesTheWindowAnsweringAndTheLogShort'
  'ZavroClientUnderFaults.AFloodOfReportsIsCollapsedIntoAFewLines'
)
export GTEST_FILTER="-$(IFS=':'; echo "${wine_gaps[*]}")"

deps=$("$root/scripts/windows/build-deps.sh" | tail -n 1) || exit 1
if ! cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DORLUNE_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DORLUNE_BUILD_TESTS=ON -DORLUNE_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tests/windows/wine_test.sh" \
    >"$build_dir.configure.log" 2>&1; then
  cat "$build_dir.configure.log"
  exit 1
fi

filter=(-LE bench)
# orlune_add_test names each test after its target.
mapfile -t tests < <(ctest --test-dir "$build_dir" -N "${filter[@]}" |
  sed -n 's/^ *Test *#[0-9]*: //p')
if ((${#tests[@]} == 0)); then
  echo "test: no tests registered in $build_dir" >&2
  exit 1
fi
cmake --build "$build_dir" -j "$jobs" --target "${tests[@]}" || exit 1
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure "${filter[@]}"
exit
}
