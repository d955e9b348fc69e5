#!/bin/sh
# Builds the .deb of a build folder and holds it to what a packager accepts:
# lintian, desktop-file-validate and appstreamcli, each without an error or a
# warning, and a changelog whose latest entry is this version.
#   sh check_package_lint.sh BUILD_DIR VERSION IDENTIFIER
set -eu
build_dir=$1 version=$2 identifier=$3
config=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build_dir/CMakeCache.txt")
(cd "$build_dir" && cpack -G DEB -C "${config:-Debug}" >/dev/null)
deb="$build_dir/packages/sagewell-client_${version}_amd64.deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# lintian warns that it runs as root where tests do; that is not about the package.
lintian --tag-display-limit 0 --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
  fail "lintian: $(grep -v 'running with root privileges' "$scratch/lintian")"

dpkg-deb -x "$deb" "$scratch/root"
entry="$scratch/root/usr/share/applications/$identifier.desktop"
desktop-file-validate "$entry" >"$scratch/desktop" 2>&1 || true
if grep -q 'error:\|warning:' "$scratch/desktop"; then fail "desktop-file-validate: $(cat "$scratch/desktop")"; fi

metainfo="$scratch/root/usr/share/metainfo/$identifier.metainfo.xml"
appstreamcli validate --no-net --strict --no-color "$metainfo" >"$scratch/appstream" 2>&1 ||
  fail "appstreamcli: $(cat "$scratch/appstream")"

latest=$(zcat "$scratch/root/usr/share/doc/sagewell-client/changelog.gz" | sed -n '1s/^sagewell-client (\([^)]*\)).*/\1/p')
[ "$latest" = "$version" ] || fail "the changelog's latest entry is $latest, not $version"
[ -s "$scratch/root/usr/share/man/man1/sagewell-client.1.gz" ] || fail "no manual page"

[ "$failed" = 0 ] && echo "package lint: lintian, desktop-file-validate and appstreamcli clean"
exit "$failed"
