#!/bin/sh
# Installs the Linux build into a fresh prefix and checks what lands there:
# the launcher, its desktop entry and its icon, nothing else.
#   install_check.sh <cmake> <build dir> <work dir>
set -eu
cmake=$1 build=$2 prefix=$3/prefix
fail() { echo "install: $*" >&2; exit 1; }

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
cd "$prefix"

found=$(find . ! -type d | sort)
expected="./bin/vellmoor
./share/applications/vellmoor.desktop
./share/icons/hicolor/64x64/apps/vellmoor.png"
[ "$found" = "$expected" ] || fail "installed files:
$found
expected:
$expected"
[ -x bin/vellmoor ] || fail "bin/vellmoor is not executable"

entry=share/applications/vellmoor.desktop
report=$(desktop-file-validate "$entry" 2>&1) || fail "$report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
value() { sed -n "s/^$1=//p" "$entry"; }
for pair in Type=Application Name=Vellmoor Terminal=false 'Categories=Game;'; do
  [ "$(value "${pair%%=*}")" = "${pair#*=}" ] || fail "$entry: want $pair, have $(value "${pair%%=*}")"
done
[ -x "bin/$(value Exec)" ] || fail "Exec=$(value Exec) is not the installed program"
[ -f "share/icons/hicolor/64x64/apps/$(value Icon).png" ] || fail "Icon=$(value Icon) is not the installed icon"
echo "installed: $(echo $found)"
