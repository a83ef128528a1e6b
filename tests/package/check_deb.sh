#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages (orlune and orlune-dbgsym) from a finished build
# folder and checks them as a distribution's reviewer would: lintian without
# an error or warning (an override only with its reason on the line above),
# the control data, the stripped program and its debug symbols found by build
# ID, the desktop entry and AppStream metainfo as their validators read them,
# the changelog's version, and that apt could install it here.
set -euo pipefail

build_dir=${1:?usage: check_deb.sh BUILD_DIR VERSION}
version=${2:?usage: check_deb.sh BUILD_DIR VERSION}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$out/orlune_${version}_amd64.deb
dbgsym=$out/orlune-dbgsym_${version}_amd64.deb
fail() { echo "FAILED: $*"; exit 1; }
[[ -f $deb && -f $dbgsym ]] || fail "cpack made $(cd "$out" && echo *.deb), not orlune and orlune-dbgsym $version"
echo "package: $(basename "$deb") $(du -k "$deb" | cut -f1) kB, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "package: $(basename "$dbgsym") $(du -k "$dbgsym" | cut -f1) kB"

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
[[ $(dpkg-deb -f "$dbgsym" Depends) == "orlune (= $version)" ]] || fail "orlune-dbgsym does not depend on orlune (= $version)"

# Lintian at its default level; the packages' overrides each need a reason.
lintian --fail-on error,warning "$deb" "$dbgsym" >"$out/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$out/lintian.log" || true
((${lintian_status:-0} == 0)) || fail "lintian found errors or warnings (status $lintian_status)"
mkdir "$out/root" "$out/debug"
dpkg-deb -x "$deb" "$out/root"
dpkg-deb -x "$dbgsym" "$out/debug"
for overrides in "$out"/root/usr/share/lintian/overrides/* "$out"/debug/usr/share/lintian/overrides/*; do
  [[ -f $overrides ]] || continue
  awk '!/^#/ && NF && prev !~ /^#/ {print FILENAME ": override without a reason above it: " $0; bad = 1}
       {prev = $0} END {exit bad}' "$overrides" || fail "unexplained lintian override"
done

root=$out/root
for path in usr/bin/orlune usr/share/applications/orlune.desktop usr/share/man/man1/orlune.1.gz \
  usr/share/doc/orlune/copyright usr/share/doc/orlune/changelog.gz \
  usr/share/metainfo/org.orlune.Orlune.metainfo.xml usr/share/icons/hicolor/scalable/apps/orlune.svg \
  usr/share/icons/hicolor/48x48/apps/orlune.png; do
  [[ -f $root/$path ]] || fail "package lacks /$path"
done
[[ $(readlink "$root/usr/bin/Orlune") == orlune ]] || fail "/usr/bin/Orlune is not a link to orlune"

# The program is stripped, and the debugger finds its symbols by build ID.
program=$root/usr/bin/orlune
readelf -S "$program" | grep -qE '\.(debug_info|symtab)' && fail "/usr/bin/orlune is not stripped"
build_id=$(readelf -n "$program" 2>/dev/null | awk '/Build ID:/ {print $3}')
[[ -n $build_id ]] || fail "/usr/bin/orlune has no build ID"
symbols=$out/debug/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
[[ -f $symbols ]] || fail "orlune-dbgsym lacks /usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
readelf -S "$symbols" | grep -q '\.debug_info' || fail "the debug file holds no debug information"
[[ $(readelf -n "$symbols" 2>/dev/null | awk '/Build ID:/ {print $3}') == "$build_id" ]] ||
  fail "the debug file's build ID differs from the program's"

desktop-file-validate "$root/usr/share/applications/orlune.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.orlune.Orlune.metainfo.xml" ||
  fail "appstreamcli validate"
# A new version needs its changelog entry, which the metainfo's release follows.
top=$(zcat "$root/usr/share/doc/orlune/changelog.gz" | sed -n '1s/^orlune (\([^)]*\)).*/\1/p')
[[ $top == "$version" ]] || fail "the changelog's newest entry is '$top', expected $version"

# Every dependency must be installable from the configured archive.
apt-get install --simulate -q "$deb" >"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt cannot install the package"; }
echo "ok: lintian, control data, contents, debug symbols, desktop entry, metainfo and dependencies"
