#!/usr/bin/env bash
# Builds the native release configuration and runs the benchmarks: one
# request through the simulated channel, MD5 of one sector, a full flash
# verification, and a full firmware update on the simulator. Then the same
# verification and update timed inside one process, natively and, with
# `--windows`, as a Windows program under Wine (which builds the windows
# preset first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh "$([ "${1:-}" = --windows ] && echo all || echo native)"
cmake --preset native -DCV_BUILD_BENCH=ON >/dev/null
cmake --build --preset native -j"$(nproc)" --target cv_bench cv_update_bench cv_flow_timing >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$PWD/build/native/bin
# The update benchmark writes its backup files into the working directory.
(cd "$work" && "$bin/cv_bench" && "$bin/cv_update_bench")
echo "== flows in one process, native"
"$bin/cv_flow_timing"
if [ "${1:-}" = --windows ]; then
  cmake --preset windows -DCV_BUILD_BENCH=ON >/dev/null
  cmake --build --preset windows -j"$(nproc)" --target cv_flow_timing >/dev/null
  export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null
  echo "== flows in one process, Windows program under Wine"
  # Output through a file: a lingering wineserver keeps pipes open.
  wine build/windows/bin/cv_flow_timing.exe >"$work/wine.out" 2>&1 </dev/null || status=$?
  cat "$work/wine.out"
  wineserver -k >/dev/null 2>&1 || true
  exit "${status:-0}"
fi
