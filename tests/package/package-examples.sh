#!/usr/bin/env bash
# Installs the build into WORK_DIR/prefix, checks the install tree, builds examples/cpp and
# examples/c from the installed copy against the installed package only (find_package), starts
# the installed velto-node with the default plant and runs both examples under Wine: each must
# list the plant's machines and processes, and both must print the same lines. Each example runs
# from its build folder with only the DLLs its build copied there ($<TARGET_RUNTIME_DLLS>), no
# PATH to the package. The root lists the plant's local machine once, under its plant name, with
# no registry setting. Also checks that velto-browse --help and --version match docs/API.md, and
# that an optimised build's package holds its DLLs and programs stripped with their debug files.
#
#   package-examples.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
build=$1
work=$2
version=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
run="$here/cmake/wine-run.sh --prefix package_examples"
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

status=0
fail() { echo "FAIL: $*"; status=1; }
for f in bin/skbrow.dll bin/SKSOCK.dll bin/velto-browse.exe bin/velto-explorer.exe bin/velto-node.exe \
         include/skbrow/VeltoBrowser.h docs/explorer.md docs/explorer.png \
         lib/libskbrow.dll.a lib/skbrow.lib lib/cmake/skbrow/skbrowConfig.cmake \
         lib/cmake/skbrow/skbrowConfigVersion.cmake docs/API.md docs/network-map.md docs/tools.md LICENSE.txt \
         examples/mingw-w64.cmake examples/wine-run.sh examples/cpp/CMakeLists.txt examples/c/CMakeLists.txt; do
  [ -f "$prefix/$f" ] || fail "the install tree lacks $f"
done
# Every file the packaged toolchain names is in the package.
for f in $(sed -n 's|.*\${CMAKE_CURRENT_LIST_DIR}/\([^ )]*\).*|\1|p' "$prefix/examples/mingw-w64.cmake"); do
  [ -f "$prefix/examples/$f" ] || fail "examples/mingw-w64.cmake names $f, which the package lacks"
done
# Stripped, with a debug link to the debug information beside them (not in a Debug build).
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Debug$' "$build/CMakeCache.txt"; then
  for f in skbrow.dll SKSOCK.dll qvvxtcor.dll velto-browse.exe velto-explorer.exe velto-node.exe; do
    sections=$(x86_64-w64-mingw32-objdump -h "$prefix/bin/$f")
    if grep -q '\.debug_info' <<<"$sections"; then fail "bin/$f is not stripped"; fi
    grep -q '\.gnu_debuglink' <<<"$sections" || fail "bin/$f has no debug link"
    x86_64-w64-mingw32-objdump -h "$prefix/bin/$f.debug" 2>/dev/null | grep -q '\.debug_info' ||
      fail "bin/$f.debug holds no debug information"
  done
fi
# skbrow.lib: a COFF import library of exactly the seven exports.
exports=$(llvm-nm "$prefix/lib/skbrow.lib" | sed -n 's/^.* T __imp_//p' | sort | tr '\n' ' ')
[ "$exports" = "AppendBrowseExtraInt GetBrowseExtraInt NewVeltoBrowser ZRP_GetBrowserMachines ZRP_IsRegisteredMachine ZRP_RegisterBrowserMachine ZRP_UnregisterBrowserMachine " ] ||
  fail "skbrow.lib exports: $exports"

# The examples, from the installed copy, with every warning an error.
for ex in cpp c; do
  lang=C; [ $ex = cpp ] && lang=CXX
  cmake -S "$prefix/examples/$ex" -B "$work/build-$ex" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/examples/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_${lang}_FLAGS="-Wall -Wextra -Werror" >"$work/configure-$ex.log" ||
    { cat "$work/configure-$ex.log"; fail "configuring the $ex example"; continue; }
  cmake --build "$work/build-$ex" >"$work/build-$ex.log" || { cat "$work/build-$ex.log"; fail "building the $ex example"; }
done
# A version the package does not have is refused.
mkdir -p "$work/too-new"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(p LANGUAGES NONE)\nfind_package(skbrow 2.0 CONFIG REQUIRED)\n' \
  >"$work/too-new/CMakeLists.txt"
if cmake -S "$work/too-new" -B "$work/too-new/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(skbrow 2.0) accepted version $version"
fi

