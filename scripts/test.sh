#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds Orlune five ways and runs the suite:
#   build/       the whole program and every test (GUI tests on private Xvfb displays)
#   build-asan/  the whole program and its tests with AddressSanitizer and
#                UndefinedBehaviorSanitizer (GUI, accessibility and end-to-end too)
#   build-tsan/  the core and adapters with ThreadSanitizer
#   build-fuzz/  libFuzzer targets run for a bounded time (scripts/fuzz.sh)
#   build-windows-tests/  the Windows program and its tests, cross-built with
#                mingw-w64 and run under Wine (scripts/windows/)
# It ends with one line that adds up all runs.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/setup.sh" || exit 1

# The Windows dependencies take most of the Windows stage when they are not
# cached (about 17 minutes on two CPUs). They are built at idle priority while
# the Linux stages run, in the CPU time those leave over waiting on displays,
# timers and servers; a Linux build or test always goes first.
windows_setup_log="$root/build-windows.setup.log"
deps_log="$root/build-windows-deps.log"
deps_pid=
idle=(nice -n 19)
chrt --idle 0 true 2>/dev/null && idle=(chrt --idle 0)
ionice -c 3 true 2>/dev/null && idle+=(ionice -c 3)
# signal_windows_deps SIGNAL: to the background build and every process it started.
signal_windows_deps() {
  [[ -n $deps_pid ]] && kill "-$1" -- "-$deps_pid" 2>/dev/null
  return 0
}
if bash "$root/scripts/windows/setup.sh" >"$windows_setup_log" 2>&1; then
  # A process group of its own, to be held and stopped whole; not a session of
  # its own, which the kernel would give an equal share of the CPU.
  set -m
  "${idle[@]}" bash "$root/scripts/windows/build-deps.sh" >"$deps_log" 2>&1 </dev/null &
  deps_pid=$!
  set +m
  trap 'signal_windows_deps TERM; signal_windows_deps CONT' EXIT
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp"

passed=0
failed=0
status=0

