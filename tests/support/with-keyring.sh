#!/usr/bin/env bash
# Runs a test program inside the current D-Bus session with a fresh, unlocked keyring daemon.
# (An empty line on stdin unlocks; zero bytes would make the daemon ask a prompter.)
# The keyring lives in a home of this run's own: daemons of runs side by side over one keyring
# file reload each other's writes, so one run's program would read another's session.
set -euo pipefail
mkdir -p "$HOME"
HOME=$(mktemp -d "$HOME/run-XXXXXX")
export HOME
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
status=0
"$@" || status=$?
rm -rf "$HOME"
exit "$status"
