#!/bin/sh
# Sagewell Client per-user installer. Installs into the user's data folder
# ($XDG_DATA_HOME/sagewell-client, by default ~/.local/share/sagewell-client)
# with a desktop entry and icons, replaces a running installation and starts
# the new version. The program itself is carried below this script.
#
#   sh sagewell-client-<version>-linux-x86_64-user.run [--no-start]
#   sh sagewell-client-<version>-linux-x86_64-user.run --uninstall
#       removes the program, its desktop entry and icons (the user's own data
#       in $XDG_DATA_HOME/com.sagewell.client stays)
#   Updates run it as: --update --wait-pid=<pid of the running copy> --remove-self
set -eu

identifier=com.sagewell.client
wait_pid=
remove_self=0
start=1
uninstall=0
for arg in "$@"; do
  case "$arg" in
    --update) ;;
    --wait-pid=*) wait_pid=${arg#--wait-pid=} ;;
    --remove-self) remove_self=1 ;;
    --no-start) start=0 ;;
    --uninstall) uninstall=1 ;;
    --help)
      sed -n '2,12p' "$0"
      exit 0
      ;;
    *)
      echo "sagewell-client installer: unknown option $arg" >&2
      exit 2
      ;;
  esac
done
case "$wait_pid" in
  *[!0-9]*) echo "sagewell-client installer: --wait-pid needs a process id" >&2; exit 2 ;;
esac

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
app_dir=$data_home/sagewell-client
program=$app_dir/bin/sagewell-client
staging=$(mktemp -d "${TMPDIR:-/tmp}/sagewell-client-install.XXXXXX")
trap 'rm -rf "$staging"' EXIT

payload_line=$(awk '/^__SAGEWELL_PAYLOAD_BELOW__$/ { print NR + 1; exit }' "$0")
tail -n "+$payload_line" "$0" | tar -xzf - -C "$staging"
test -x "$staging/bin/sagewell-client"

# Uninstall: exactly the files an install puts in place (the icons are those
# this installer carries), then the folders they leave empty.
if [ "$uninstall" = 1 ]; then
  rm -f "$program" "$data_home/applications/$identifier.desktop"
  (cd "$staging/share/icons" && find . -type f) | while IFS= read -r icon; do
    rm -f "$data_home/icons/$icon"
    folder=$(dirname "$data_home/icons/$icon")
    while [ "$folder" != "$data_home/icons" ] && rmdir "$folder" 2>/dev/null; do
      folder=$(dirname "$folder")
    done
  done
  rmdir "$app_dir/bin" "$app_dir" "$data_home/applications" 2>/dev/null || true
  echo "Sagewell Client removed (your own data in $data_home/$identifier stays)."
  exit 0
fi

# The running copy ends on its own once it has started this installer.
if [ -n "$wait_pid" ]; then
  tries=0
  while kill -0 "$wait_pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
      echo "sagewell-client installer: the running copy did not end" >&2
      exit 1
    fi
    sleep 0.1
  done
fi

# Replace the program in one rename: a copy still holding the old file keeps it.
mkdir -p "$app_dir/bin"
cp "$staging/bin/sagewell-client" "$app_dir/bin/.sagewell-client.new"
chmod 755 "$app_dir/bin/.sagewell-client.new"
mv -f "$app_dir/bin/.sagewell-client.new" "$program"

mkdir -p "$data_home/applications" "$data_home/icons"
# Exec quotes the absolute path; ", `, $ and \ are escaped for the desktop entry.
escaped=$(printf '%s' "$program" | sed 's/[\\"`$]/\\\\&/g')
EXEC_LINE="Exec=\"$escaped\"" awk '/^Exec=/ { print ENVIRON["EXEC_LINE"]; next } { print }' \
  "$staging/share/applications/$identifier.desktop" > "$data_home/applications/.$identifier.desktop.new"
mv -f "$data_home/applications/.$identifier.desktop.new" "$data_home/applications/$identifier.desktop"
cp -R "$staging/share/icons/." "$data_home/icons/"

if [ "$remove_self" = 1 ]; then rm -f "$0"; fi
if [ "$start" = 1 ]; then
  nohup "$program" >/dev/null 2>&1 &
fi
exit 0
__SAGEWELL_PAYLOAD_BELOW__
