#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows program Orlune.exe on Linux: the dependencies come from
# build-deps.sh's cache (built first when missing), then the project is
# cross-compiled with mingw-w64 (the settings of the CMake preset "windows-mingw").
#   scripts/windows/build.sh [BUILD_DIR] [CMAKE_ARGS...]
# BUILD_DIR defaults to build-windows-mingw in the checkout. ORLUNE_JOBS caps
# the parallel jobs (default: all CPUs). Prints the path of Orlune.exe last.
set -euo pipefail
# Read whole before it runs: a run goes on unharmed if the file changes meanwhile.
{

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$root/build-windows-mingw}
shift || true
jobs=$(nproc)
if [[ -n ${ORLUNE_JOBS:-} ]] && ((ORLUNE_JOBS < jobs)); then
  jobs=$ORLUNE_JOBS
fi

start=$SECONDS
deps=$("$root/scripts/windows/build-deps.sh" | tail -n 1)
export ORLUNE_WINDOWS_DEPS=$deps

orlune_start=$SECONDS
log=$build_dir.configure.log
# A new folder gets the program alone; one configured before (the tests' own,
# from test.sh) keeps its options, so its libraries are not built twice.
options=()
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  options=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
    -DCMAKE_BUILD_TYPE=Release -DORLUNE_BUILD_TESTS=OFF)
fi
mkdir -p "$build_dir"
if ! cmake -S "$root" -B "$build_dir" "${options[@]}" -DORLUNE_WINDOWS_DEPS="$deps" "$@" \
    >"$log" 2>&1; then
  cat "$log" >&2
  echo "build: configuration failed" >&2
  exit 1
fi
cmake --build "$build_dir" -j "$jobs" --target Orlune >&2
echo "build: Orlune.exe $((SECONDS - orlune_start)) s, with dependencies $((SECONDS - start)) s" >&2
echo "$build_dir/src/Orlune.exe"
exit
}
