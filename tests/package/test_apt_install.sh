#!/usr/bin/env bash
# The package as a new user installs it: on a bare system of the release it was
# built for, `apt install ./brevio_*.deb` brings in everything it needs, and the
# installed programs run: brevio-cli summarizes with a scripted model and
# prints that model's exact answer; brevio starts and answers its own help.
# With only what the package brings (the Vulkan loader, Mesa's drivers as
# recommended), its Vulkan backend gives the same answer on Mesa's software device.
#   test_apt_install.sh BUILD_DIR     (the build that made BUILD_DIR/deb/brevio_*.deb)
# Run as root on a throw-away system (scripts/debian13 fresh).
set -euo pipefail
build=$(cd "$1" && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "installing a package needs root"
[ "$(dpkg-query -W -f='${db:Status-Status}' brevio 2>/dev/null || true)" != installed ] ||
  fail "brevio is installed here already: this is not a fresh system"
mapfile -t debs < <(ls "$build"/deb/brevio_*.deb 2>/dev/null)
[ ${#debs[@]} -eq 1 ] || fail "expected one package in $build/deb, found ${#debs[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt reads a local package as its own unprivileged user.
cp "${debs[0]}" "$work/"
chmod 755 "$work"
deb=$work/$(basename "${debs[0]}")

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; fail "apt-get update"; }
apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 || { tail -30 "$work/install.log" >&2; fail "apt install $(basename "$deb")"; }
[ "$(dpkg-query -W -f='${db:Status-Status}' brevio)" = installed ] || fail "not configured after apt install"
! ldd /usr/bin/brevio /usr/bin/brevio-cli /usr/lib/brevio/*.so | grep 'not found' || fail "a library is missing"

# lavapipe's compiled shaders, kept between runs as the other tests keep them.
shaders=${XDG_CACHE_HOME:-$HOME/.cache}/brevio/mesa-shader-cache
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
. "$build/package.env"
[ "$(brevio-cli --version)" = "brevio-cli $version" ] || fail "brevio-cli --version: $(brevio-cli --version 2>&1)"
echo "Summarize this." | BREVIO_DEVICE=cpu brevio-cli summarize --model "$build/test-models/answer.gguf" \
  >"$work/answer" 2>"$work/stderr" || { cat "$work/stderr" >&2; fail "brevio-cli summarize exited $?"; }
[ "$(cat "$work/answer")" = "$(cat "$build/test-models/answer.txt")" ] ||
  fail "the scripted model answered otherwise: $(cat "$work/answer")"
BREVIO_DEVICE=vulkan brevio-cli devices >"$work/devices" 2>&1 || { cat "$work/devices" >&2; fail "brevio-cli devices failed"; }
grep -q '^\* llvmpipe' "$work/devices" || { cat "$work/devices" >&2; fail "the installed Vulkan backend found no device"; }
echo "Summarize this." | BREVIO_DEVICE=vulkan MESA_SHADER_CACHE_DIR="$shaders" brevio-cli summarize \
  --model "$build/test-models/answer.gguf" >"$work/answer" 2>"$work/stderr" ||
  { cat "$work/stderr" >&2; fail "brevio-cli summarize on the Vulkan device failed"; }
[ "$(cat "$work/answer")" = "$(cat "$build/test-models/answer.txt")" ] ||
  fail "the scripted model answered otherwise on the Vulkan device: $(cat "$work/answer")"
# The tray application loads Qt, its plugins and its views' libraries before it reads its options.
QT_QPA_PLATFORM=offscreen timeout 60 brevio --help >"$work/help" 2>&1 || { cat "$work/help" >&2; fail "brevio --help exited $?"; }
grep -q -- '--hotkey' "$work/help" || { cat "$work/help" >&2; fail "brevio --help does not list --hotkey"; }
echo "installed with apt on a bare $(. /etc/os-release && echo "$PRETTY_NAME") and run: $(basename "$deb")"
