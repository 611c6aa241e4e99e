#!/bin/bash
# Builds the Debian package from a release configuration, checks its control data and
# contents, checks that apt can install it, then extracts it into a throwaway root and
# starts the extracted program under its own X server, with a private /var/games.
#   deb.sh SOURCE_DIR WORK_DIR VERSION
set -eu
src=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

build=$work/build
mkdir -p "$work"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DMEMORIA_BUILD_TESTS=OFF -DMEMORIA_BUILD_BENCH=OFF -DMEMORIA_RECORD_DIR=/var/games/memoria \
      >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "release configure failed"; }
cmake --build "$build" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; fail "release build failed"; }
rm -f "$build"/memoria_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/memoria_*.deb)
[ "$(basename "$deb")" = "memoria_${version}_$(dpkg --print-architecture).deb" ] || fail "package file is $deb"

[ "$(dpkg-deb -f "$deb" Package)" = memoria ] || fail "package name is not memoria"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Linked (found by dpkg-shlibdeps) and loaded at run time (declared).
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 \
               qt6-qpa-plugins qt6-translations-l10n fonts-liberation2; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package"
done
dpkg-deb -c "$deb" | grep -q '^drwxrwxrwx .* \./var/games/memoria/$' \
    || fail "the package does not create /var/games/memoria writable by all"

# apt resolves every dependency from the distribution (a simulation: nothing changes).
if [ "$(id -u)" -eq 0 ]; then
    apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get cannot install $deb"; }
fi

root=$work/root
rm -rf "$root"
dpkg -x "$deb" "$root"
[ -x "$root/usr/bin/memoria" ] || fail "no usr/bin/memoria in the package"

# A private mount namespace: /var/games there is a tmpfs, so the real one is untouched.
if [ "$(id -u)" -eq 0 ]; then ns=(unshare --mount --propagation private)
else ns=(unshare --map-root-user --mount --propagation private); fi
"${ns[@]}" bash "$here/run-extracted.sh" "$root/usr/bin/memoria"
