#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows program's start-up check under Wine: starts Orlune.exe in a fresh
# Wine prefix on a private display, reads its main window over MSAA from
# another process (msaa_probe.exe), checks every control's name and role and
# that the focus starts in the link field, opens the Options dialog and the
# Reading options and checks their controls' names the same way, closes the window with WM_CLOSE and
# requires the program to exit with status 0.
#   startup_check.sh ORLUNE_EXE MSAA_PROBE_EXE [RESOURCE_PROBE_EXE]
# With RESOURCE_PROBE_EXE it first reads the program's version (which must be
# the project's), icon and manifest through Windows' own calls.
# Run it through tests/support/run_gui.sh and tests/windows/wine_session.sh
# (scripts/windows/check.sh does).
set -uo pipefail

orlune=${1:?usage: startup_check.sh ORLUNE_EXE MSAA_PROBE_EXE}
probe=${2:?usage: startup_check.sh ORLUNE_EXE MSAA_PROBE_EXE}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${WINEPREFIX:?run inside tests/windows/wine_session.sh}"

resources=${3:-}
if [[ -n $resources ]]; then
  version=$(sed -n 's/^project(Orlune VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
  wine "$resources" "$(winepath -w "$orlune")" "$version" || { echo "FAIL: Orlune.exe's resources"; exit 1; }
fi

wine "$orlune" >"$WINEPREFIX/orlune.log" 2>&1 &
orlune_pid=$!

wine "$probe" Orlune --expect "$(winepath -w "$here/main_window.msaa")" \
  --focus "YouTube livestream link" --press Options
probe_status=$?
# The Options dialog, opened by the press: read, then closed as Escape does.
wine "$probe" Options --expect "$(winepath -w "$here/options_dialog.msaa")" --close
options_status=$?
((probe_status == 0)) && probe_status=$options_status
for _ in $(seq 1 50); do
  wine "$probe" Options --wait-ms 100 >/dev/null 2>&1 || break
  sleep 0.2
done
# The Reading options the same way, their page tabs named.
wine "$probe" Orlune --press Reading >/dev/null
wine "$probe" "Reading options" --expect "$(winepath -w "$here/reading_dialog.msaa")" --close
reading_status=$?
((probe_status == 0)) && probe_status=$reading_status
for _ in $(seq 1 50); do
  wine "$probe" "Reading options" --wait-ms 100 >/dev/null 2>&1 || break
  sleep 0.2
done
wine "$probe" Orlune --close >/dev/null

# A clean close ends the program within seconds; one that hangs is a failure.
exit_status=
for _ in $(seq 1 300); do
  if ! kill -0 "$orlune_pid" 2>/dev/null; then
    wait "$orlune_pid"
    exit_status=$?
    break
  fi
  sleep 0.1
done
if [[ -z $exit_status ]]; then
  echo "FAIL: Orlune.exe did not exit within 30 s of WM_CLOSE"
  kill "$orlune_pid" 2>/dev/null
  exit 1
fi
echo "Orlune.exe exit status after WM_CLOSE: $exit_status"
if ((exit_status != 0)); then
  echo "FAIL: Orlune.exe did not exit cleanly; its output:"
  cat "$WINEPREFIX/orlune.log"
  exit 1
fi
exit "$probe_status"
