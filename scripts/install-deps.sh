#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing
# when they are all present. Usage: scripts/install-deps.sh [native|all]
set -euo pipefail
scope=${1:-all}

# prometheus (for promtool) and prometheus-node-exporter: the metrics tests
# check adapterctl's output and alert rules with promtool and scrape a node
# exporter serving it (about 110 MB installed, 13 s to download and install
# here). On a machine with systemd, Debian starts both as services on their
# default ports; the tests use their own exporter on a free port.
native=(cmake make g++ pkg-config libssl-dev libgtest-dev libgmock-dev libbenchmark-dev valgrind
        libcli11-dev nlohmann-json3-dev tmux python3 python3-jsonschema prometheus prometheus-node-exporter)
windows=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
         mingw-w64-x86-64-dev googletest wine wine64 xvfb xauth imagemagick wixl msitools zip)
fuzz=(clang-14 libclang-rt-14-dev)

wanted=("${native[@]}")
[ "$scope" = all ] && wanted+=("${windows[@]}" "${fuzz[@]}")

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
