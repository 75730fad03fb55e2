#!/usr/bin/env bash
# Builds the native release configuration and runs the benchmarks: one
# request through the simulated channel, MD5 of one sector, a full flash
# verification, and a full firmware update on the simulator. Then the same
# verification and update timed inside one process, natively and, with
# `--windows`, as a Windows program under Wine (which builds the windows
# preset first). `--driver` and `--driver-flash` time the simulated driver
# instead (below).
set -euo pipefail
cd "$(dirname "$0")/.."

# `--driver`: requests per second through the simulated driver under Wine
# (simbench: CreateFileA, then DeviceIoControl flash-word reads through
# cvsimdrv.sys and simhost.exe), with driver, host and a rig in the driver
# script's own prefix. `--driver-flash` also times adaptertest's flash test through
# the driver: the MD5 check of a whole flash, a million requests.
if [ "${1:-}" = --driver ] || [ "${1:-}" = --driver-flash ]; then
  scripts/install-deps.sh all
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j"$(nproc)" --target cvsimdrv simhost simbench mkrig adaptertest >/dev/null
  bench=$PWD/build/windows/simdriver
  export WINEPREFIX=$bench/wineprefix CV_SIMDRIVER_BIN=$PWD/build/windows/bin
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  scripts/simdriver.sh prepare
  rm -rf "$bench/bench_rig"
  # Output through files: a lingering wineserver keeps pipes open.
  wine "$CV_SIMDRIVER_BIN/mkrig.exe" "Z:$bench/bench_rig" >"$bench/mkrig.log" 2>&1 </dev/null
  scripts/simdriver.sh start "$bench/bench_rig"
  status=0
  echo "== requests through the simulated driver under Wine"
  wine "$CV_SIMDRIVER_BIN/simbench.exe" 20000 >"$bench/simbench.out" 2>&1 </dev/null || status=$?
  grep -v wine32 "$bench/simbench.out" || true
  if [ "$1" = --driver-flash ]; then
    echo "== adaptertest's flash test through the driver"
    started=$(date +%s)
    (cd "$bench" && wine "$CV_SIMDRIVER_BIN/adaptertest.exe" -i CV_NIC -F >flash.out 2>&1 </dev/null) || status=$?
    grep "FLASH TEST" "$bench/flash.out" || status=1
    echo "$(($(date +%s) - started)) s for the board report and the flash test"
  fi
  scripts/simdriver.sh stop >/dev/null
  wineserver -k >/dev/null 2>&1 || true
  exit "$status"
fi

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
