#!/usr/bin/env bash
# Runs a command in a fresh Wine prefix of its own, removed afterwards, so no
# run sees another's leftovers (a crashed run's %TEMP%, saved settings). Start
# it on a display: tests/support/run_gui.sh gives a private Xvfb one.
#   wine_session.sh COMMAND [ARGS...]   (COMMAND runs with WINEPREFIX set)
set -uo pipefail

command -v wine >/dev/null || { echo "wine_session: wine is not installed" >&2; exit 1; }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/orlune-wine.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No crash dialog (winedbg would wait for a user forever), and no offer to
# install Mono or Gecko into the new prefix.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT

if ! wineboot -i >"$prefix.boot.log" 2>&1; then
  cat "$prefix.boot.log" >&2
  echo "wine_session: the Wine prefix could not be made" >&2
  rm -f "$prefix.boot.log"
  exit 1
fi
rm -f "$prefix.boot.log"
wineserver -w 2>/dev/null
"$@"
