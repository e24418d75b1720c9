#!/usr/bin/env bash
# The package's own brevio-cli, unpacked from the .deb, on processors older than
# the builder's: under qemu-user as a Nehalem (x86-64-v2, no AVX) and a Haswell
# (AVX2, no AVX-512) it loads the CPU code made for that family and gives the
# scripted model's exact answer, as it does natively. Without CPU code this
# processor can run, it says so instead of blaming the model.
#   test_processors.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v qemu-x86_64 >/dev/null || fail "qemu-x86_64 is missing (Debian's qemu-user, in scripts/packages/test.txt)"

# Unpacked at once, so it is not compressed.
deb=$(BREVIO_DEB_COMPRESSION=none "$src/scripts/make-deb" "$build" "$work")
root=$work/root
dpkg-deb -x "$deb" "$root"
model=$build/test-models/answer.gguf
expected=$(cat "$build/test-models/answer.txt")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
export BREVIO_DEVICE=cpu
mkdir -p "$HOME"

# On two of the processors this test may use, so the engine runs two threads:
# many more, emulated and on a busy machine, only wait for each other.
two=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }' | head -2 | paste -sd,)
# run TREE CPU ARGS...: the tree's brevio-cli natively (CPU "native") or under qemu.
run() {
  local tree=$1 cpu=$2
  shift 2
  if [ "$cpu" = native ]; then
    timeout 120 taskset -c "$two" "$tree/usr/bin/brevio-cli" "$@"
  else
    timeout 300 taskset -c "$two" qemu-x86_64 -cpu "$cpu" "$tree/usr/bin/brevio-cli" "$@"
  fi
}

# processor | the CPU code it must load ("" for whatever suits this machine)
while read -r cpu code; do
  run "$root" "$cpu" devices >"$work/devices" 2>"$work/err" || { cat "$work/err" >&2; fail "$cpu: brevio-cli devices exited $?"; }
  line=$(grep '(CPU' "$work/devices") || { cat "$work/devices" >&2; fail "$cpu: no CPU listed"; }
  case "$line" in
    *"(CPU, code for ${code:-}"*")") ;;
    *) fail "$cpu: the CPU line is '$line', not code for ${code:-a family}" ;;
  esac
  echo "$cpu: $line"
  echo "Summarize this." | run "$root" "$cpu" summarize --model "$model" >"$work/answer" 2>"$work/err" ||
    { cat "$work/err" >&2; fail "$cpu: brevio-cli summarize exited $?"; }
  [ "$(cat "$work/answer")" = "$expected" ] || fail "$cpu: the scripted model answered '$(cat "$work/answer")'"
done <<'CASES'
native
Nehalem sse42
Haswell haswell
CASES

# No CPU code this processor can run: a clear error, and nothing on standard output.
# case | processor | the CPU code left in lib/brevio
while read -r name cpu keep; do
  tree=$work/$name
  cp -a "$root" "$tree"
  for library in "$tree"/usr/lib/brevio/libggml-cpu-*.so; do
    [ "$(basename "$library")" = "libggml-cpu-$keep.so" ] || rm "$library"
  done
  status=0
  echo "Summarize this." | run "$tree" "$cpu" summarize --model "$model" >"$work/answer" 2>"$work/err" || status=$?
  [ $status -ne 0 ] || fail "$name: summarize succeeded without CPU code"
  [ $status -lt 128 ] || fail "$name: brevio-cli died of signal $((status - 128))"
  grep -q "llama.cpp's CPU code for this processor is missing from .*/usr/lib/brevio: reinstall Brevio." "$work/err" ||
    { cat "$work/err" >&2; fail "$name: no clear error"; }
  [ ! -s "$work/answer" ] || fail "$name: printed '$(cat "$work/answer")'"
  [ -f "$model" ] || fail "$name: the model is gone"
done <<'CASES'
none native -
avx2-only Nehalem haswell
CASES
echo "brevio-cli from $(basename "$deb") runs natively, as a Nehalem and as a Haswell"