# velto-browse --help is the text docs/API.md shows; --version names the package's version.
$run "$prefix/bin/velto-browse.exe" --help | tr -d '\r' >"$work/help.txt"
# The fenced block right after the marker line.
awk '/^<!-- velto-browse --help -->$/ {m = 1; next} m == 1 && /^```$/ {m = 2; next} m == 2 && /^```$/ {exit} m == 2' \
  "$prefix/docs/API.md" >"$work/help-doc.txt"
[ -s "$work/help-doc.txt" ] || fail "docs/API.md shows no velto-browse --help"
diff -u "$work/help-doc.txt" "$work/help.txt" || fail "velto-browse --help differs from docs/API.md"
got=$($run "$prefix/bin/velto-browse.exe" --version | tr -d '\r')
[ "$got" = "velto-browse $version" ] || fail "velto-browse --version printed '$got'"

[ $status = 0 ] || exit 1

# The examples against the installed velto-node, with the installed DLLs found through PATH.
mkfifo "$work/node.in" "$work/node.out"
map="Z:$(echo "$work/network-map.txt" | tr / '\\')"
export VELTO_NETWORK_MAP=$map
unset WINEPATH
node_pid=
stop_node() {
  exec 3>&- 2>/dev/null || true  # end of the node's input: it stops
  if [ -n "$node_pid" ]; then
    for _ in $(seq 1 100); do kill -0 "$node_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$node_pid" 2>/dev/null || true
    wait "$node_pid" 2>/dev/null || true
  fi
}
trap stop_node EXIT
$run "$prefix/bin/velto-node.exe" --map "$map" <"$work/node.in" >"$work/node.out" 2>"$work/node.err" &
node_pid=$!
exec 3>"$work/node.in"
exec 4<"$work/node.out"
ready=
while IFS= read -r -t 60 line <&4; do
  if [ "${line%$'\r'}" = ready ]; then ready=1; break; fi
done
cat <&4 >/dev/null &
[ -n "$ready" ] || { echo "velto-node did not get ready"; cat "$work/node.err"; exit 1; }
# No registry setting names the local machine: the map's host-machine-name does.
$run reg delete 'HKLM\Software\Quorvane\Velto' /v MachineName /f >/dev/null 2>&1 || true

# What each build copied beside its program: the C example asks for no component, the C++ one
# for xt.
for ex in cpp c; do
  for dll in skbrow.dll SKSOCK.dll; do
    [ -f "$work/build-$ex/$dll" ] || fail "the $ex example's build did not copy $dll beside it"
  done
done
[ -f "$work/build-cpp/qvvxtcor.dll" ] || fail "the cpp example's build (component xt) did not copy qvvxtcor.dll"
[ ! -f "$work/build-c/qvvxtcor.dll" ] || fail "the c example's build copied qvvxtcor.dll without the component xt"

for ex in cpp c; do
  exe=$(find "$work/build-$ex" -maxdepth 1 -name '*.exe' | head -1)
  rc=0
  $run "$exe" >"$work/$ex.out" 2>"$work/$ex.err" || rc=$?
  tr -d '\r' <"$work/$ex.out" >"$work/$ex.txt"
  echo "== $ex example (exit $rc)"
  cat "$work/$ex.txt" "$work/$ex.err"
  [ $rc = 0 ] || fail "the $ex example exited $rc"
  for line in 'machine CONTROL-ROOM flags=1' 'machine PLANT-SOUTH flags=1' 'machine OFFLINE-7 flags=1' \
              '\\CONTROL-ROOM\Mixer type=2' '\\CONTROL-ROOM\Filler.A type=2' '\\PLANT-NORTH\Packer type=2'; do
    grep -qxF -- "$line" "$work/$ex.txt" || fail "the $ex example did not print: $line"
  done
  grep -q '^machine PLANT-NORTH flags=' "$work/$ex.txt" || fail "the $ex example did not list PLANT-NORTH"
  machines=$(grep -c '^machine ' "$work/$ex.txt" || true)
  [ "$machines" = 4 ] || fail "the $ex example listed $machines machines, not the plant's 4"
  # Hidden services (AlarmServer, MARLOCK, the class-ads process) are not shown by GetNext.
  if grep -qE 'Alarms|Lock|VeltoClassifieds' "$work/$ex.txt"; then fail "the $ex example shows a hidden service"; fi
done
diff -u "$work/cpp.txt" "$work/c.txt" || fail "the C and C++ examples print different lines"
exit $status