# run_suite NAME BUILD_DIR CTEST_ARGS... -- CMAKE_ARGS...
run_suite() {
  local name=$1 dir=$2
  shift 2
  local ctest_args=()
  while (($#)) && [[ $1 != -- ]]; do ctest_args+=("$1"); shift; done
  shift
  echo "=== $name: configure and build in $dir"
  if ! cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >"$root/$dir.configure.log" 2>&1; then
    cat "$root/$dir.configure.log"
    echo "=== $name: configuration failed"
    failed=$((failed + 1)); status=1; return
  fi
  if ! cmake --build "$root/$dir" -j "$jobs"; then
    echo "=== $name: build failed"
    failed=$((failed + 1)); status=1; return
  fi
  echo "=== $name: tests"
  # ctest keeps only the first -LE it is given: a suite's own exclusions
  # replace the default one (which they include).
  ((${#ctest_args[@]})) || ctest_args=(-LE bench)
  run_ctest "$root/$dir/ctest.log" --test-dir "$root/$dir" -j "$jobs" "${ctest_args[@]}"
  check_gtk_criticals "$name" "$root/$dir/Testing/Temporary/LastTest.log"
  # Benchmarks with limits run alone, after everything else, so that other
  # tests do not load the machine while they measure.
  if [[ $name == "full suite" ]]; then
    # Some tests measure what users wait for; their figures are kept here.
    echo "=== $name: figures the tests measured"
    grep -hE '\[ figure +\]|to speech server: median' \
      "$root/$dir/Testing/Temporary/LastTest.log" 2>/dev/null | sed -E 's/^[0-9]+: //' || true
    echo "=== $name: benchmarks, one at a time"
    signal_windows_deps STOP # held while the benchmarks measure
    run_ctest "$root/$dir/ctest-bench.log" --test-dir "$root/$dir" -L bench --verbose
    signal_windows_deps CONT
  fi
}

# check_gtk_criticals NAME LOG: GTK reports a misused widget as a critical on
# standard error and carries on, so a test passes over it; any such line in
# the output of the tests (passed ones too, which LOG holds) fails the run.
check_gtk_criticals() {
  local criticals
  criticals=$(grep -E 'Gtk-CRITICAL' "$2" 2>/dev/null)
  if [[ -n $criticals ]]; then
    echo "=== $1: GTK criticals in the tests' output:"
    head -n 20 <<<"$criticals"
    failed=$((failed + 1)); status=1
  fi
}

# run_ctest LOG CTEST_ARGS...: runs ctest and adds its counts to the totals.
run_ctest() {
  local log=$1
  shift
  ctest --output-on-failure "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n $line ]]; then
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  elif ((rc != 0)) && ! grep -q 'No tests were found' "$log"; then
    failed=$((failed + 1))
  fi
  if ((rc != 0)) && ! grep -q 'No tests were found' "$log"; then
    status=1
  fi
}

# add_counts LOG RC PATTERN SED: adds the counts of a script's summary line,
# which SED turns into "TOTAL FAILED" (TOTAL may be a sum such as 3+0).
add_counts() {
  local log=$1 rc=$2 line counts
  line=$(grep -E "$3" "$log" | tail -n 1)
  if [[ -n $line ]]; then
    counts=$(sed -E "$4" <<<"$line")
    local total=$((${counts% *})) bad=${counts#* }
    passed=$((passed + total - bad)); failed=$((failed + bad))
  elif ((rc != 0)); then
    failed=$((failed + 1))
  fi
  ((rc == 0)) || status=1
}

core_only=(-DORLUNE_BUILD_GUI=OFF -DORLUNE_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug)
run_suite "full suite" build -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The package check and the Windows sources need no second run.
run_suite "address+undefined sanitizers" build-asan -LE 'bench|windows|package' -- \
  -DORLUNE_SANITIZER=address -DORLUNE_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
run_suite "thread sanitizer" build-tsan -LE 'gui|a11y|bench|e2e|windows|package' -- \
  -DORLUNE_SANITIZER=thread "${core_only[@]}"

echo "=== fuzzing: every parser of outside input for a bounded time"
fuzz_log="$root/build-fuzz.log"
bash "$root/scripts/fuzz.sh" 2>&1 | tee "$fuzz_log"
add_counts "$fuzz_log" "${PIPESTATUS[0]}" '^fuzz: [0-9]+ passed, [0-9]+ failed' \
  's/^fuzz: ([0-9]+) passed, ([0-9]+) failed.*/\1+\2 \2/'

# The Windows program, cross-built from Debian's source packages: every test
# the Windows build registers, under Wine, then Orlune.exe's start-up check in
# the same build folder (scripts/windows/test.sh and check.sh).
echo "=== windows: the Windows build, its tests under Wine and its start-up check"
if [[ -z $deps_pid ]]; then
  cat "$windows_setup_log"
  echo "=== windows: set-up failed"
  failed=$((failed + 1)); status=1
else
  wait_start=$SECONDS
  wait "$deps_pid"
  deps_rc=$?
  deps_pid=
  echo "=== windows: dependencies ready, $((SECONDS - wait_start)) s waited for them"
  grep -E '^build-deps: ' "$deps_log"
  if ((deps_rc != 0)); then
    echo "=== windows: the dependency build failed"
    failed=$((failed + 1)); status=1
  else
    windows_dir="$root/build-windows-tests"
    windows_log="$windows_dir.log"
    bash "$root/scripts/windows/test.sh" "$windows_dir" 2>&1 | tee "$windows_log"
    windows_rc=${PIPESTATUS[0]}
    add_counts "$windows_log" "$windows_rc" \
      'tests passed, [0-9]+ tests? failed out of [0-9]+' \
      's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2 \1/'
    check_log="$root/build-windows-check.log"
    bash "$root/scripts/windows/check.sh" "$windows_dir" 2>&1 | tee "$check_log"
    check_rc=${PIPESTATUS[0]}
    add_counts "$check_log" "$check_rc" '^windows: [0-9]+ passed, [0-9]+ failed' \
      's/^windows: ([0-9]+) passed, ([0-9]+) failed.*/\1+\2 \2/'
  fi
fi

echo
echo "total: $passed passed, $failed failed"
exit "$status"
