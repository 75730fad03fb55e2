#!/usr/bin/env bash
# Builds every configuration and runs every test: the native tests, the same
# tests with AddressSanitizer + UndefinedBehaviorSanitizer, the Windows
# build under Wine, and a short run of every fuzz target (scripts/fuzz.sh;
# each target counts as one test). Usage: scripts/test.sh [preset ...]
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all || exit 1

presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(native native-asan windows fuzz)
jobs=$(nproc)
passed=0 failed=0 status=0

run_fuzz() {
  local log=build/fuzz.test.log line
  scripts/fuzz.sh 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    passed=$((passed + $(cut -d' ' -f1 <<<"$line")))
    failed=$((failed + $(cut -d' ' -f3 <<<"$line")))
  fi
  return "$rc"
}

run_preset() {
  local preset=$1 log
  [ "$preset" = fuzz ] && { run_fuzz; return; }
  echo "=== $preset: configure and build"
  cmake --preset "$preset" -DCV_BUILD_TESTS=ON >/dev/null || return 1
  cmake --build --preset "$preset" -j"$jobs" >build/"$preset".build.log 2>&1 \
    || { tail -n 60 build/"$preset".build.log; return 1; }
  echo "=== $preset: test"
  log=build/"$preset".test.log
  if [ "$preset" = windows ]; then
    # The desktop tool's tests open real windows: Wine runs in a virtual display.
    xvfb-run -a -s "-screen 0 1280x1024x24" scripts/windows-ctest.sh "$jobs" 2>&1 | tee "$log"
  else
    ctest --preset "$preset" -j"$jobs" --timeout 900 2>&1 | tee "$log"
  fi
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local total fails
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails)); failed=$((failed + fails))
  fi
  return "$rc"
}

mkdir -p build
for preset in "${presets[@]}"; do
  run_preset "$preset" || status=1
done
echo
echo "$passed passed, $failed failed"
exit $status
