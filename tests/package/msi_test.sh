#!/usr/bin/env bash
# Installs the suite's MSI silently in a fresh Wine prefix, runs the installed
# console tool against a rig, installs a package of a higher version over it,
# then uninstalls and checks that nothing is left.
# Usage: msi_test.sh BIN_DIR VERSION WORK_DIR
set -uo pipefail
bin_dir=$1 version=$2 work=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko prompts, and no desktop menu entries for the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset CV_NIC_SIM
trap 'wineserver -k >/dev/null 2>&1 </dev/null' EXIT

install_dir="$WINEPREFIX/drive_c/Program Files/Corvel/Adapter Suite"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs a Windows program; its output goes to files, never through a pipe
# (a lingering wineserver would hold the pipe open).
run_wine() {
  local name=$1
  shift
  wine "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
}

windows_path() {
  echo "Z:${1//\//\\}"
}

# X.Y.Z -> X.Y.(Z+1)
next_version() {
  local major minor patch
  IFS=. read -r major minor patch <<<"$1"
  echo "$major.$minor.$((patch + 1))"
}

msiexec_quiet() {
  local name=$1 action=$2 package=$3
  if ! run_wine "$name" msiexec "$action" "$(windows_path "$package")" /qn; then
    fail "msiexec $action $(basename "$package") exited with $?"
    cat "$work/$name.err" >&2
  fi
}

# The suite's entries in the uninstall list: "DisplayVersion" lines only.
installed_versions() {
  run_wine reg reg query "$uninstall_key" /s
  tr -d '\r' <"$work/reg.out" | awk '
    /^HKEY/ { corvel = 0 }
    /DisplayName[ \t]+REG_SZ[ \t]+Corvel Adapter Suite$/ { corvel = 1 }
    /DisplayVersion/ { version = $NF }
    /^$/ { if (corvel) print version; corvel = 0 }
    END { if (corvel) print version }'
}

# A JSON document, read minimally: one object or array, brackets balanced
# outside strings.
is_json_document() {
  tr -d '\r' <"$1" | awk '
    { text = text $0 "\n" }
    END {
      depth = 0; in_string = 0; escaped = 0; opened = 0
      for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (in_string) {
          if (escaped) escaped = 0
          else if (c == "\\") escaped = 1
          else if (c == "\"") in_string = 0
          continue
        }
        if (c == "\"") in_string = 1
        else if (c == "{" || c == "[") { if (depth == 0 && opened) exit 1; depth++; opened = 1 }
        else if (c == "}" || c == "]") { depth--; if (depth < 0) exit 1 }
        else if (c !~ /[ \t\n]/ && depth == 0) exit 1
      }
      exit !(opened && depth == 0 && !in_string)
    }'
}

# True when the program's VERSIONINFO resource names the product and
# carries `version` (resource strings are UTF-16LE).
has_version_resource() {
  local file=$1 version=$2 text pattern="" c
  for text in "Corvel Adapter Suite" "$version"; do
    pattern=""
    for ((c = 0; c < ${#text}; c++)); do
      pattern+="\\Q${text:c:1}\\E\\x00"
    done
    LC_ALL=C grep -qaP "$pattern" "$file" || return 1
  done
}

higher=$(next_version "$version")
for v in "$version" "$higher"; do
  if ! bash "$source_dir/packaging/build-msi.sh" "$bin_dir" "$v" "$work/suite-$v.msi" 2>"$work/build-$v.err"; then
    cat "$work/build-$v.err" >&2
    echo "FAIL: the package of version $v was not built" >&2
    exit 1
  fi
done

wineboot -i >"$work/wineboot.log" 2>&1 </dev/null
wineserver -p >/dev/null 2>&1 </dev/null

# A rig of two boards, three ports; the serials are what the tool must show.
rig="$work/rig"
run_wine mkrig "$bin_dir/mkrig.exe" "$(windows_path "$rig")" \
  --board 11:MX7A0001:0 --board 12:MT2B0002:1,2 || fail "mkrig.exe could not make the rig"

echo "install $version"
msiexec_quiet install "/i" "$work/suite-$version.msi"
for file in adapterlib.dll adaptertest.exe adapterdesk.exe adapterctl.exe README.md; do
  [ -f "$install_dir/$file" ] || fail "$file is not installed"
done
for file in adapterlib.dll adaptertest.exe adapterdesk.exe adapterctl.exe; do
  [ ! -f "$install_dir/$file" ] || has_version_resource "$install_dir/$file" "$version" ||
    fail "$file carries no version resource of $version"
done
shortcut=$(find "$WINEPREFIX/drive_c" -name 'Corvel Adapter Desktop.lnk' -print -quit)
[ -n "$shortcut" ] || fail "no Start-menu shortcut for the desktop tool"
[ "$(installed_versions)" = "$version" ] || fail "installed versions after the install: $(installed_versions | xargs)"

echo "installed adapterctl.exe against the rig"
export CV_NIC_SIM
CV_NIC_SIM=$(windows_path "$rig")
run_wine list "$install_dir/adapterctl.exe" list --json
status=$?
[ $status -eq 0 ] || fail "adapterctl list --json exited with $status"
is_json_document "$work/list.out" || fail "adapterctl list --json wrote no JSON document: $(head -c 300 "$work/list.out")"
for serial in MX7A0001 MT2B0002; do
  grep -q "\"serial\": *\"$serial\"" "$work/list.out" || fail "adapterctl list --json does not show board $serial"
done
unset CV_NIC_SIM

echo "upgrade to $higher"
msiexec_quiet upgrade "/i" "$work/suite-$higher.msi"
[ "$(installed_versions)" = "$higher" ] || fail "installed versions after the upgrade: $(installed_versions | xargs) (want $higher alone)"
[ -f "$install_dir/adapterlib.dll" ] || fail "adapterlib.dll is gone after the upgrade"

echo "uninstall"
msiexec_quiet uninstall "/x" "$work/suite-$higher.msi"
[ -z "$(installed_versions)" ] || fail "still listed after the uninstall: $(installed_versions | xargs)"
# What adapterctl left in the user's own profile (its run logs, in
# AppData\Local\Corvel\adapterctl\logs) is the user's, and stays, as
# every user's data does; everything the package installed must be gone.
left=$(find "$WINEPREFIX/drive_c" -iname '*corvel*' -not -path '*/users/*/AppData/Local/Corvel' 2>/dev/null)
[ -z "$left" ] || fail "left after the uninstall: $left"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s); logs in $work" >&2
  exit 1
fi
echo "PASS"
