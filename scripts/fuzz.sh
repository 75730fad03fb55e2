#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, ASan + UBSan) and runs
# each for a bounded time, starting from its committed seeds and regression
# inputs. Usage: scripts/fuzz.sh [seconds-per-target] [target ...]
# (seconds also from FUZZ_SECONDS; default 20; targets: tests/fuzz/corpus/*).
#
# Prints one line per target with its executions and whether it crashed,
# then "N passed, N failed". The committed seeds are never changed: inputs
# that add coverage go to build/fuzz/corpus/<target>, crashing ones to
# build/fuzz/artifacts/<target>/, the whole output to build/fuzz/logs/.
# Exits non-zero when the build fails or any target crashed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-20}}
[ $# -gt 0 ] && shift
case $seconds in '' | *[!0-9]*) echo "usage: $0 [seconds-per-target] [target ...]" >&2; exit 2 ;; esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

root=$PWD/build/fuzz
mkdir -p "$root"
echo "=== fuzz: configure and build"
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j2 >"$root/build.log" 2>&1 || { tail -n 60 "$root/build.log"; exit 1; }

# The targets make their scratch folders here, so nothing lands elsewhere,
# and a crashed run's leftovers go with the build tree.
export TMPDIR=$root/tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR" "$root/logs"

passed=0 failed=0
echo "=== fuzz: ${seconds}s per target"
for target in "${targets[@]}"; do
  program=$root/bin/fuzz_$target
  corpus=$root/corpus/$target
  artifacts=$root/artifacts/$target
  log=$root/logs/$target.log
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/*
  "$program" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 -timeout=25 \
    -max_len=8192 -rss_limit_mb=4096 -artifact_prefix="$artifacts/" \
    "$corpus" "$PWD/tests/fuzz/corpus/$target" "$PWD/tests/fuzz/regressions/$target" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  crashes=$(find "$artifacts" -type f | wc -l)
  if [ "$rc" -eq 0 ] && [ "$crashes" -eq 0 ]; then
    echo "fuzz_$target: ${runs:-0} executions, no crash"
    passed=$((passed + 1))
  else
    echo "fuzz_$target: ${runs:-0} executions, CRASH (exit $rc; input in $artifacts/, log $log)"
    grep -E '^(SUMMARY|==[0-9]+==ERROR)|runtime error|fuzz finding' "$log" | head -n 5
    failed=$((failed + 1))
  fi
done
echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
