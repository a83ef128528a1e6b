#!/usr/bin/env bash
# The tests that build for Windows, cross-built with mingw-w64 and run under
# Wine through ctest's cross-compiling emulator (tests/windows/wine_test.sh:
# one fresh Wine prefix per test).
#   scripts/windows/test.sh [BUILD_DIR]
# The other test targets still use POSIX-only test support code (setenv,
# mkdtemp, posix_spawn, sockets) and do not build for Windows yet.
# ORLUNE_JOBS caps the parallel jobs.
set -uo pipefail
# Read whole before it runs: a run goes on unharmed if the file changes meanwhile.
{
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$root/build-windows-tests}
jobs=$(nproc)
if [[ -n ${ORLUNE_JOBS:-} ]] && ((ORLUNE_JOBS < jobs)); then
  jobs=$ORLUNE_JOBS
fi
portable=(common_test audio_test zavro_protocol_test speech_outputs_test wx_text_test
  accessibility_answers_test sound_output_test)

deps=$("$root/scripts/windows/build-deps.sh" | tail -n 1) || exit 1
if ! cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DORLUNE_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORLUNE_BUILD_TESTS=ON -DORLUNE_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tests/windows/wine_test.sh" \
    >"$build_dir.configure.log" 2>&1; then
  cat "$build_dir.configure.log"
  exit 1
fi
cmake --build "$build_dir" -j "$jobs" --target "${portable[@]}" || exit 1
pattern="^($(IFS='|'; echo "${portable[*]}"))\$"
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure -R "$pattern"
exit
}
