#!/usr/bin/env bash
# Runs a command inside its own D-Bus session next to a private Speech
# Dispatcher with the system's default configuration on this machine without
# audio: the server takes a text, begins it and never ends it, and soon stops
# answering altogether (a common broken state). Only SIGKILL ends it.
# The command sees SPEECHD_ADDRESS naming that server's socket.
set -uo pipefail

if [[ ${1:-} != --inside ]]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift

dir=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill -9 "$server_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_RUNTIME_DIR=$dir/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$dir/log"
chmod 700 "$XDG_RUNTIME_DIR"

socket=$dir/run/speechd.sock
speech-dispatcher -d -C /etc/speech-dispatcher -c unix_socket -S "$socket" -t 0 -L "$dir/log" \
  -P "$dir/speechd.pid" >"$dir/log/server.out" 2>&1
for _ in $(seq 1 100); do
  [[ -S $socket && -s $dir/speechd.pid ]] && break
  sleep 0.05
done
if [[ ! -S $socket ]]; then
  echo "run_speechd_default: Speech Dispatcher did not start" >&2
  cat "$dir/log/server.out" >&2
  exit 1
fi
server_pid=$(cat "$dir/speechd.pid")
export SPEECHD_ADDRESS=unix_socket:$socket
"$@"
