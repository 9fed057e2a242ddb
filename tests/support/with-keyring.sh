#!/usr/bin/env bash
# Runs a test program inside the current D-Bus session with a fresh, unlocked keyring daemon.
# (An empty line on stdin unlocks; zero bytes would make the daemon ask a prompter.)
# The keyring lives in a home of this run's own: daemons of runs side by side over one keyring
# file reload each other's writes, so one run's program would read another's session. So does
# the daemon's control socket, which goes to the runtime folder: one of this run's own too.
set -euo pipefail
mkdir -p "$HOME"
HOME=$(mktemp -d "$HOME/run-XXXXXX")
export HOME
XDG_RUNTIME_DIR="$HOME/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
# A daemon the bus starts on demand starts in this run's folders as well.
dbus-update-activation-environment HOME XDG_RUNTIME_DIR
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The daemon takes its name on the bus only after it has answered above. A program that asked
# before would have the bus start a second daemon, with no password to unlock its keyring.
owned=false
for _ in $(seq 1 600); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    owned=true
    break
  fi
  sleep 0.1
done
if [ "$owned" != true ]; then
  echo "with-keyring: the keyring daemon did not take its name on the session bus within a minute" >&2
  rm -rf "$HOME"
  exit 1
fi
status=0
"$@" || status=$?
rm -rf "$HOME"
exit "$status"
