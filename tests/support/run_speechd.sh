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
source "$(dirname "${BASH_SOURCE[0]}")/speechd_server.sh"

capture=$speechd_dir/capture.txt
: >"$capture"
delay=${ORLUNE_SPEECHD_DELAY:-0.4}
speechd_recording_conf
cat >>"$speechd_dir/conf/speechd.conf" <<CONF
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule "capture"
CONF
# sd_generic puts the text, with its single quotes escaped, in place of \$DATA.
cat >"$speechd_dir/conf/modules/capture.conf" <<CONF
GenericExecuteSynth "sleep $delay; printf '%s\\\\n' \\'\$DATA\\' >> '$capture'"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "capture"
DefaultVoice "capture"
CONF

speechd_start "$speechd_dir/conf"
export ORLUNE_SPEECHD_CAPTURE=$capture ORLUNE_SPEECHD_CONF=$speechd_dir/conf
"$@"
