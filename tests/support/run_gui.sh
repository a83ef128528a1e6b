#!/usr/bin/env bash
# Runs a command on a private Xvfb display inside its own D-Bus session, so
# GUI tests neither share focus with one another nor touch the user's session.
set -uo pipefail

display_file=$(mktemp)
Xvfb -displayfd 4 -nolisten tcp -screen 0 1280x1024x24 4>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT

for _ in $(seq 1 100); do
  [[ -s $display_file ]] && break
  sleep 0.05
done
if [[ ! -s $display_file ]]; then
  echo "run_gui: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"
dbus-run-session -- "$@"
