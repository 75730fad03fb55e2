#!/usr/bin/env bash
# Builds the native configuration and runs the whole reliability campaign:
# every flash flow under every injectable fault at sampled request
# positions, then power cuts of each flow on a file-backed rig. Arguments go
# to fault_campaign (--positions N, --whole-flash-positions N, --cuts N,
# --seed S, --flow NAME, --setup NAME, ...). CV_BUILD_DIR names another
# build directory of the native preset. Exit status 1 when a case lost
# data, moved a board's identity or found a new problem.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh native
build=${CV_BUILD_DIR:-build/native}
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j"${CV_JOBS:-2}" --target fault_campaign reliability_cut_helper mkrig >/dev/null
exec "$build/bin/fault_campaign" "$@"
