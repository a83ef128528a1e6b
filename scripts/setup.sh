#!/usr/bin/env bash
# Installs every Debian package Orlune needs to build, run and test.
# Idempotent: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates file dpkg-dev
  clang libclang-rt-14-dev g++-mingw-w64-x86-64 clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # user interface
  libwxgtk3.2-dev libwxgtk-media3.2-dev libgtk-3-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # chat reading, remote speech, settings
  libcurl4-openssl-dev libsimdjson-dev libboost1.81-dev libssl-dev openssl
  libsecret-1-dev
  # speech and audio
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  libsdl2-dev libsdl2-mixer-dev
  # headless test services
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-websockets
  gnome-keyring libsecret-tools pulseaudio-utils
  # the screen reader test: the screen reader, a window manager, real key presses
  orca openbox xdotool
  # the Windows build (scripts/windows/): running it under Wine, the download zip
  wine wine64 zip
)

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo)
fi

# The Windows build cross-compiles its dependencies from Debian's source
# packages, which apt fetches only with a deb-src entry.
sources_list=/etc/apt/sources.list.d/orlune-deb-src.sources
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "setup: adding the Debian source packages to apt ($sources_list)"
  "${SUDO[@]}" tee "$sources_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  "${SUDO[@]}" apt-get update -q
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
