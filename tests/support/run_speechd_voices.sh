#!/usr/bin/env bash
# Runs a command inside its own D-Bus session next to a private Speech
# Dispatcher with three recording output modules, "capture" (the default),
# "second" and "third", each with three voices, and the real espeak-ng module,
# whose long list of voices the lists must take in time (it speaks into ALSA's
# null device and records nothing). Every text a recording module speaks is
# recorded as one line
#   module|voice|rate|pitch|volume|text
# with the values the module was handed. The server's defaults are rate 7,
# pitch -7 and volume 70, so that a value left at the server's default is told
# from one set to 0.
# sd_generic (0.11.4) hands a text with no synthesis voice a stale voice name
# when the module's text before it had one (a freed string: garbage or an old
# text): tests choose synthesis voices only on "second" and expect a module's
# default voice only on the others. The command sees:
#   SPEECHD_ADDRESS          the server's socket
#   ORLUNE_SPEECHD_CAPTURE   the file of recorded lines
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
cat >"$dir/conf/speechd.conf" <<CONF
AudioOutputMethod "alsa"
LogLevel 4
LogDir "default"
DefaultRate 7
DefaultPitch -7
DefaultVolume 70
AddModule "capture" "sd_generic" "capture.conf"
AddModule "second" "sd_generic" "second.conf"
AddModule "third" "sd_generic" "third.conf"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule "capture"
CONF
for module in capture second third; do
  # sd_generic puts the text, its single quotes escaped, in place of \$DATA,
  # and the synthesis voice chosen (else the one for the voice type) in place
  # of \$VOICE.
  cat >"$dir/conf/modules/$module.conf" <<CONF
GenericExecuteSynth "sleep 0.05; printf '%s|%s|%s|%s|%s|%s\\\\n' $module \\'\$VOICE\\' \$RATE \$PITCH \$VOLUME \\'\$DATA\\' >> '$capture'"
GenericRateForceInteger 1
GenericPitchForceInteger 1
GenericVolumeForceInteger 1
GenericLanguage "en" "en" "utf-8"
GenericLanguage "de" "de" "utf-8"
AddVoice "en" "MALE1" "${module}_alpha"
AddVoice "en" "FEMALE1" "${module} beta voice"
AddVoice "de" "MALE1" "${module}_gamma"
DefaultVoice "${module}_alpha"
CONF
done

socket=$dir/run/speechd.sock
speech-dispatcher -d -C "$dir/conf" -c unix_socket -S "$socket" -t 0 -L "$dir/log" \
  -P "$dir/speechd.pid" >"$dir/log/server.out" 2>&1
for _ in $(seq 1 100); do
  [[ -S $socket && -s $dir/speechd.pid ]] && break
  sleep 0.05
done
if [[ ! -S $socket ]]; then
  echo "run_speechd_voices: Speech Dispatcher did not start" >&2
  cat "$dir/log/server.out" >&2
  exit 1
fi
server_pid=$(cat "$dir/speechd.pid")

export SPEECHD_ADDRESS=unix_socket:$socket ORLUNE_SPEECHD_CAPTURE=$capture
"$@"
