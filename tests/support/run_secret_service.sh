#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command inside its own D-Bus session with an unlocked Secret Service
# (gnome-keyring-daemon), with HOME and the runtime folder in a fresh temporary
# folder, so credential-store tests never touch the user's keyring.
set -uo pipefail

if [[ ${ORLUNE_SECRET_SERVICE_INNER:-} != 1 ]]; then
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  mkdir -p "$root/home" "$root/runtime"
  chmod 700 "$root/runtime"
  HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" \
    ORLUNE_SECRET_SERVICE_INNER=1 dbus-run-session -- "$0" "$@"
  exit $?
fi

# Inside the session: start the daemon in the foreground of its own process
# so that it can be stopped, unlock it with a throw-away password, and wait
# until the service answers on the bus.
printf 'orlune-test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >/dev/null 2>&1 &
daemon=$!
trap 'kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null' EXIT

# The service name appears before the unlock has finished; a program that
# reads a secret in between would wait for a prompt that never comes. So wait
# until the login collection reports itself unlocked. Only ask once our daemon
# owns the name: a call to a name nobody owns yet makes the bus start a second,
# locked daemon from its service file (seen on a loaded machine).
name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}
unlocked=0
for _ in $(seq 1 600); do
  if name_owned && dbus-send --session --print-reply --dest=org.freedesktop.secrets \
      /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null |
      grep -q 'boolean false'; then
    unlocked=1
    break
  fi
  sleep 0.05
done
if ((unlocked == 0)); then
  echo "run_secret_service: the keyring did not unlock" >&2
  exit 1
fi

# Under ThreadSanitizer, GLib's own threads need suppressions (see the file).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/tsan_glib.supp" "$@"
