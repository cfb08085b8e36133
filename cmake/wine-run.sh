#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own.
#
#   wine-run.sh [--prefix NAME] PROGRAM [ARGS...]
#
# SKBROW_WINE_ROOT names the folder that holds the prefixes (the build's wine/ folder); the
# prefix NAME (default "default") is a hard-link clone of the booted template prefix there.
# The prefix's server and Wine's service processes are started once, detached from our output
# pipes, so that a test runner does not wait on them.
set -euo pipefail

WINE=${SKBROW_WINE:-/usr/lib/wine/wine64}
WINESERVER=${SKBROW_WINESERVER:-/usr/lib/wine/wineserver64}

name=default
if [ "${1:-}" = "--prefix" ]; then name=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix NAME] PROGRAM [ARGS...]" >&2; exit 2; }

root=${SKBROW_WINE_ROOT:-}
if [ -z "$root" ]; then
  echo "wine-run.sh: SKBROW_WINE_ROOT is not set (refusing to use the home prefix)" >&2
  exit 2
fi
mkdir -p "$root"
root=$(cd "$root" && pwd)  # Wine takes only absolute prefixes

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY TZ
# A program that draws windows is given the X server its caller started (scripts/with-xvfb.sh).
if [ -n "${SKBROW_X_DISPLAY:-}" ]; then export DISPLAY=$SKBROW_X_DISPLAY; fi

boot_prefix() {  # $1 = prefix folder; boots it with every descriptor away from our pipes
  WINEPREFIX=$1 "$WINESERVER" -p </dev/null >/dev/null 2>&1 9>&- || true
  WINEPREFIX=$1 "$WINE" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
}

template=$root/template
prefix=$root/$name
(
  flock 9
  if [ ! -f "$template/.ready" ]; then
    rm -rf "$template"
    mkdir -p "$template"
    boot_prefix "$template"
    WINEPREFIX=$template "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$template "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
    touch "$template/.ready"
  fi
) 9>"$root/.template.lock"

(
  flock 9
  if [ ! -f "$prefix/.ready" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # Hard-link clone; the files Wine rewrites in place are real copies.
    cp -al "$template/." "$prefix/"
    rm -f "$prefix/.ready"
    for f in "$prefix"/*.reg; do cp --remove-destination "$template/$(basename "$f")" "$f"; done
    for d in drive_c/users drive_c/ProgramData; do
      if [ -d "$template/$d" ]; then rm -rf "${prefix:?}/$d"; cp -a "$template/$d" "$prefix/$d"; fi
    done
    touch "$prefix/.ready"
  fi
  # Start (or find) this prefix's server and its service processes, detached from our pipes.
  boot_prefix "$prefix"
) 9>"$root/.$name.lock"

export WINEPREFIX=$prefix
exec "$WINE" "$@"
