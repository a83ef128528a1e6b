#!/usr/bin/env bash
# Runs a command inside its own D-Bus session next to a private Speech
# Dispatcher that records the screen reader's speech and Orlune's apart, with
# the time each text starts and ends. Each text takes 0.25 s plus 0.06 s per
# character, so texts really wait for one another and can be cut off: a text
# cut off has a start and no end. The command sees:
#   SPEECHD_ADDRESS         the server's socket
#   ORLUNE_CAPTURE_READER   "start|end <unix time> <text>" lines of the screen reader (client *:orca:*)
#   ORLUNE_CAPTURE_CHAT     the same for Orlune (client *:orlune:*)
#   ORLUNE_SPEECHD_LOG      the server's own log, which times each command it
#                           receives ("Cancel received ...") to the microsecond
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

reader=$dir/reader.txt chat=$dir/chat.txt
: >"$reader"; : >"$chat"
cat >"$dir/conf/speechd.conf" <<CONF
AudioOutputMethod "alsa"
LogLevel 4
LogDir "default"
AddModule "cap_reader" "sd_generic" "cap_reader.conf"
AddModule "cap_chat" "sd_generic" "cap_chat.conf"
DefaultModule "cap_chat"
BeginClient "*:orca:*"
DefaultModule "cap_reader"
EndClient
BeginClient "*:orlune:*"
DefaultModule "cap_chat"
EndClient
CONF
for which in reader chat; do
  file=$dir/$which.txt
  # sd_generic puts the text, its single quotes escaped, in place of \$DATA.
  cat >"$dir/conf/modules/cap_$which.conf" <<CONF
GenericExecuteSynth "t='\$DATA'; printf 'start %s %s\\\\n' \\"\\\$(date +%s.%N)\\" \\"\\\$t\\" >> '$file'; sleep \\\$(printf %s \\"\\\$t\\" | awk '{print 0.25+0.06*length(\\\$0)}'); printf 'end %s %s\\\\n' \\"\\\$(date +%s.%N)\\" \\"\\\$t\\" >> '$file'"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "cap"
DefaultVoice "cap"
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
  echo "run_speechd_clients: Speech Dispatcher did not start" >&2
  cat "$dir/log/server.out" >&2
  exit 1
fi
server_pid=$(cat "$dir/speechd.pid")
export SPEECHD_ADDRESS=unix_socket:$socket ORLUNE_CAPTURE_READER=$reader ORLUNE_CAPTURE_CHAT=$chat
export ORLUNE_SPEECHD_LOG=$dir/log/speech-dispatcher.log
"$@"
