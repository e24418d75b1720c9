#!/usr/bin/env bash
# The Debian package as a user meets it: built from this build, installed with
# dpkg, its programs run from the installed paths, its menu entry and metainfo
# validated, then removed without a trace.
#   test_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
skip=77

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root (CI runs as root)"
  exit $skip
fi
# One at a time on this machine, also across build trees: each run installs and removes the same package.
lockdir=/run/lock
[ -w "$lockdir" ] || lockdir=/tmp
exec 9>"$lockdir/brevio-package-test.lock"
flock -w 600 9 || { echo "FAIL: another run of this test held the machine for 10 minutes" >&2; exit 1; }
if [ "$(dpkg-query -W -f='${db:Status-Status}' brevio 2>/dev/null || true)" = installed ]; then
  echo "SKIP: a brevio package is installed on this machine; this test would remove it"
  exit $skip
fi

work=$(mktemp -d)
installed=
# Mesa keeps lavapipe's compiled shaders here between runs (as the other tests do).
shaders=${XDG_CACHE_HOME:-$HOME/.cache}/brevio/mesa-shader-cache
cleanup() {
  if [ -n "$installed" ]; then dpkg_waiting "$work/dpkg-cleanup" -r brevio || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# dpkg itself, waiting while apt or dpkg elsewhere on the machine holds its lock.
dpkg_waiting() {
  local log=$1 tries=0
  shift
  until dpkg "$@" >"$log" 2>&1; do
    grep -q 'lock' "$log" && [ $((tries += 1)) -lt 150 ] || { cat "$log" >&2; return 1; }
    sleep 2
  done
}

deb=$("$src/scripts/make-deb" "$build" "$work")
. "$build/package.env"
[ "$(basename "$deb")" = "brevio_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

# No errors from lintian; its warnings are shown.
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian" >&2; fail "lintian reports errors"; }
grep -v "root privileges" "$work/lintian" || true

# The package's own files, for the check after removal.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' >"$work/contents"
grep -qx "/usr/share/doc/brevio/copyright" "$work/contents" || fail "no copyright file"
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 512x512; do
  grep -qx "/usr/share/icons/hicolor/$size/apps/$app_id.png" "$work/contents" || fail "no $size icon"
done
grep -qx "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "$work/contents" || fail "no scalable icon"

# Depends names what the programs load or run, not only what they link, by the
# names of the release it was built on (Debian 13's t64 libraries, its separate
# SVG plugins): the package that holds each file here.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/^ *//' -e 's/ .*//')
owner() { dpkg-query -S "$1" 2>/dev/null | sed -n '1s/[:,].*//p'; }
arch_libs=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for file in "$arch_libs/libQt6Core.so.6" "$arch_libs/libpoppler-qt6.so.3" "$arch_libs/libtesseract.so.5" \
  "$arch_libs/libssl.so.3" "$arch_libs/qt6/plugins/iconengines/libqsvgicon.so" \
  "$arch_libs/qt6/plugins/imageformats/libqsvg.so" "$arch_libs/qt6/plugins/imageformats/libqtiff.so" \
  "$arch_libs/libvulkan.so.1"; do
  p=$(owner "$file")
  [ -n "$p" ] || fail "no package here holds $file"
  grep -qx "$p" <<<"$depends" || fail "Depends lacks $p (it holds $file)"
done
for p in tesseract-ocr-eng tesseract-ocr-osd unzip maim qml6-module-qtquick-controls qml6-module-qt-labs-platform \
  qt6-xdgdesktopportal-platformtheme adwaita-icon-theme; do
  grep -qx "$p" <<<"$depends" || fail "Depends lacks $p"
done
! grep -q '^libllama\|^libggml' <<<"$depends" || fail "llama.cpp is a dependency, not inside the programs"
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "Recommends lacks qt6-wayland"

installed=yes
dpkg_waiting "$work/dpkg-i" -i "$deb" || fail "dpkg -i"
[ "$(dpkg-query -W -f='${db:Status-Status}' brevio)" = installed ] || fail "not configured after dpkg -i"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
[ "$(/usr/bin/brevio-cli --version)" = "brevio-cli $version" ] || fail "brevio-cli --version: $(/usr/bin/brevio-cli --version)"
printf 'First line of a small file.\n\n\nIts  second   line.\n' >"$work/small.txt"
printf 'First line of a small file.\n\nIts second line.\n' >"$work/expected"
/usr/bin/brevio-cli read "$work/small.txt" >"$work/read" || fail "brevio-cli read exited $?"
diff -u "$work/expected" "$work/read" || fail "brevio-cli read printed other text"
# llama.cpp is inside: the programs need no library outside the system's.
! ldd /usr/bin/brevio /usr/bin/brevio-cli | grep -q 'not found' || fail "a library is missing"
# The Vulkan backend comes with the package and loads from where it is installed:
# forced onto Mesa's software device, a scripted model gives its exact answer.
grep -qx "/usr/lib/brevio/libggml-vulkan.so" "$work/contents" || fail "no Vulkan backend in the package"
grep -qx "/usr/lib/brevio/brevio-vulkan-devices" "$work/contents" || fail "no Vulkan device helper in the package"
! ldd /usr/lib/brevio/*.so /usr/lib/brevio/brevio-vulkan-devices | grep -q 'not found' ||
  fail "a library of the backends is missing"
BREVIO_DEVICE=vulkan /usr/bin/brevio-cli devices >"$work/devices" || fail "brevio-cli devices exited $?"
grep -q '^\* llvmpipe' "$work/devices" || { cat "$work/devices" >&2; fail "the installed backend found no Vulkan device"; }
echo "Summarize this." | BREVIO_DEVICE=vulkan MESA_SHADER_CACHE_DIR="$shaders" \
  /usr/bin/brevio-cli summarize --model "$build/test-models/answer.gguf" >"$work/answer" 2>/dev/null ||
  fail "brevio-cli summarize on the Vulkan device exited $?"
[ "$(cat "$work/answer")" = "$(cat "$build/test-models/answer.txt")" ] ||
  fail "the scripted model answered otherwise on the Vulkan device: $(cat "$work/answer")"

entry=/usr/share/applications/$app_id.desktop
metainfo=/usr/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = "$app_id" ] || fail "the menu entry's icon is $icon"
[ -f "/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no installed icon named $icon"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
[ "$(sed -n 's/^Exec=//p' "$entry")" = brevio ] && [ -x /usr/bin/brevio ] || fail "the menu entry does not start /usr/bin/brevio"

dpkg_waiting "$work/dpkg-r" -r brevio || fail "dpkg -r"
installed=
status=$(dpkg-query -W -f='${db:Status-Status}' brevio 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after dpkg -r the package is $status"
left=0
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder that only this package had must go; shared ones (/usr/share/icons/...) stay.
    case "$path" in /usr/share/doc/brevio) [ ! -e "$path" ] || { echo "left: $path" >&2; left=1; } ;; esac
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "left: $path" >&2
    left=1
  fi
done <"$work/contents"
[ $left -eq 0 ] || fail "files of the package are left after dpkg -r"
echo "package installed, run, validated and removed: $(basename "$deb")"
