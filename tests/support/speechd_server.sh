# SPDX-License-Identifier: MIT
# Sourced, with no arguments, by the run_speechd*.sh wrappers, each of which
# runs a command next to a private Speech Dispatcher of its own kind. The
# wrappers differ only in the server's configuration and what they tell the
# command, so everything around that lives here. Sourcing this file:
# - runs the wrapper again inside its own D-Bus session (so the command's
#   speech never reaches, or starts, a server of the user's);
# - makes a temporary folder, $speechd_dir, that HOME and the XDG folders point
#   into and that is removed, with the server, when the wrapper exits.
# The wrapper then writes its configuration (speechd_recording_conf helps),
# calls speechd_start with the configuration folder and runs "$@".
set -uo pipefail

if [[ ${1:-} != --inside ]]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift

speechd_dir=$(mktemp -d)
# A server in a broken state ignores SIGTERM: a wrapper that starts one sets
# this so that the server is killed at once instead of after two seconds.
speechd_kill_at_once=
# The server's id is read from its pid file only now: on a loaded machine the
# file may be written after speechd_start stopped waiting for it.
speechd_cleanup() {
  local pid
  pid=$(cat "$speechd_dir/speechd.pid" 2>/dev/null)
  if [[ -n $pid ]]; then
    if [[ -z $speechd_kill_at_once ]]; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    fi
    kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$speechd_dir"
}
trap speechd_cleanup EXIT

export HOME=$speechd_dir/home XDG_CONFIG_HOME=$speechd_dir/home/.config
export XDG_RUNTIME_DIR=$speechd_dir/run XDG_CACHE_HOME=$speechd_dir/home/.cache
export XDG_DATA_HOME=$speechd_dir/home/.local/share
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$speechd_dir/log"
chmod 700 "$XDG_RUNTIME_DIR"

# Starts a configuration folder, $speechd_dir/conf, for servers whose modules
# record rather than speak: speechd.conf begins with the lines every such
# server has (the wrapper appends its modules) and ALSA plays into its null
# device, so that a real module speaks nowhere. The server's log records each
# command it receives.
speechd_recording_conf() {
  mkdir -p "$speechd_dir/conf/modules"
  echo 'pcm.!default { type null }' >"$HOME/.asoundrc"
  cat >"$speechd_dir/conf/speechd.conf" <<CONF
AudioOutputMethod "alsa"
LogLevel 4
LogDir "default"
CONF
}

# speechd_start CONF_DIR: starts the server on a private socket, waits until
# it listens and exports SPEECHD_ADDRESS, which Speech Dispatcher clients use.
speechd_start() {
  local socket=$speechd_dir/run/speechd.sock
  speech-dispatcher -d -C "$1" -c unix_socket -S "$socket" -t 0 -L "$speechd_dir/log" \
    -P "$speechd_dir/speechd.pid" >"$speechd_dir/log/server.out" 2>&1
  for _ in $(seq 1 100); do
    [[ -S $socket && -s $speechd_dir/speechd.pid ]] && break
    sleep 0.05
  done
  if [[ ! -S $socket ]]; then
    echo "$(basename "$0" .sh): Speech Dispatcher did not start" >&2
    cat "$speechd_dir/log/server.out" >&2
    exit 1
  fi
  export SPEECHD_ADDRESS=unix_socket:$socket
}
