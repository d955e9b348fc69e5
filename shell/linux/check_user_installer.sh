#!/bin/sh
# Checks the per-user installer:
#   check_user_installer.sh USER_INSTALLER
# it installs into a scratch data folder with the desktop entry (absolute Exec
# path) and icons, the program stamped "user", and a second run replaces the
# installed program in place; --uninstall removes every file it installed and
# leaves the user's own data. (The .deb has a test of its own, which installs
# it with dpkg.)
set -eu
installer=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/sagewell-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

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

mkdir -p "$XDG_DATA_HOME/com.sagewell.client" "$XDG_DATA_HOME/icons/hicolor/48x48/apps"
echo kept > "$XDG_DATA_HOME/com.sagewell.client/storage"
echo kept > "$XDG_DATA_HOME/icons/hicolor/48x48/apps/another.app.png"
sh "$installer" --uninstall >/dev/null || fail "uninstall"
left=$(cd "$XDG_DATA_HOME" && find . ! -type d | sort | tr '\n' ' ')
[ "$left" = "./com.sagewell.client/storage ./icons/hicolor/48x48/apps/another.app.png " ] ||
  fail "uninstall left or removed the wrong files: $left"
[ ! -e "$XDG_DATA_HOME/sagewell-client" ] || fail "program folder left behind"
echo "user installer ok"
