#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
source "$(dirname "${BASH_SOURCE[0]}")/speechd_server.sh"

capture=$speechd_dir/capture.txt
: >"$capture"
speechd_recording_conf
cat >>"$speechd_dir/conf/speechd.conf" <<CONF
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
  cat >"$speechd_dir/conf/modules/$module.conf" <<CONF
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

speechd_start "$speechd_dir/conf"
export ORLUNE_SPEECHD_CAPTURE=$capture
"$@"
