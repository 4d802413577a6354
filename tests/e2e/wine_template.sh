#!/bin/sh
# Makes the Wine prefix that every Wine run of the end-to-end tests copies.
# Kept between runs while the Wine version stays the same.
set -eu
dir=$1
stamp="$dir/.template-of"
version=$(wine --version)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  exit 0
fi
rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
tmp="$dir.new.$$"
rm -rf "$tmp"
export WINEPREFIX="$tmp" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
wineboot -i
# A crash must end the process, not wait on a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
wineserver -w
echo "$version" >"$tmp/.template-of"
mv "$tmp" "$dir"
