#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command in a fresh Wine prefix of its own, removed afterwards, so no
# run sees another's leftovers (a crashed run's %TEMP%, saved settings). Start
# it on a display: tests/support/run_gui.sh gives a private Xvfb one.
#   wine_session.sh COMMAND [ARGS...]   (COMMAND runs with WINEPREFIX set)
# Making a prefix takes Wine several seconds, so each run's prefix is a copy
# of a pristine one made once per Wine version and kept in
#   ${ORLUNE_WINE_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orlune/wine-prefix}/<version>
set -uo pipefail

command -v wine >/dev/null || { echo "wine_session: wine is not installed" >&2; exit 1; }

export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No crash dialog (winedbg would wait for a user forever), and no offer to
# install Mono or Gecko into the new prefix.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

cache=${ORLUNE_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orlune/wine-prefix}
pristine=$cache/$(wine --version | tr -c 'A-Za-z0-9.-' '_')

# Makes the pristine prefix unless it is there; parallel runs wait for the
# first one's, and a prefix appears only complete (made aside, then renamed).
make_pristine() {
  mkdir -p "$cache" || return 1
  (
    flock 9 || exit 1
    [[ -d $pristine ]] && exit 0
    new=$(mktemp -d "$cache/.new.XXXXXX") || exit 1
    if ! WINEPREFIX=$new wineboot -i >"$new.log" 2>&1; then
      cat "$new.log" >&2
      rm -rf "$new" "$new.log"
      exit 1
    fi
    WINEPREFIX=$new wineserver -w 2>/dev/null
    rm -f "$new.log"
    mv "$new" "$pristine"
  ) 9>"$cache/.lock"
}

if ! make_pristine; then
  echo "wine_session: the Wine prefix could not be made" >&2
  exit 1
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/orlune-wine.XXXXXX")
export WINEPREFIX=$prefix
cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT

if ! cp -a "$pristine/." "$prefix/"; then
  echo "wine_session: the Wine prefix could not be copied from $pristine" >&2
  exit 1
fi
"$@"
