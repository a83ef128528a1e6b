#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the Windows build needs beyond scripts/setup.sh: Wine to start
# the program and its tests, zip for the download, widl (mingw-w64-tools) for
# NVDA's controller stubs, and apt's source packages,
# from which the dependencies are cross-built. Idempotent.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$here/../setup.sh"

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
for pkg in wine wine64 zip mingw-w64-tools; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi
