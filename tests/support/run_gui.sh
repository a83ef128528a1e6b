#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on a private Xvfb display inside its own D-Bus session, so
# GUI tests neither share focus with one another nor touch the user's session.
set -uo pipefail

display_file=$(mktemp)
xvfb_pid=
trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null; rm -f "$display_file"' EXIT

# Xvfb picks a free display itself and writes its number once it accepts
# connections. Under heavy parallel load a start can still fail; try again.
start_display() {
  : >"$display_file"
  Xvfb -displayfd 4 -nolisten tcp -screen 0 1280x1024x24 4>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    if [[ -s $display_file ]]; then
      local number
      number=$(head -n 1 "$display_file")
      if kill -0 "$xvfb_pid" 2>/dev/null && [[ -S /tmp/.X11-unix/X$number ]]; then
        export DISPLAY=":$number"
        return 0
      fi
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  return 1
}

for attempt in 1 2 3; do
  start_display && break
  echo "run_gui: Xvfb did not start (attempt $attempt)" >&2
  ((attempt == 3)) && exit 1
done
dbus-run-session -- "$@"
