#!/bin/bash
# Inside a throwaway root (sandbox.sh): the package's life on a school machine. A 1.00-like
# install whose record directory was open to all, with a pupil's record files and a planted
# link; the upgrade to this package; a pupil who tries the records by hand and plays; a
# reinstall; removal; purge; a fresh install; then the same release build installed by
# cmake --install as root, without a package.
#   installed.sh DEB WORK_DIR HELPER RELEASE_BUILD_DIR
set -eu
deb=$1 work=$2 helper=$3 release=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
dir=/var/games/memoria
tool=/usr/libexec/memoria/memoria-record
pupil=memoria-pupil
export DEBIAN_FRONTEND=noninteractive
# The manual page index is not what is tested, and rebuilding it is slow.
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections

# A plain user of this root only, in no group but its own.
id -u "$pupil" >/dev/null 2>&1 || useradd --system --user-group --home-dir "/home/$pupil" "$pupil"
install -d -o "$pupil" -g "$pupil" "/home/$pupil"
as_pupil() { setpriv --reuid="$pupil" --regid="$pupil" --clear-groups env -i HOME="/home/$pupil" \
             PATH=/usr/bin:/bin:/usr/games "$@"; }
state() { stat -c '%a %U %G %h %F' -- "$1" | sed 's/regular empty file/regular file/'; }
install_deb() { # LOG-NAME DEB
    dpkg -i "$2" >"$work/$1.log" 2>&1 || { cat "$work/$1.log"; fail "dpkg -i $(basename "$2") failed ($1)"; }
}

# What 1.00 left: its files in /usr/local, the record directory writable by all, the
# records written by whoever saved last, and anything a pupil cared to put there.
old=$work/old
rm -rf "$old"
mkdir -p "$old/DEBIAN" "$old/usr/local/bin" "$old$dir"
printf 'Package: memoria\nVersion: 1.00\nArchitecture: %s\nMaintainer: Memoria <m@example.org>\nDescription: gioco\n' \
    "$(dpkg --print-architecture)" >"$old/DEBIAN/control"
printf '#!/bin/sh\n' >"$old/usr/local/bin/memoria"
chmod 0755 "$old/usr/local/bin/memoria"
chmod 0777 "$old$dir"
dpkg-deb --root-owner-group --build "$old" "$work/memoria_1.00.deb" >/dev/null
install_deb old "$work/memoria_1.00.deb"
as_pupil sh -c "umask 0; printf '7\r\n' >$dir/tris.txt; printf 'Giulia\r\n' >$dir/ntris.txt; ln -s /etc/shadow $dir/memoria.lock"
shadow=$(state /etc/shadow)

install_deb upgrade "$deb"
cat "$work/upgrade.log"
[ "$(dpkg-query -W -f '${Version}' memoria)" != 1.00 ] || fail "still 1.00 after the upgrade"
[ ! -e /usr/local/bin/memoria ] || fail "the upgrade left 1.00's /usr/local/bin/memoria"
[ "$(state /usr/games/memoria)" = "755 root root 1 regular file" ] \
    || fail "/usr/games/memoria is $(state /usr/games/memoria)"
[ "$(state $dir)" = "2775 root games 2 directory" ] || fail "$dir is $(state $dir) after the upgrade"
for row in "tris.txt 644 7" "ntris.txt 644 Giulia" "memoria.lock 664 "; do
    read -r name mode content <<<"$row"
    [ "$(state "$dir/$name")" = "$mode root games 1 regular file" ] || fail "$name is $(state "$dir/$name")"
    [ "$(tr -d '\r\n' <"$dir/$name")" = "$content" ] || fail "$name holds '$(cat "$dir/$name")', not '$content'"
done
[ "$(state /etc/shadow)" = "$shadow" ] || fail "the upgrade changed /etc/shadow through the planted link"
if [ "$helper" = yes ]; then
    [ "$(state $tool)" = "6755 games games 1 regular file" ] || fail "the helper is $(state $tool)"
    dpkg-statoverride --list $tool >/dev/null || fail "no statoverride for the helper"
fi
echo "upgrade from 1.00: $(state $dir) $dir, records kept, planted link replaced"

# By hand, a pupil can no longer change the records: each attempt fails and leaves the
# directory as it was.
snapshot() { (cd $dir && stat -c '%n %i %a %U %G %s' -- * .[!.]* 2>/dev/null; md5sum -- *) }
before=$(snapshot)
while IFS='|' read -r what command; do
    [ -n "$what" ] || continue
    if as_pupil sh -c "cd $dir && $command" </dev/null 2>/dev/null; then fail "a pupil could $what"; fi
    [ "$(snapshot)" = "$before" ] || fail "trying to $what changed $dir"
