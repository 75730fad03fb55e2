#!/usr/bin/env bash
# Builds the Linux tools and runs adaptertest against the built-in
# simulated adapter. Extra arguments replace the default "-i CV_NIC -a".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh native
cmake --preset native -DCV_BUILD_TESTS=OFF >/dev/null
cmake --build --preset native -j"$(nproc)" --target adaptertest >/dev/null
[ $# -eq 0 ] && set -- -i CV_NIC -a
exec build/native/bin/adaptertest "$@"
