#!/usr/bin/env bash
# program-options.sh VERSION TOOLS_DOC PROGRAM.exe...
# Each program: --help and -h print its usage on standard output and exit 0, --version and -V
# print "NAME VERSION" and exit 0, an unknown argument exits 2 with the usage on standard error;
# TOOLS_DOC has a section "## NAME" for each.
set -uo pipefail
version=$1
doc=$2
shift 2
here=$(cd "$(dirname "$0")/../.." && pwd)
run="$here/cmake/wine-run.sh --prefix program_options"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

for exe in "$@"; do
  name=$(basename "$exe" .exe)
  for flag in --help -h; do
    rc=0
    $run "$exe" $flag >"$work/out" 2>"$work/err" || rc=$?
    [ $rc = 0 ] || fail "$name $flag exited $rc"
    first=$(head -1 "$work/out" | tr -d '\r')
    case $first in
      "usage: $name"*) ;;
      *) fail "$name $flag printed '$first' first, not its usage"; cat "$work/out" "$work/err" | head -5 ;;
    esac
  done
  for flag in --version -V; do
    rc=0
    got=$($run "$exe" $flag 2>"$work/err" | tr -d '\r') || rc=$?
    [ $rc = 0 ] || fail "$name $flag exited $rc"
    [ "$got" = "$name $version" ] || fail "$name $flag printed '$got', not '$name $version'"
  done
  rc=0
  $run "$exe" --no-such-option >"$work/out" 2>"$work/err" || rc=$?
  [ $rc = 2 ] || fail "$name --no-such-option exited $rc, not 2"
  grep -q "usage: $name" "$work/err" || fail "$name --no-such-option did not show its usage on standard error"
  grep -qx "## $name" "$doc" || fail "$(basename "$doc") has no section '## $name'"
done
exit $status
