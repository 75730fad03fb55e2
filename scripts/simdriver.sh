#!/usr/bin/env bash
# Installs, starts and stops the simulated adapter driver (cvsimdrv.sys) and
# its simulator host (simhost.exe) in a Wine prefix. While they run, the
# Windows programs reach the rig through CreateFileA("\\.\CV_NIC...") and
# DeviceIoControl exactly as on a server: leave CV_NIC_SIM unset.
#
# Usage: scripts/simdriver.sh prepare               boot the prefix if new, install the driver
#        scripts/simdriver.sh start RIG_DIRECTORY   (re)start host and driver on a rig
#        scripts/simdriver.sh stop                  stop driver and host
#        scripts/simdriver.sh status                show both
# Environment: WINEPREFIX (default build/windows/simdriver/wineprefix, apart
# from the prefix of the Windows tests, which expect no driver);
# CV_SIMDRIVER_BIN, the directory of cvsimdrv.sys and simhost.exe (default
# build/windows/bin).
# The host's output goes to $WINEPREFIX/simhost.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/simdriver/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bin=${CV_SIMDRIVER_BIN:-$root/build/windows/bin}
service=cvsimdrv
host_log=$WINEPREFIX/simhost.log
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "simdriver: $*" >&2
  exit 1
}

# Runs a Windows program with its output in $scratch/out (files, not pipes:
# Wine's helper processes would keep a pipe open).
run_wine() {
  timeout 120 wine "$@" >"$scratch/out" 2>&1 </dev/null
}

# Polls `condition` every 0.2 s for at most `seconds`.
wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 5))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.2
  done
}

# A fresh prefix is booted once; one persistent wineserver then serves every
# program, the driver's winedevice.exe included.
ensure_prefix() {
  mkdir -p "$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >"$WINEPREFIX.boot.log" 2>&1 </dev/null || fail "wineboot failed (see $WINEPREFIX.boot.log)"
    # The first boot goes on in the background for a while; services
    # started before it has settled hang. Its server ends once it is done.
    timeout 300 wineserver -w >/dev/null 2>&1 </dev/null
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
}

driver_state() {
  run_wine sc query "$service" || return 1
  sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p' "$scratch/out"
}

driver_running() { [ "$(driver_state)" = RUNNING ]; }
driver_stopped() { [ "$(driver_state)" != RUNNING ]; }

# The driver file is replaced by a rename, never rewritten in place: a
# running driver keeps the image it was loaded from.
install_driver() {
  local drivers=$WINEPREFIX/drive_c/windows/system32/drivers
  [ -f "$bin/$service.sys" ] || fail "$bin/$service.sys is missing (build the windows preset)"
  cp "$bin/$service.sys" "$drivers/.$service.sys.new" && mv -f "$drivers/.$service.sys.new" "$drivers/$service.sys" ||
    fail "cannot copy the driver into $drivers"
  run_wine sc query "$service" && return 0
  run_wine sc create "$service" type= kernel start= demand binPath= "C:\\windows\\system32\\drivers\\$service.sys" ||
    fail "sc create failed: $(cat "$scratch/out")"
}

stop_driver() {
  driver_running || return 0
  run_wine sc stop "$service"
  wait_until 30 driver_stopped || fail "the driver did not stop"
}

stop_host() {
  run_wine "$bin/simhost.exe" --stop
  case $? in
    0 | 3) return 0 ;;  # stopped, or none was running
    *) fail "the host did not stop: $(cat "$scratch/out")" ;;
  esac
}

host_serving() { grep -q '^simhost: serving' "$host_log" 2>/dev/null; }

# The host prints its "serving" line once the rig is loaded and the pipe is
# there; a host that ends before that has said why in its log.
start_host() {
  local rig=$1
  [ -f "$rig/rig.txt" ] || fail "$rig holds no rig.txt"
  wine "$bin/simhost.exe" "Z:$rig" >"$host_log" 2>&1 </dev/null &
  host_pid=$!
  wait_until 60 host_serving_or_gone
  host_serving || fail "the host did not start: $(cat "$host_log")"
}

host_serving_or_gone() { host_serving || ! kill -0 "$host_pid" 2>/dev/null; }

# `sc start` right after a prefix boots can fail while services settle:
# it is tried again for a while.
start_driver() {
  try_start() { run_wine sc start "$service"; driver_running; }
  wait_until 30 try_start || fail "the driver did not start: $(cat "$scratch/out")"
}

command=${1:-}
case $command in
  prepare)
    ensure_prefix
    install_driver
    ;;
  start)
    [ $# -eq 2 ] || fail "usage: $0 start RIG_DIRECTORY"
    rig=$(cd "$2" 2>/dev/null && pwd) || fail "no rig directory $2"
    ensure_prefix
    install_driver
    # The driver learns the rig's device numbers when it starts: both restart.
    stop_driver
    stop_host
    start_host "$rig"
    start_driver
    echo "simdriver: driver $service running on $rig ($(sed -n 's/^simhost: serving .*, devices/devices/p' "$host_log"))"
    ;;
  stop)
    [ -d "$WINEPREFIX" ] || exit 0
    stop_driver
    stop_host
    echo "simdriver: stopped"
    ;;
  status)
    echo "driver $service: $(driver_state || echo "not installed")"
    run_wine "$bin/simhost.exe" --status
    cat "$scratch/out"
    ;;
  *)
    fail "usage: $0 prepare | start RIG_DIRECTORY | stop | status"
    ;;
esac
