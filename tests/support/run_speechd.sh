#!/usr/bin/env bash
# Runs a command inside its own D-Bus session next to a private Speech
# Dispatcher server whose only output module records what it is asked to say.
# The command sees:
#   SPEECHD_ADDRESS          the server's socket (Speech Dispatcher clients use it)
#   ORLUNE_SPEECHD_CAPTURE   the file that receives one line per text spoken
#   ORLUNE_SPEECHD_CONF      the server's configuration folder
# Each text takes ORLUNE_SPEECHD_DELAY seconds (default 0.4) before it is
# recorded, so that a text cut off or cancelled while "speaking" never shows.
# HOME and the XDG folders point into a temporary folder; ALSA plays nowhere.
set -uo pipefail

if [[ ${1:-} != --inside ]]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift

dir=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null
    for _ in $(seq 1 40); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$server_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_RUNTIME_DIR=$dir/run
export XDG_CACHE_HOME=$dir/home/.cache XDG_DATA_HOME=$dir/home/.local/share
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$dir/conf/modules" "$dir/log"
chmod 700 "$XDG_RUNTIME_DIR"
echo 'pcm.!default { type null }' >"$HOME/.asoundrc"

capture=$dir/capture.txt
: >"$capture"
delay=${ORLUNE_SPEECHD_DELAY:-0.4}
cat >"$dir/conf/speechd.conf" <<CONF
AudioOutputMethod "alsa"
LogLevel 4
LogDir "default"
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule "capture"
CONF
# sd_generic puts the text, with its single quotes escaped, in place of \$DATA.
cat >"$dir/conf/modules/capture.conf" <<CONF
GenericExecuteSynth "sleep $delay; printf '%s\\\\n' \\'\$DATA\\' >> '$capture'"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "capture"
DefaultVoice "capture"
CONF

socket=$dir/run/speechd.sock
speech-dispatcher -d -C "$dir/conf" -c unix_socket -S "$socket" -t 0 -L "$dir/log" \
  -P "$dir/speechd.pid" >"$dir/log/server.out" 2>&1
for _ in $(seq 1 100); do
  [[ -S $socket && -s $dir/speechd.pid ]] && break
  sleep 0.05
done
if [[ ! -S $socket ]]; then
  echo "run_speechd: Speech Dispatcher did not start" >&2
  cat "$dir/log/server.out" >&2
  exit 1
fi
server_pid=$(cat "$dir/speechd.pid")

export SPEECHD_ADDRESS=unix_socket:$socket ORLUNE_SPEECHD_CAPTURE=$capture
export ORLUNE_SPEECHD_CONF=$dir/conf
"$@"
