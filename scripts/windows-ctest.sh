#!/usr/bin/env bash
# Runs the Windows build's tests under Wine. Called inside a virtual display
# (xvfb-run) so that the Wine desktop started by the first program, and kept
# by the persistent wineserver, can open real windows for the GUI tests.
# Usage: scripts/windows-ctest.sh JOBS
set -uo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# The first start of a new prefix takes a while: do it once, up front, and
# keep one wineserver for the whole run.
wineboot -i >"$WINEPREFIX.boot.log" 2>&1 </dev/null
wineserver -p >/dev/null 2>&1 </dev/null
ctest --preset windows -j"${1:-2}" --timeout 900
status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
