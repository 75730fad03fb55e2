#!/usr/bin/env bash
# Builds the native configuration and runs the whole reliability campaign:
# every flash flow under every injectable fault at sampled request
# positions, then power cuts of each flow on a file-backed rig. Arguments go
# to fault_campaign (--positions N, --whole-flash-positions N, --cuts N,
# --seed S, --flow NAME). Exit status 1 when a case lost data or found a
# new problem.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh native
cmake --preset native >/dev/null
cmake --build --preset native -j"${CV_JOBS:-2}" --target fault_campaign reliability_cut_helper >/dev/null
exec build/native/bin/fault_campaign "$@"
