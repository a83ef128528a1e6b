#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows download: dist/Orlune-<version>-windows-x64.zip with the
# program (Orlune.exe, stripped, one file needing no DLL beside it), the
# optional Start menu step (install-shortcut.exe), a short read-me, Orlune's
# licence and the licence texts of the libraries linked into it.
#   scripts/windows/package.sh [BUILD_DIR]
# Builds Orlune.exe first (scripts/windows/build.sh). Prints the zip's path.
set -euo pipefail
# Read whole before it runs: a run goes on unharmed if the file changes meanwhile.
{

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$root/build-windows-mingw}
exe=$("$root/scripts/windows/build.sh" "$build_dir" | tail -n 1)
deps=$(grep -m1 '^ORLUNE_WINDOWS_DEPS:' "$build_dir/CMakeCache.txt" | cut -d= -f2-)
version=$(sed -n 's/^project(Orlune VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/Orlune-$version
mkdir -p "$folder"
cmake --build "$build_dir" --target install-shortcut >&2
x86_64-w64-mingw32-strip -o "$folder/Orlune.exe" "$exe"
x86_64-w64-mingw32-strip -o "$folder/install-shortcut.exe" "$(dirname "$exe")/install-shortcut.exe"

# Windows' Notepad wants CRLF line ends.
crlf() { sed 's/$/\r/'; }
crlf >"$folder/README.txt" <<TEXT
Orlune $version for Windows (64-bit)

Orlune follows the live chat of one YouTube live stream and reads every new
chat message aloud: through the screen reader that is running, through the
Windows voices (SAPI5) or through a remote ZAVRO speech service.

Start Orlune.exe; nothing needs installing. Type or paste the stream's link
into the field "YouTube livestream link" and press Start. Options chooses the
speech engine, the voice and the sound output. Settings are saved in
%APPDATA%\Orlune\settings.json; a remote password is kept in the
Windows Credential Manager.

Orlune.exe and install-shortcut.exe are not signed, so on the first start
of each, Windows may show "Windows protected your PC" (Microsoft Defender
SmartScreen) with the buttons "Don't run" and, after the link "More info",
"Run anyway". Choose "More info", then "Run anyway"; it is not asked again
for that file. To see no warning at all, unblock the zip before unpacking it:
its Properties, "Unblock", OK.

To start Orlune from the Start menu, start install-shortcut.exe once: it adds
"Orlune" to your own Start menu (no administrator rights needed), pointing at
Orlune.exe in this folder. Started again from this folder, it offers to
remove the shortcut; started from a new place after you move the folder, it
points the shortcut there. Nothing else is written outside this folder
except the settings above.

Orlune is free software under the MIT licence (LICENSE.txt), built from the
source of the same version. THIRD-PARTY-NOTICES.txt holds the licences of the
libraries linked into Orlune.exe.
TEXT
crlf <"$root/LICENSE" >"$folder/LICENSE.txt"

{
  echo "Orlune.exe contains the following libraries. Their licences follow,"
  echo "as the Debian source packages they were built from state them."
  for file in "$deps"/licenses/*.txt; do
    printf '\n===== %s (%s) =====\n\n' "$(basename "$file" .txt)" \
      "$(awk -v p="$(basename "$file" .txt)" '$1 == p {print $2}' "$deps/versions.txt")"
    cat "$file"
  done
  for doc in libboost1.81-dev mingw-w64-common gcc-mingw-w64-base; do
    if [[ -f /usr/share/doc/$doc/copyright ]]; then
      printf '\n===== %s (%s) =====\n\n' "$doc" "$(dpkg-query -W -f='${Version}' "$doc" 2>/dev/null)"
      cat "/usr/share/doc/$doc/copyright"
    fi
  done
} | crlf >"$folder/THIRD-PARTY-NOTICES.txt"

mkdir -p "$root/dist"
zip_file=$root/dist/Orlune-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$stage" && zip -q -9 -r -X "$zip_file" "Orlune-$version")
echo "package: $zip_file ($(du -h "$zip_file" | cut -f1); Orlune.exe $(du -h "$folder/Orlune.exe" | cut -f1) stripped)" >&2
echo "$zip_file"
exit
}
