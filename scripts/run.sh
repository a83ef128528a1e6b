#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what Orlune needs, builds it and starts it. Without a desktop (no
# DISPLAY), Orlune opens on a virtual X display.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$(nproc)" --target Orlune
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$root/build/src/Orlune"
fi
echo "run: no desktop found; starting Orlune on a virtual display (xvfb-run)"
exec xvfb-run -a "$root/build/src/Orlune"
