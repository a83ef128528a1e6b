#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders Orlune's icon, data/icons/orlune.svg, into the PNG sizes the desktop's
# icon theme looks for and the Windows icon (PNG images in one .ico). The
# results are committed, so that a build needs no SVG renderer: run this after
# changing the SVG (it needs librsvg2-bin and python3).
#   scripts/make_icons.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
svg=$root/data/icons/orlune.svg
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }

for size in 16 22 24 32 48 64 128 256; do
  out=$root/data/icons/hicolor/${size}x${size}/apps/orlune.png
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$size" --height "$size" "$svg" -o "$out"
done

# Windows picks the nearest size for the title bar, the taskbar, Explorer and
# the Start menu; PNG images in an .ico are read from Windows Vista on.
python3 - "$root/data/windows/orlune.ico" "$root/data/icons/hicolor" <<'PY'
import struct
import sys

out, theme = sys.argv[1], sys.argv[2]
sizes = [16, 24, 32, 48, 64, 256]
images = [open(f"{theme}/{s}x{s}/apps/orlune.png", "rb").read() for s in sizes]
offset = 6 + 16 * len(images)
header = struct.pack("<HHH", 0, 1, len(images))
entries = b""
for size, data in zip(sizes, images):
    side = 0 if size == 256 else size  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, "wb") as ico:
    ico.write(header + entries + b"".join(images))
PY
echo "icons: $(find "$root/data/icons/hicolor" -name orlune.png | wc -l) PNG sizes and data/windows/orlune.ico"
