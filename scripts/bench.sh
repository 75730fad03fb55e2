#!/usr/bin/env bash
# Builds the native release configuration and runs the benchmarks: one
# request through the simulated channel, MD5 of one sector, a full flash
# verification, and a full firmware update on the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh native
cmake --preset native -DCV_BUILD_BENCH=ON >/dev/null
cmake --build --preset native -j"$(nproc)" --target cv_bench cv_update_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$PWD/build/native/bin
# The update benchmark writes its backup files into the working directory.
cd "$work"
"$bin/cv_bench"
"$bin/cv_update_bench"
