#!/usr/bin/env bash
# Builds the Debian package from a finished build folder and checks its control
# data and contents, and that apt could install it here with every dependency.
set -euo pipefail

build_dir=${1:?usage: check_deb.sh BUILD_DIR VERSION}
version=${2:?usage: check_deb.sh BUILD_DIR VERSION}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/orlune_*.deb)
echo "package: $(basename "$deb")"

fail() { echo "FAILED: $*"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

[[ $(field Package) == orlune ]] || fail "package name is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "version is '$(field Version)', expected $version"
depends=$(field Depends)
echo "depends: $depends"
# Every shared library the program links must come from a package it depends on.
binary=$(find "$build_dir" -name Orlune -type f -perm -u+x | head -n 1)
while read -r lib; do
  # awk reads to the end: leaving early would end ldconfig with SIGPIPE under pipefail.
  path=$(ldconfig -p | awk -v l="$lib" '!found && $1 == l && /x86-64|x86_64/ {print $NF; found = 1}')
  [[ -n $path ]] || continue
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1) || true
  [[ -z $owner || $owner == libc6 || $owner == libgcc-s1 || $owner == libstdc++6 ]] && continue
  grep -qE "(^|, )$owner( |,|$)" <<<"$depends" || fail "Depends lacks $owner (for $lib)"
done < <(objdump -p "$binary" | awk '/NEEDED/ {print $2}')
grep -q speech-dispatcher <<<"$depends" || fail "Depends lacks speech-dispatcher"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/Orlune ./usr/share/applications/orlune.desktop; do
  grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done

# Every dependency must be installable from the configured archive.
apt-get install --simulate -q "$deb" >"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt cannot install the package"; }
echo "ok: control data, contents and dependencies"
