#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside its own D-Bus session next to a private Speech
# Dispatcher that records the screen reader's speech and Orlune's apart, with
# the time each text starts and ends. Each text takes 0.25 s plus 0.06 s per
# character, so texts really wait for one another and can be cut off: a text
# cut off has a start and no end (Orlune's has a "stop" line with the part of
# it heard, and its start is written as its first word is heard, after any
# SSML pause in front of it). The command sees:
#   SPEECHD_ADDRESS         the server's socket
#   ORLUNE_CAPTURE_READER   "start|end <unix time> <text>" lines of the screen reader (client *:orca:*)
#   ORLUNE_CAPTURE_CHAT     the same for Orlune (client *:orlune:*), with
#                           "stop <unix time> <text heard>" lines
#   ORLUNE_SPEECHD_LOG      the server's own log, which times each command it
#                           receives ("Cancel received ...") to the microsecond
source "$(dirname "${BASH_SOURCE[0]}")/speechd_server.sh"

reader=$speechd_dir/reader.txt chat=$speechd_dir/chat.txt
: >"$reader"; : >"$chat"
speechd_recording_conf
cat >>"$speechd_dir/conf/speechd.conf" <<CONF
AddModule "cap_reader" "sd_generic" "cap_reader.conf"
AddModule "cap_chat" "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/capture_module.py" "cap_chat.conf"
DefaultModule "cap_chat"
BeginClient "*:orca:*"
DefaultModule "cap_reader"
EndClient
BeginClient "*:orlune:*"
DefaultModule "cap_chat"
EndClient
CONF
# sd_generic puts the screen reader's text, its single quotes escaped, in
# place of \$DATA.
file=$reader
cat >"$speechd_dir/conf/modules/cap_reader.conf" <<CONF
GenericExecuteSynth "t='\$DATA'; printf 'start %s %s\\\\n' \\"\\\$(date +%s.%N)\\" \\"\\\$t\\" >> '$file'; sleep \\\$(printf %s \\"\\\$t\\" | awk '{print 0.25+0.06*length(\\\$0)}'); printf 'end %s %s\\\\n' \\"\\\$(date +%s.%N)\\" \\"\\\$t\\" >> '$file'"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "cap"
DefaultVoice "cap"
CONF
# Orlune's: the project's own module, which reports the index marks of its
# SSML as their places are reached.
cat >"$speechd_dir/conf/modules/cap_chat.conf" <<CONF
file $chat
record timeline
lead 0.25
per_char 0.06
voice cap
CONF

speechd_start "$speechd_dir/conf"
export ORLUNE_CAPTURE_READER=$reader ORLUNE_CAPTURE_CHAT=$chat
export ORLUNE_SPEECHD_LOG=$speechd_dir/log/speech-dispatcher.log
"$@"
