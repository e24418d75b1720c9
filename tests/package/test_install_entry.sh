#!/usr/bin/env bash
# The installed menu entry starts the installed program, for a prefix on every PATH
# (/usr: by name) and for one that is not (by its full path): the desktop portal
# knows an application only through an entry whose program it can find.
# A prefix with a space is quoted in Exec=, as desktop entries quote arguments.
#   test_install_entry.sh BUILD
set -u
build=$1
source=$(dirname "$0")/../../data
tmp=$(mktemp -d "${TMPDIR:-/tmp}/brevio-entry.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "test_install_entry: $*" >&2; exit 1; }
. "$build/package.env"
source=$source/$app_id.desktop
for prefix in /usr /opt/brevio-test "$HOME/.local" "/opt/Brevio 1%"; do
  stage=$tmp/stage
  rm -rf "$stage"
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install --prefix $prefix"
  entry=$stage$prefix/share/applications/$app_id.desktop
  [ -f "$entry" ] || fail "no menu entry under $prefix"
  exec=$(sed -n 's/^Exec=//p' "$entry")
  case "$prefix" in
    /usr) want=brevio ;;
    *\ *) want="\"$prefix/bin/brevio\"" ; want=${want//%/%%} ;;  # quoted, "%" doubled
    *) want=$prefix/bin/brevio ;;
  esac
  [ "$exec" = "$want" ] || fail "under $prefix the entry runs '$exec', not '$want'"
  diff <(grep -v '^Exec=' "$source") <(grep -v '^Exec=' "$entry") || fail "under $prefix the entry's other lines changed"
  [ -x "$stage$prefix/bin/brevio" ] || fail "no program at $prefix/bin/brevio"
  desktop-file-validate "$entry" || fail "desktop-file-validate under $prefix"
  echo "$prefix: Exec=$exec"
done
