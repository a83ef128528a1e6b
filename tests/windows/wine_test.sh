#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ctest's emulator for the Windows build (CMAKE_CROSSCOMPILING_EMULATOR): runs
# one cross-built test program under Wine, in a fresh Wine prefix on a private
# display, and passes its exit status on.
#   wine_test.sh PROGRAM.exe [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/../support/run_gui.sh" "$here/wine_session.sh" wine "$@"
