#!/bin/sh
# Runs a test inside a D-Bus session of its own with a fresh, unlocked gnome-keyring whose home is
# a temporary folder, so no user's keyring is read or written. Usage: with_keyring.sh <test> [args...]
set -eu
if [ -z "${QUORVI_KEYRING_SESSION:-}" ]; then
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    # The session bus and every service it starts see only the temporary home.
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QUORVI_KEYRING_SESSION=1 \
        dbus-run-session -- "$0" "$@"
    exit $?
fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '%s' keyring-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# Wait until the keyring holds its bus name; a request before that would start a second, locked one.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
        echo "with_keyring.sh: the keyring did not start" >&2
        exit 1
    fi
    sleep 0.05
done
"$@"
