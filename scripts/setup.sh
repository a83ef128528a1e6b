#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package Orlune needs to build, run and test.
# Idempotent: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates file dpkg-dev
  clang libclang-rt-14-dev g++-mingw-w64-x86-64 mingw-w64-tools clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # user interface
  libwxgtk3.2-dev libwxgtk-media3.2-dev libgtk-3-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # chat reading, remote speech, settings
  libcurl4-openssl-dev libsimdjson-dev libboost1.81-dev libssl-dev openssl
  libsecret-1-dev
  # global keys: X11 grabs through XCB, the desktop portal over D-Bus (GIO)
  libxcb1-dev libglib2.0-dev
  # speech and audio
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  libsdl2-dev libsdl2-mixer-dev
  # headless test services
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-websockets
  gnome-keyring libsecret-tools pulseaudio-utils
  # the screen reader's stop key, seen in every window, and real key presses
  libx11-dev libxi-dev libxtst-dev
  # the screen reader test: the screen reader, a window manager, real key presses
  orca openbox xdotool
  # global key tests: XTest key presses from a second client, a stand-in portal
  python3-dbus python3-gi
  # the Debian package's checks: lintian, the desktop entry's and AppStream's validators
  lintian desktop-file-utils appstream
)

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo)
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
