#!/usr/bin/env bash
# Runs a command with an X server of its own: starts Xvfb on a display it picks itself (free at
# that moment), names it in SKBROW_X_DISPLAY for cmake/wine-run.sh, and stops the server when
# the command ends. Installs xvfb with apt-get where it is missing. Answers the command's status.
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: with-xvfb.sh COMMAND [ARGS...]" >&2; exit 2; }
if ! command -v Xvfb >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends xvfb >/dev/null 2>&1 ||
    { apt-get update >/dev/null 2>&1 && apt-get install -y --no-install-recommends xvfb >/dev/null; }
fi
work=$(mktemp -d)
xvfb_pid=
stop_x() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_x EXIT
mkfifo "$work/display"
# -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r -t 30 display <"$work/display" || true
if [ -z "$display" ]; then
  echo "with-xvfb.sh: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export SKBROW_X_DISPLAY=:$display
status=0
"$@" || status=$?
exit $status
