#!/bin/sh
# Runs a test inside a new D-Bus session with a gnome-keyring of its own: a temporary home holds the
# keyring, which is created unlocked. Usage: dbus-run-session -- with_keyring.sh <test> [args...]
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
printf '%s' keyring-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
