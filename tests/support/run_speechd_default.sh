#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside its own D-Bus session next to a private Speech
# Dispatcher with the system's default configuration on this machine without
# audio: the server takes a text, begins it and never ends it, and soon stops
# answering altogether (a common broken state). Only SIGKILL ends it.
# The command sees SPEECHD_ADDRESS naming that server's socket.
source "$(dirname "${BASH_SOURCE[0]}")/speechd_server.sh"

speechd_kill_at_once=1
speechd_start /etc/speech-dispatcher
"$@"
