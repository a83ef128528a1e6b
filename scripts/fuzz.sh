#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each for a bounded time on its seed corpus. Any crash,
# leak or undefined behaviour fails the run; the input that caused it is kept
# in build-fuzz/findings/ so it can become a regular test.
#   ORLUNE_FUZZ_SECONDS  time per target (default 20)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${ORLUNE_FUZZ_SECONDS:-20}
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORLUNE_SANITIZER=fuzzer -DORLUNE_FUZZ=ON -DORLUNE_BUILD_GUI=OFF -DORLUNE_BUILD_TESTS=OFF \
  -DORLUNE_WARNINGS_AS_ERRORS=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target orlune_fuzzers || exit 1

mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -name '*.seeds' -printf '%f\n' | sed 's/\.seeds$//' | sort)
passed=0 failed=0
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  while read -r seed; do
    [[ -n $seed && -e $seed ]] || continue
    if [[ -d $seed ]]; then
      # -size counts in bytes here: with a unit find rounds up, and "-1M" would
      # match only empty files.
      find "$seed" -maxdepth 1 -type f -size -1048576c -exec cp {} "$corpus/" \;
    else
      cp "$seed" "$corpus/"
    fi
  done <"$build/fuzz/$target.seeds"
  log="$build/$target.log"
  ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=262144 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$corpus" >"$log" 2>&1
  rc=$?
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$')
  if ((rc == 0)); then
    echo "fuzz $target: ${runs:-?} executions, no finding"
    passed=$((passed + 1))
  else
    echo "fuzz $target: FAILED after ${runs:-?} executions (see $log)"
    grep -E 'ERROR|runtime error|SUMMARY' "$log" | head -n 5
    failed=$((failed + 1))
  fi
  rm -rf "$corpus"
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
