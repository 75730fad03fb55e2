#!/usr/bin/env bash
# Builds the Windows programs (the windows preset) if needed, then the
# suite's two packages from the same files:
#   OUT/corvel-adapter-suite-VERSION-x64.msi     Windows Installer package (wixl)
#   OUT/corvel-adapter-suite-VERSION-win64.zip   portable ZIP (CPack)
# Usage: scripts/package.sh [--version X.Y.Z] [--build-dir DIR] [--out DIR]
#   --version    the packages' version (default: the project version the
#                programs carry); a higher one upgrades an installed MSI
#   --build-dir  the Windows build (default build/windows)
#   --out        where the packages go (default build/packages)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '/^# Usage:/,/^set /p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
  exit 2
}

version="" build_dir=build/windows out=build/packages
while [ $# -gt 0 ]; do
  case $1 in
    --version) [ $# -ge 2 ] || usage; version=$2; shift 2 ;;
    --build-dir) [ $# -ge 2 ] || usage; build_dir=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    *) usage ;;
  esac
done
if [ -n "$version" ] && ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "package: version \"$version\" is not X.Y.Z" >&2
  exit 2
fi

scripts/install-deps.sh all

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "=== configure $build_dir (windows preset)"
  cmake --preset windows -B "$build_dir" -DCV_BUILD_TESTS=OFF >/dev/null
else
  cmake "$build_dir" >/dev/null
fi
targets=(adapterlib adaptertest adapterdesk adapterctl)
echo "=== build ${targets[*]}"
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}" >/dev/null

[ -n "$version" ] || version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
mkdir -p "$out"
out=$(cd "$out" && pwd)
name=corvel-adapter-suite-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage" "$out/_CPack_Packages"' EXIT

echo "=== MSI"
# The packages hold stripped programs: install them once into a staging folder.
cmake --install "$build_dir" --prefix "$stage" --strip >/dev/null
bash packaging/build-msi.sh "$stage" "$version" "$out/$name-x64.msi" 2>/dev/null

echo "=== ZIP"
cpack --config "$build_dir/CPackConfig.cmake" -G ZIP -B "$out" \
  -D CPACK_PACKAGE_VERSION="$version" -D CPACK_PACKAGE_FILE_NAME="$name-win64" >/dev/null

for package in "$out/$name-x64.msi" "$out/$name-win64.zip"; do
  printf '%s  %s bytes (%s KiB)\n' "$package" "$(stat -c %s "$package")" "$(( ($(stat -c %s "$package") + 1023) / 1024 ))"
done
