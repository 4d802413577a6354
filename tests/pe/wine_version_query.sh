#!/bin/sh
# Runs version-query under Wine on the Windows launcher and compares its
# report with the expected one. Wine runs in a copy of the template prefix;
# the caller puts this script in a private network namespace.
#   wine_version_query.sh <windows build dir> <template prefix> <work dir> <expected report>
set -eu
win=$1 template=$2 work=$3 expected=$4

for f in "$win/Vellmoor.exe" "$win/version-query.exe"; do
  [ -f "$f" ] || { echo "missing $f: build the Windows tree first" >&2; exit 1; }
done
[ -d "$template" ] || { echo "missing Wine template prefix $template" >&2; exit 1; }

unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
rm -rf "$WINEPREFIX"
mkdir -p "$work"
cp -a "$template" "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT

exe="Z:$(cd "$win" && pwd | tr / '\\')\\Vellmoor.exe"
wine "$win/version-query.exe" "$exe" >"$work/version_query.out" 2>"$work/version_query.err" || {
  echo "version-query failed:" >&2; cat "$work/version_query.out" "$work/version_query.err" >&2; exit 1; }
diff -u "$expected" "$work/version_query.out"
