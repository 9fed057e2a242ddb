#!/usr/bin/env bash
# Runs a test program inside the current D-Bus session with a fresh, unlocked keyring daemon.
# (An empty line on stdin unlocks; zero bytes would make the daemon ask a prompter.)
set -euo pipefail
mkdir -p "$HOME"
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
exec "$@"
