#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside its own D-Bus session next to a private Speech
# Dispatcher server whose only output module records what it is asked to say.
# The command sees:
#   SPEECHD_ADDRESS          the server's socket (Speech Dispatcher clients use it)
#   ORLUNE_SPEECHD_CAPTURE   the file that receives one line per text spoken
#   ORLUNE_SPEECHD_CONF      the server's configuration folder
# Each text takes ORLUNE_SPEECHD_DELAY seconds (default 0.4) before it is
# recorded, so that a text cut off or cancelled while "speaking" never shows;
# its index marks are reported at the end of that time.
# HOME and the XDG folders point into a temporary folder; ALSA plays nowhere.
source "$(dirname "${BASH_SOURCE[0]}")/speechd_server.sh"

capture=$speechd_dir/capture.txt
: >"$capture"
delay=${ORLUNE_SPEECHD_DELAY:-0.4}
speechd_recording_conf
cat >>"$speechd_dir/conf/speechd.conf" <<CONF
AddModule "capture" "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/capture_module.py" "capture.conf"
DefaultModule "capture"
CONF
# The project's own module (capture_module.py): it records each text spoken
# to its end and reports the index marks of the SSML it is handed.
cat >"$speechd_dir/conf/modules/capture.conf" <<CONF
file $capture
record line
lead $delay
voice capture
CONF

speechd_start "$speechd_dir/conf"
export ORLUNE_SPEECHD_CAPTURE=$capture ORLUNE_SPEECHD_CONF=$speechd_dir/conf
"$@"
