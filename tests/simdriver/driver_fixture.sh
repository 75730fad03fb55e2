#!/usr/bin/env bash
# CTest fixture of the driver tests. `start RIG`: boots the driver's Wine
# prefix if new, makes the test rig (two boards: 10G Fiber on device 0,
# Twin 1G on devices 2 and 3, no device 1) and starts host and driver on it.
# `stop`: stops them and the prefix's wineserver.
# Environment (from CTest): WINEPREFIX, CV_SIMDRIVER_BIN.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

case ${1:-} in
  start)
    rig=$2
    "$root/scripts/simdriver.sh" prepare || exit 1
    rm -rf "$rig"
    mkdir -p "$(dirname "$rig")"
    wine "$CV_SIMDRIVER_BIN/mkrig.exe" "Z:$rig" --board 11:MX7A0001:0 --board 12:MT8B0002:2,3 \
      >"$rig.mkrig.log" 2>&1 </dev/null || { cat "$rig.mkrig.log"; exit 1; }
    "$root/scripts/simdriver.sh" start "$rig"
    ;;
  stop)
    "$root/scripts/simdriver.sh" stop
    status=$?
    wineserver -k >/dev/null 2>&1 </dev/null
    exit $status
    ;;
  *)
    echo "usage: $0 start RIG | stop" >&2
    exit 1
    ;;
esac
