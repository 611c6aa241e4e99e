#!/bin/bash
# Builds the Debian package with the README's own commands, runs lintian on it, checks its
# control data and layout, then installs, upgrades, plays and removes it for real in a
# throwaway copy of this system (installed.sh).
#   deb.sh SOURCE_DIR WORK_DIR VERSION HELPER   (HELPER: yes if the build has the record helper)
set -eu
src=$1 work=$2 version=$3 helper=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "installs a package in a private root: run as root, as CI does"
mkdir -p "$work"

# The README's Install block: its first two commands build the package, the third
# installs the file they made.
readme=$(sed -n '/^## Install$/,/^## /p' "$src/README.md" | sed -n '/^```sh$/,/^```$/p' |
         grep -v '^```' | sed 's/ *#.*$//')
[ "$(echo "$readme" | wc -l)" -eq 3 ] || fail "the README's Install block is not three commands: $readme"
deb_name=memoria_${version}_$(dpkg --print-architecture).deb
[ "$(echo "$readme" | sed -n 3p)" = "apt-get install ./build/release/$deb_name" ] \
    || fail "the README installs $(echo "$readme" | sed -n 3p), not ./build/release/$deb_name"
rm -f "$src"/build/release/memoria_*.deb
(cd "$src" && bash -euc "$(echo "$readme" | head -n2)") >"$work/build.log" 2>&1 \
    || { tail -50 "$work/build.log"; fail "the README's commands did not build the package"; }
deb=$src/build/release/$deb_name
[ -f "$deb" ] || fail "the README's commands made no $deb_name: $(ls "$src/build/release/"*.deb 2>&1)"

# No error and no warning; info and pedantic tags are shown, so that they are seen.
lintian --fail-on error,warning --display-info --pedantic --show-overrides "$deb" \
    >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian rejects $deb_name"; }
grep -v 'running with root privileges' "$work/lintian.log" || true

[ "$(dpkg-deb -f "$deb" Package)" = memoria ] || fail "package name is not memoria"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "package section is not games"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Linked (found by dpkg-shlibdeps) and loaded at run time (declared).
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 \
               qt6-qpa-plugins qt6-translations-l10n fonts-liberation2; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package"
done

# Layout: "MODE OWNER PATH" of every entry.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
has() { grep -qx -- "$1" "$work/contents" || fail "the package lacks '$1'"; }
has '-rwxr-xr-x root/root ./usr/games/memoria'
has 'drwxr-xr-x root/root ./var/games/memoria/'
! grep -q ' \./var/games/memoria/.' "$work/contents" \
    || fail "the package ships files in the record directory, which the postinst owns"
! grep -q ' \./usr/local' "$work/contents" || fail "the package has files in /usr/local"
! grep -q ' \./usr/bin/' "$work/contents" || fail "the game is in /usr/bin, not /usr/games"
# Privileges come from the postinst's statoverride, never from the files themselves.
! grep -q '^[^ ]*[sS]' "$work/contents" || fail "the package ships a setuid or setgid file"
if [ "$helper" = yes ]; then
    has '-rwxr-xr-x root/root ./usr/libexec/memoria/memoria-record'
else
    ! grep -q memoria-record "$work/contents" || fail "a helper is in the package, but the build has none"
fi

"$here/sandbox.sh" "$work" "$here/installed.sh" "$deb" "$work" "$helper" "$src/build/release"
