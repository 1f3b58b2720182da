#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring in a throw-away
# home; the bus and the daemon end with the command.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" && chmod 700 "$home/run"
HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data KOLVANE_TEST_HOME=$home \
  dbus-run-session -- sh -c '
    printf %s kolvane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    "$@"' sh "$@"
