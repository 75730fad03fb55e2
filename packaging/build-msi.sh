#!/usr/bin/env bash
# Builds the suite's MSI with wixl from a folder of built Windows programs.
# Usage: packaging/build-msi.sh BIN_DIR VERSION OUTPUT.msi
#   BIN_DIR   holds adapterlib.dll, adaptertest.exe, adapterdesk.exe and adapterctl.exe
#   VERSION   the product version, X.Y.Z (a higher one upgrades an installed package)
# The README of the source tree goes in beside the programs.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: packaging/build-msi.sh BIN_DIR VERSION OUTPUT.msi" >&2
  exit 2
fi
bin_dir=$1 version=$2 output=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "build-msi: version \"$version\" is not X.Y.Z" >&2
  exit 2
fi

# wixl takes the files' sources relative to the .wxs file: put all in one folder.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for program in adapterlib.dll adaptertest.exe adapterdesk.exe adapterctl.exe; do
  if [ ! -f "$bin_dir/$program" ]; then
    echo "build-msi: $bin_dir/$program is missing" >&2
    exit 1
  fi
  cp "$bin_dir/$program" "$stage/"
done
cp "$here/../README.md" "$here/adaptersuite.wxs" "$stage/"

mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
(cd "$stage" && wixl --arch x64 -D Version="$version" -o "$output" adaptersuite.wxs)
