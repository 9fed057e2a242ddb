#!/usr/bin/env bash
# Runs the Windows programs of the cross build under wine, in the prefix named by WINEPREFIX (inside
# the build folder), on a virtual X display of its own.
#   wine-run.sh init            creates the prefix once, without the Mono and Gecko prompts
#   wine-run.sh run PROGRAM...  runs a program and passes its exit code on
set -euo pipefail
: "${WINEPREFIX:?}" "${WINE64:?}"
# No Mono or Gecko prompts, no menu entries in the user's home, no debug chatter.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineserver="$(dirname "$WINE64")/wineserver"
screen="2560x1600"

case "${1:-}" in
init)
  stamp="$WINEPREFIX/.velmora-ready"
  [ -f "$stamp" ] && exit 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  timeout 240 "$WINE64" wineboot -i
  # Every window in one virtual desktop: with no window manager, wine waits two seconds for each
  # shown top-level X window to be withdrawn when it is destroyed.
  "$WINE64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
  "$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$screen" /f >/dev/null
  timeout 60 "$wineserver" -w
  touch "$stamp"
  ;;
run)
  shift
  exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" on-display "$@"
  ;;
on-display)
  shift
  code=0
  timeout 240 "$WINE64" "$@" || code=$?
  # Ends this prefix's wine processes while the display still exists.
  "$wineserver" -k || true
  exit "$code"
  ;;
*)
  echo "usage: $0 init | run PROGRAM [ARGUMENTS...]" >&2
  exit 2
  ;;
esac
