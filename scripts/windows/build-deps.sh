#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds Orlune's Windows dependencies from Debian's source packages with
# mingw-w64 and installs them, all static, into one prefix in a cache folder
# outside the checkout:
#   ${ORLUNE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/orlune/windows-deps}/<key>
# The key is a hash of the source package versions, this script (which holds
# every flag) and the compiler, so a prefix is built once and reused until one
# of them changes. A prefix is built in a temporary folder beside it and renamed
# into place when complete: an interrupted build never leaves half a prefix.
#
# Prints the prefix on its last line (stdout); progress and times go to stderr.
# ORLUNE_JOBS caps the parallel jobs (default: all CPUs).
set -euo pipefail
# Read whole before it runs: a run goes on unharmed if the file changes meanwhile.
{

log() { echo "build-deps: $*" >&2; }

cache_root=${ORLUNE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orlune/windows-deps}
sources=$cache_root/sources
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
toolchain=$(cd "$script_dir/../../cmake/toolchains" && pwd)/mingw-w64-x86_64.cmake

jobs=$(nproc)
if [[ -n ${ORLUNE_JOBS:-} ]] && ((ORLUNE_JOBS < jobs)); then
  jobs=$ORLUNE_JOBS
fi

host=x86_64-w64-mingw32
for tool in $host-gcc-posix $host-g++-posix $host-dlltool cmake ninja make apt-get; do
  command -v "$tool" >/dev/null || { log "$tool is missing (run scripts/windows/setup.sh)"; exit 1; }
done
if [[ ! -d /usr/include/boost ]]; then
  log "the Boost headers are missing (run scripts/windows/setup.sh)"
  exit 1
fi

# Source packages, in build order.
packages=(openssl curl libsdl2 libsdl2-mixer simdjson googletest wxwidgets3.2)

# --- fetching ---------------------------------------------------------------

# The source package's versions that apt knows, newest first.
versions_of() {
  local pkg=$1 v sorted=()
  while read -r v; do
    local i=0
    while ((i < ${#sorted[@]})) && dpkg --compare-versions "${sorted[i]}" gt "$v"; do
      i=$((i + 1))
    done
    sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
  done < <(apt-cache showsrc --only-source "$pkg" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u)
  printf '%s\n' "${sorted[@]}"
}

dsc_of() { echo "$sources/${1}_${2#*:}.dsc"; }

# The files a .dsc lists (name and SHA-256), signatures left out: the mirror
# does not always carry the upstream signature, and apt checked the .dsc itself
# against the signed index.
dsc_files() {
  awk '/^Checksums-Sha256:/ {f = 1; next} /^[^ ]/ {f = 0} f && NF == 3 {print $1, $3}' "$1" |
    grep -v '\.asc$'
}

complete_download() {
  local dsc sum name
  dsc=$(dsc_of "$1" "$2")
  [[ -f $dsc ]] || return 1
  while read -r sum name; do
    [[ -f $sources/$name ]] || return 1
    echo "$sum  $sources/$name" | sha256sum -c --quiet - >/dev/null 2>&1 || return 1
  done < <(dsc_files "$dsc")
}

# Picks the newest version whose files can all be had, downloading it if
# needed, and prints that version.
fetch() {
  local pkg=$1 v
  mkdir -p "$sources"
  for v in $(versions_of "$pkg"); do
    if ! complete_download "$pkg" "$v"; then
      (cd "$sources" && apt-get source --download-only -qq -o APT::Sandbox::User=root \
        "$pkg=$v" >/dev/null 2>&1) || true
    fi
    if complete_download "$pkg" "$v"; then
      echo "$v"
      return 0
    fi
    log "$pkg $v cannot be downloaded whole; trying an older version"
  done
  log "no version of the source package $pkg can be downloaded:"
  log "is there a deb-src entry for bookworm main (scripts/windows/setup.sh adds one)?"
  return 1
}

# Unpacks the upstream tarball and applies Debian's patches (security fixes
# among them) into $2.
unpack() {
  local pkg=$1 version=$2 dir=$3 dsc orig debian
  dsc=$(dsc_of "$pkg" "$version")
  orig=$(dsc_files "$dsc" | awk '{print $2}' | grep -E '\.orig\.tar\.[a-z0-9]+$')
  debian=$(dsc_files "$dsc" | awk '{print $2}' | grep -E '\.debian\.tar\.[a-z0-9]+$')
  mkdir -p "$dir"
  tar -xf "$sources/$orig" -C "$dir" --strip-components=1
  tar -xf "$sources/$debian" -C "$dir"
  if [[ -f $dir/debian/patches/series ]]; then
    local patch options
    while read -r patch options; do
      [[ -z $patch || $patch == \#* ]] && continue
      (cd "$dir" && patch -s -N ${options:--p1} -i "debian/patches/$patch" >/dev/null)
    done <"$dir/debian/patches/series"
  fi
}

declare -A version
for pkg in "${packages[@]}"; do
  version[$pkg]=$(fetch "$pkg")
done
boost_version=$(dpkg-query -W -f='${Version}' libboost1.81-dev 2>/dev/null || echo unknown)

key=$({
  for pkg in "${packages[@]}"; do echo "$pkg ${version[$pkg]}"; done
  echo "boost $boost_version"
  $host-g++-posix --version | head -1
  cat "${BASH_SOURCE[0]}" "$toolchain"
} | sha256sum | cut -c1-16)
prefix=$cache_root/$key

if [[ -f $prefix/.complete ]]; then
  log "cached: $prefix"
  echo "$prefix"
  exit 0
fi

# One build of a key at a time; a second caller waits and then finds it cached.
mkdir -p "$cache_root"
exec 9>"$cache_root/.lock-$key"
flock 9
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache_root/.build-$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
P=$work/prefix
mkdir -p "$P"/{bin,lib/pkgconfig,include}

export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export RC=$host-windres WINDRES=$host-windres STRIP=$host-strip
export PKG_CONFIG_LIBDIR=$P/lib/pkgconfig PKG_CONFIG_PATH= CFLAGS=-O2 CXXFLAGS=-O2
export ORLUNE_WINDOWS_DEPS=$P

cmake_build() { # source dir, then -D options
  local src=$1
  shift
  cmake -S "$src" -B "$src/_build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$src/_configure.log" 2>&1
  cmake --build "$src/_build" -j "$jobs" >"$src/_build.log" 2>&1
  cmake --install "$src/_build" >"$src/_install.log" 2>&1
}

build_openssl() {
  (cd "$1" &&
    ./Configure mingw64 --prefix="$P" --libdir=lib no-shared no-tests no-module >_configure.log 2>&1 &&
    make -j "$jobs" build_libs >_build.log 2>&1 && make install_dev >_install.log 2>&1)
}

build_curl() {
  # HTTPS through Windows' own TLS (Schannel) and its certificate store.
  cmake_build "$1" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF
  # A static libcurl's users must say so, or its headers declare DLL imports.
  # curl's CMake build also lists the compiler's own start-up libraries, which
  # no user may name (CMake's FindwxWidgets looks each one up and fails).
  sed -i -E -e 's|^Cflags: (.*)$|Cflags: \1 -DCURL_STATICLIB|' \
    -e '/^Libs/ s/ -l(mingw32|gcc|moldname|mingwex)\b//g' "$P/lib/pkgconfig/libcurl.pc"
}

build_libsdl2() {
  # Orlune uses SDL only for audio output.
  cmake_build "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_JOYSTICK=OFF \
    -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_OPENGL=OFF \
    -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF
}

build_libsdl2-mixer() {
  # WAV, Ogg Vorbis and MP3 clips through the decoders SDL_mixer carries itself.
  cmake_build "$1" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON \
    -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_WAVE=ON
}

build_simdjson() {
  cmake_build "$1" -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
}

build_googletest() {
  cmake_build "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_wxwidgets3.2() {
  # The MSW port with the base, core and media libraries Orlune links. Debian's
  # source has no bundled png/zlib/jpeg/tiff/expat, so those (and XML) are left out.
  # Precompiled headers more than halve the build (about 8 minutes against 16
  # on two CPUs): nearly every file includes the same large set of headers.
  (cd "$1" && ./configure --host=$host --build="$(gcc -dumpmachine)" --prefix="$P" --with-msw \
    --disable-shared --enable-unicode --enable-accessibility --enable-mediactrl --enable-pch \
    --without-libpng --without-libjpeg --without-libtiff --without-zlib --without-expat \
    --without-liblzma --without-opengl --disable-svg --disable-xrc --disable-html \
    --disable-webview --disable-richtext --disable-stc --disable-aui --disable-propgrid \
    --disable-ribbon --disable-debugreport --disable-webrequest --disable-tests >_configure.log 2>&1 &&
    make -j "$jobs" >_build.log 2>&1 && make install >_install.log 2>&1)
}

# mingw-w64 has no import library for UIAutomationCore.dll; Orlune resolves the
# functions it uses at run time, so this only has to satisfy the linker's -l.
make_uiautomationcore() {
  printf 'LIBRARY UIAutomationCore.dll\nEXPORTS\nUiaRaiseNotificationEvent\nUiaHostProviderFromHwnd\n' \
    >"$work/uiautomationcore.def"
  $host-dlltool -d "$work/uiautomationcore.def" -l "$P/lib/libuiautomationcore.a"
}

total_start=$SECONDS
log "building into $prefix with -j$jobs"
for pkg in "${packages[@]}"; do
  start=$SECONDS
  unpack "$pkg" "${version[$pkg]}" "$work/src/$pkg"
  if ! "build_$pkg" "$work/src/$pkg"; then
    log "$pkg ${version[$pkg]} failed; the last lines of its logs:"
    tail -n 30 "$work/src/$pkg"/_*.log >&2 || true
    exit 1
  fi
  # The licence texts travel with the program that links these libraries.
  mkdir -p "$P/licenses"
  cp "$work/src/$pkg/debian/copyright" "$P/licenses/$pkg.txt"
  rm -rf "$work/src/$pkg"
  log "$(printf '%-14s %-22s %5d s' "$pkg" "${version[$pkg]}" $((SECONDS - start)))"
done
make_uiautomationcore
mkdir -p "$P/boost-include"
ln -s /usr/include/boost "$P/boost-include/boost"
rm -rf "$P/share/doc" "$P/share/man" "$P/share/aclocal" "$P/share/bakefile"
find "$P" -name '*.la' -delete

# The prefix was built under its temporary name; its text files (pkg-config,
# wx-config, CMake packages) must name where it will live.
grep -rlIZ --exclude-dir=boost-include -F "$P" "$P" | xargs -0 -r sed -i "s|$P|$prefix|g"
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  [[ $target == "$P"* ]] && ln -sfn "$prefix${target#"$P"}" "$link"
done < <(find "$P" -path "$P/boost-include" -prune -o -type l -print0)
{
  for pkg in "${packages[@]}"; do echo "$pkg ${version[$pkg]}"; done
  echo "boost $boost_version"
} >"$P/versions.txt"
touch "$P/.complete"
rm -rf "$prefix"
mv "$P" "$prefix"
log "$(printf '%-37s %5d s' "all dependencies" $((SECONDS - total_start)))"
log "installed: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
exit
}
