#!/bin/sh
# Builds both Linux packages and checks them:
#   check_packages.sh BUILD_DIR USER_INSTALLER
# - the .deb (CPack): metadata, files under /usr, the program stamped "deb",
#   and the extracted program starting under Xvfb;
# - the per-user installer: installs into a scratch data folder with the
#   desktop entry (absolute Exec path) and icons, the program stamped "user",
#   and a second run replaces the installed program in place.
set -eu
build_dir=$1
installer=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/sagewell-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build_dir" && cpack -G DEB -C Debug >/dev/null) || fail "cpack"
deb=$(ls "$build_dir"/packages/sagewell-client_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb written"
dpkg-deb --field "$deb" Package | grep -qx sagewell-client || fail "package name"
dpkg-deb --field "$deb" Depends | grep -q libwebkitgtk-6.0 || fail "dependencies"
dpkg-deb -x "$deb" "$work/root"
for path in usr/bin/sagewell-client usr/share/applications/com.sagewell.client.desktop \
            usr/share/icons/hicolor/256x256/apps/com.sagewell.client.png; do
  [ -e "$work/root/$path" ] || fail "missing in .deb: $path"
done
grep -aq 'SAGEWELL-PACKAGING-KIND:deb' "$work/root/usr/bin/sagewell-client" || fail ".deb program not stamped deb"
XDG_DATA_HOME="$work/deb-data" XDG_CACHE_HOME="$work/deb-cache" timeout 60 \
  xvfb-run -a "$work/root/usr/bin/sagewell-client" '--test-script=document.readyState' \
  > "$work/deb-run.txt" 2>/dev/null &
run=$!
for _ in $(seq 1 300); do
  grep -q 'SAGEWELL_TEST_RESULT' "$work/deb-run.txt" 2>/dev/null && break
  sleep 0.1
done
grep -q 'SAGEWELL_TEST_RESULT "complete"' "$work/deb-run.txt" || fail ".deb program did not start: $(cat "$work/deb-run.txt")"
kill "$run" 2>/dev/null || true
wait "$run" 2>/dev/null || true

export XDG_DATA_HOME="$work/user-data"
sh "$installer" --no-start || fail "installer"
program="$XDG_DATA_HOME/sagewell-client/bin/sagewell-client"
[ -x "$program" ] || fail "program not installed"
grep -aq 'SAGEWELL-PACKAGING-KIND:user' "$program" || fail "installed program not stamped user"
entry="$XDG_DATA_HOME/applications/com.sagewell.client.desktop"
grep -qx "Exec=\"$program\"" "$entry" || fail "desktop entry Exec: $(grep Exec "$entry")"
[ -f "$XDG_DATA_HOME/icons/hicolor/48x48/apps/com.sagewell.client.png" ] || fail "icons"
inode=$(stat -c %i "$program")
sleep 1000 & holder=$!   # an unrelated process id that is already gone when waited for
kill "$holder"; wait "$holder" 2>/dev/null || true
cp "$installer" "$work/again.run"
sh "$work/again.run" --update --wait-pid="$holder" --remove-self --no-start || fail "update run"
[ "$(stat -c %i "$program")" != "$inode" ] || fail "program not replaced"
[ ! -e "$work/again.run" ] || fail "installer did not remove itself"
echo "packages ok"
