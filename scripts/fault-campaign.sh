#!/usr/bin/env bash
# Builds the native configuration and runs the whole reliability campaign:
# every flash flow under every injectable fault at sampled request
# positions, power cuts of each flow on a file-backed rig (of the program,
# and of the machine with the writes not flushed dropped), two adapterctl
# programs at once on one board and on two, and the service sequences.
# Arguments go to fault_campaign (--positions N, --whole-flash-positions N,
# --cuts N, --machine-cuts N, --runs-per-pair N, --sequence-runs N,
# --seed S, --flow NAME, --setup NAME, --part NAME, ...); they come after
# the defaults here and override them. CV_BUILD_DIR names another build
# directory of the native preset. Exit status 1 when a case lost data,
# moved a board's identity, reported a success that was not true or found
# a new problem.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh native
build=${CV_BUILD_DIR:-build/native}
cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j"${CV_JOBS:-2}" --target fault_campaign reliability_cut_helper mkrig adapterctl >/dev/null
# 30 seeded cuts per flow and setup: over 300 power cuts of each kind;
# 12 runs of each of the 42 pairs and layouts: 504 pairs.
exec "$build/bin/fault_campaign" --cuts 30 --machine-cuts 30 --runs-per-pair 12 "$@"
