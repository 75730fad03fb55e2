#!/usr/bin/env bash
# The portable ZIP as CPack makes it from the build's install rules: one
# folder named after the package, holding the four programs and the README
# and nothing else, the programs stripped.
# Usage: zip_test.sh BUILD_DIR WORK_DIR
set -uo pipefail
build_dir=$1 work=$2
version=9.8.7
name=corvel-adapter-suite-$version-win64

rm -rf "$work"
mkdir -p "$work"
if ! cpack --config "$build_dir/CPackConfig.cmake" -G ZIP -B "$work" \
     -D CPACK_PACKAGE_VERSION=$version -D CPACK_PACKAGE_FILE_NAME=$name >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack did not make the ZIP" >&2
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

listing=$(cd "$work" && cmake -E tar tf "$name.zip" | sort | tr '\n' ' ')
want="$name/README.md $name/adapterctl.exe $name/adapterdesk.exe $name/adapterlib.dll $name/adaptertest.exe "
[ "$listing" = "$want" ] || fail "the ZIP holds: $listing; want: $want"

mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "../$name.zip") || fail "the ZIP does not unpack"
for program in adapterctl.exe adapterdesk.exe adapterlib.dll adaptertest.exe; do
  packed="$work/unpacked/$name/$program"
  [ -f "$packed" ] || continue
  # A stripped program has no symbol table left.
  symbols=$(x86_64-w64-mingw32-objdump -t "$packed" 2>/dev/null)
  grep -q '^\[ *[0-9]*\]' <<<"$symbols" && fail "$program is not stripped"
done

if [ $failures -ne 0 ]; then
  echo "$failures failure(s); files in $work" >&2
  exit 1
fi
echo "PASS"
