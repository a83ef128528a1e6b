#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the two cases of the reading-lag benchmark at the same time, each next
# to its own private Speech Dispatcher (one server speaks one text at a time,
# so sharing one would slow both). The capture modules take 1.5 s per text
# divided by the benchmark's time scale.
#   run_lag_bench.sh BENCHMARK_EXECUTABLE
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wrapper=$here/../support/run_speechd.sh
bench=$1
export ORLUNE_SPEECHD_DELAY=0.1875

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$wrapper" "$bench" --gtest_filter='*WithoutCatchingUp*' >"$out/without.txt" 2>&1 &
without=$!
"$wrapper" "$bench" --gtest_filter='*WithCatchingUp*' >"$out/with.txt" 2>&1 &
with=$!
wait "$without"
without_rc=$?
wait "$with"
with_rc=$?
cat "$out/without.txt" "$out/with.txt"
((without_rc == 0 && with_rc == 0))