done <<'EOF'
create a file|printf '99\r\n' >nuovo.txt
rename a record file|mv tris.txt vecchio.txt
replace a record file by rename|printf '99\r\n' >"$HOME/t" && mv -f "$HOME/t" tris.txt
delete a record file|rm -f ntris.txt
write into a record file|printf '99\r\n' >tris.txt
plant a link|ln -s /etc/passwd ponte
EOF
echo "a pupil cannot create, rename, replace, delete or write the records by hand"

# AppStream finds the installed component.
as_pupil appstreamcli get it.memoria.Memoria >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log"; fail "appstreamcli get it.memoria.Memoria found nothing"; }
grep -q 'Memoria' "$work/appstream.log" || fail "appstreamcli get shows no Memoria"

# The pupil plays the installed game: it starts, and its process holds no privilege.
bash "$here/run-installed.sh" "$pupil" /usr/games/memoria
# So its accessibility bus works: the screen reader's view of the installed game.
as_pupil TMPDIR=/tmp dbus-run-session -- /usr/bin/python3 -B "$here/../a11y/a11y_e2e.py" \
    --program /usr/games/memoria >"$work/a11y.log" 2>&1 \
    || { cat "$work/a11y.log"; fail "the accessibility tree of the installed game, as the pupil"; }
tail -n 2 "$work/a11y.log"

if [ "$helper" = yes ]; then
    # A beaten record, saved for the pupil by the helper; the file stays out of the
    # pupil's hand afterwards.
    printf '9\nMarco\n' | as_pupil $tool save || fail "the helper did not save a beaten record"
    [ "$(tr -d '\r\n' <$dir/tris.txt)/$(tr -d '\r\n' <$dir/ntris.txt)" = 9/Marco ] \
        || fail "after the save the records are $(cat $dir/tris.txt) $(cat $dir/ntris.txt)"
    if as_pupil sh -c "printf '99\r\n' >$dir/tris.txt" 2>/dev/null; then
        fail "the pupil can write the record file the helper saved for them ($(state $dir/tris.txt))"
    fi
fi
saved=$(cat $dir/tris.txt $dir/ntris.txt)

install_deb reinstall "$deb"
[ "$(cat $dir/tris.txt $dir/ntris.txt)" = "$saved" ] || fail "a reinstall changed the records"

dpkg -r memoria >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r failed"; }
cat "$work/remove.log"
[ ! -e /usr/games/memoria ] || fail "the removal left /usr/games/memoria"
[ "$(cat $dir/tris.txt $dir/ntris.txt)" = "$saved" ] || fail "the removal did not keep the records"
dpkg -P memoria >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg -P failed"; }
[ ! -e $dir ] || fail "the purge left $dir"
! dpkg-statoverride --list $tool >/dev/null || fail "the purge left the helper's statoverride"
echo "removal keeps the records, purge forgets them"

install_deb fresh "$deb"
for name in tris.txt ntris.txt; do
    [ "$(state $dir/$name)" = "644 root games 1 regular file" ] || fail "fresh $name is $(state $dir/$name)"
    [ ! -s $dir/$name ] || fail "fresh $name is not empty"
done
echo "a fresh install creates the record files empty"

dpkg -P memoria >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg -P failed"; }
cmake --install "$release" >"$work/cmake-install.log" 2>&1 \
    || { cat "$work/cmake-install.log"; fail "cmake --install $release failed"; }
[ "$(state /usr/games/memoria)" = "755 root root 1 regular file" ] \
    || fail "cmake --install: /usr/games/memoria is $(state /usr/games/memoria)"
for row in "$dir 2775 directory" "$dir/tris.txt 644 regular file" "$dir/ntris.txt 644 regular file" \
           "$dir/memoria.lock 664 regular file"; do
    read -r path mode type <<<"$row"
    [ "$(state "$path" | cut -d' ' -f1-3,5-)" = "$mode root games $type" ] \
        || fail "cmake --install: $path is $(state "$path")"
done
if [ "$helper" = yes ]; then
    [ "$(state $tool)" = "6755 games games 1 regular file" ] || fail "cmake --install: the helper is $(state $tool)"
fi
echo "cmake --install as root: the same owners and modes as the package's"
