#!/bin/bash
# Inside a throwaway root (sandbox.sh): the package's life on a school machine. Upgrades
# from 1.00 and 1.01 as they were left, with what a pupil or a half-finished save could
# leave in the record directory; a fresh install; a save through the service; remove;
# purge; and the administrator's statoverrides, which the package never undoes.
#   life.sh DEB WORK_DIR
set -eu
deb=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
dir=/var/games/memoria
helper=/usr/libexec/memoria/memoria-record
arch=$(dpkg --print-architecture)
pupil=memoria-pupil
add_pupil $pupil

# What a directory holds, a line per entry: "NAME MODE OWNER GROUP LINKS TYPE: BYTES" (the
# bytes of a regular file as cat -vE shows them, a line end as $).
listing() {
    (cd "$1" && for entry in .[!.]* ..?* *; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        bytes=
        if [ -f "$entry" ] && [ ! -L "$entry" ]; then bytes=$(cat -vE -- "$entry" | tr -d '\n'); fi
        echo "$entry $(state "$entry"): $bytes"
    done)
}
expect_listing() { # WHAT EXPECTED-LINES-JOINED-BY-SLASH
    local expected
    expected=$(echo "$2" | tr / '\n')
    [ "$(listing $dir)" = "$expected" ] || fail "$1: $dir holds
$(listing $dir)
not
$expected"
}
lock='memoria.lock 600 games games 1 regular file: '
empty_record="$lock/ntris.txt 644 games games 1 regular file: /tris.txt 644 games games 1 regular file: "

# fake_old VERSION: the package as 1.00 or 1.01 was, for what an upgrade meets of it. 1.00
# had its game in /usr/local and its record directory open to every user; 1.01 made its
# helper setuid and setgid games by a statoverride, its directory root:games 2775 and its
# files root:games, the lock writable by the group.
fake_old() {
    local version=$1 root=$work/old-$1
    rm -rf "$root"
    mkdir -p "$root/DEBIAN" "$root$dir"
    printf 'Package: memoria\nVersion: %s\nArchitecture: %s\nMaintainer: Memoria <m@example.org>\nDescription: gioco\n' \
        "$version" "$arch" >"$root/DEBIAN/control"
    if [ "$version" = 1.00 ]; then
        mkdir -p "$root/usr/local/bin"
        printf '#!/bin/sh\n' >"$root/usr/local/bin/memoria"
        chmod 0755 "$root/usr/local/bin/memoria"
        chmod 0777 "$root$dir"
    else
        mkdir -p "$root/usr/games" "$root${helper%/*}"
        printf '#!/bin/sh\n' | tee "$root/usr/games/memoria" >"$root$helper"
        chmod 0755 "$root/usr/games/memoria" "$root$helper" "$root$dir"
        cat >"$root/DEBIAN/postinst" <<EOF
#!/bin/sh
set -e
[ "\$1" = configure ] || exit 0
dpkg-statoverride --list $helper >/dev/null || dpkg-statoverride --update --add games games 6755 $helper
chown root:games $dir && chmod 2775 $dir
for f in tris.txt:644 ntris.txt:644 memoria.lock:664; do
    [ -e $dir/\${f%:*} ] || install -o root -g games -m \${f#*:} /dev/null $dir/\${f%:*}
done
EOF
        cat >"$root/DEBIAN/postrm" <<EOF
#!/bin/sh
set -e
[ "\$1" = purge ] || exit 0
if dpkg-statoverride --list $helper >/dev/null; then dpkg-statoverride --remove $helper; fi
rm -rf $dir
EOF
        chmod 0755 "$root/DEBIAN/postinst" "$root/DEBIAN/postrm"
    fi
    dpkg-deb --root-owner-group --build "$root" "$work/memoria_$version.deb" >/dev/null
}
fake_old 1.00
fake_old 1.01

# A file only root may read, which no upgrade may copy into the record directory.
secret=/root/memoria-secret
printf 'segreto\n' >$secret
chmod 0600 $secret
shadow=$(state /etc/shadow; md5sum </etc/shadow)

# Each row: the version upgraded from; who leaves things in its record directory (a pupil;
# root, for a hard link a pupil makes where fs.protected_hardlinks is 0, or for what 1.01's
# helper left); what is left; and what the directory holds after the upgrade, its lines
# joined by "/". The record, score and holder, is kept from regular files with one link;
# everything else goes, and nothing is followed.
while IFS='|' read -r from planter plant expected; do
    [ -n "$from" ] || continue
    install_deb "old-$from" "$work/memoria_$from.deb"
    if [ "$planter" = pupil ]; then
        as_user $pupil sh -ec "cd $dir; umask 0; $plant"
    else
        sh -ec "cd $dir; $plant"
    fi
    install_deb "upgrade-$from" "$deb"
    what="upgrade from $from ($plant)"
    [ "$(dpkg-query -W -f '${Version}' memoria)" = "$(dpkg-deb -f "$deb" Version)" ] || fail "$what: not upgraded"
    [ "$(state $dir)" = "755 games games 2 directory" ] || fail "$what: $dir is $(state $dir)"
    expect_listing "$what" "$expected"
    [ ! -e $helper ] || fail "$what: the old helper $helper is still there"
    ! dpkg-statoverride --list $helper >/dev/null || fail "$what: the old helper's statoverride is still there"
    [ ! -e /usr/local/bin/memoria ] || fail "$what: 1.00's /usr/local/bin/memoria is still there"
    [ "$(state /etc/shadow; md5sum </etc/shadow)" = "$shadow" ] || fail "$what: /etc/shadow changed"
    [ "$(state $secret)" = "600 root root 1 regular file" ] || fail "$what: $secret is $(state $secret)"
    dpkg -P memoria >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "$what: purge failed"; }
    echo "ok: $what"
done <<EOF
1.00|pupil|printf '7\r\n' >tris.txt; printf 'Giulia\r\n' >ntris.txt; ln -s /etc/shadow memoria.lock; printf '99\n' >.tris.txt.Abc123; mkdir -p cartella/dentro; mkfifo tubo|$lock/ntris.txt 644 games games 1 regular file: Giulia^M\$/tris.txt 644 games games 1 regular file: 7^M\$
1.00|root|ln -s /etc/shadow tris.txt; ln $secret ntris.txt; ln $secret .ntris.txt.Abc123|$empty_record
1.01|root|printf '12\n' >tris.txt; printf 'Marco\n' >ntris.txt; printf '99\n' >.tris.txt.Xyz789; chown games .tris.txt.Xyz789|$lock/ntris.txt 644 games games 1 regular file: Marco\$/tris.txt 644 games games 1 regular file: 12\$
EOF

# A fresh install: the record files empty, the service's; a game through the service; a
# reinstall and a removal keep it; a purge deletes the package's files and the directory.
install_deb fresh "$deb"
[ "$(state $dir)" = "755 games games 2 directory" ] || fail "fresh install: $dir is $(state $dir)"
expect_listing "fresh install" "$empty_record"
# AppStream finds the installed component by its id, as a software centre would.
as_user $pupil appstreamcli get it.memoria.memoria >"$work/appstream.log" 2>&1 && grep -q Memoria "$work/appstream.log" \
    || { cat "$work/appstream.log"; fail "appstreamcli get it.memoria.memoria found nothing"; }
# Enabled, so systemd listens from the next boot on.
wants=/etc/systemd/system/sockets.target.wants/memoria-record.socket
[ "$(readlink $wants)" = /lib/systemd/system/memoria-record.socket ] || fail "the socket is not enabled ($wants)"
start_record_service
answer=$(as_user $pupil python3 -B "$here/game-client.py" "$record_socket" Marco 2 2>&1) \
    || fail "a game as $pupil: $answer"
stop_record_service
saved=$(listing $dir)
[ "$(cat -vE $dir/tris.txt $dir/ntris.txt | tr -d '\n')" = '2^M$Marco^M$' ] \
    || fail "after a game as $pupil ($answer), the record is $(listing $dir)"
grep -q "$pupil" "$record_journal" || fail "the service's journal does not name $pupil: $(cat "$record_journal")"
install_deb reinstall "$deb"
[ "$(listing $dir)" = "$saved" ] || fail "a reinstall changed the record: $(listing $dir)"
dpkg -r memoria >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r failed"; }
for path in /usr/games/memoria /usr/libexec/memoria /lib/systemd/system/memoria-record.socket \
            /lib/systemd/system/memoria-record.service; do
    [ ! -e $path ] || fail "the removal left $path"
done
[ "$(listing $dir)" = "$saved" ] || fail "the removal did not keep the record: $(listing $dir)"
# A save that died half-way left its temporary files, which the purge deletes too.
runuser -u games -- sh -c "printf '77\r\n' >$dir/.tris.txt.Ab12Cd && printf 'Mezzo\r\n' >$dir/.ntris.txt.Xy34Zw"
dpkg -P memoria >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg -P failed"; }
[ ! -e $dir ] || fail "the purge left $dir: $(listing $dir)"
[ ! -L $wants ] || fail "the purge left $wants"
echo "ok: fresh install, a game of two boards as $pupil, reinstall and removal keep the record, purge deletes it"

# The administrator's statoverrides: on the record directory, set after the install and
# before it; on 1.01's helper path, one that is not 1.01's own. Upgrades and reinstalls
# keep each, and a purge removes none.
while IFS='|' read -r path override before; do
    [ -n "$path" ] || continue
    read -r user group mode <<<"$override"
    what="statoverride $override $path, set $before"
    if [ "$before" = "before 1.01" ]; then
        dpkg-statoverride --add $user $group $mode $path
        install_deb "override-old" "$work/memoria_1.01.deb"
    else
        install_deb "override-fresh" "$deb"
        dpkg-statoverride --update --add $user $group $mode $path
    fi
    install_deb "override-upgrade" "$deb"
    [ "$(dpkg-statoverride --list $path)" = "$override $path" ] || fail "$what: the upgrade changed it"
    if [ -e $path ]; then
        [ "$(stat -c '%U %G %a' $path)" = "$override" ] || fail "$what: the upgrade made $path $(stat -c '%U %G %a' $path)"
    fi
    dpkg -P memoria >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "$what: purge failed"; }
    [ "$(dpkg-statoverride --list $path)" = "$override $path" ] || fail "$what: the purge removed it"
    dpkg-statoverride --remove $path
    rm -rf $dir
    echo "ok: $what, kept by the upgrade and the purge"
done <<EOF
$dir|games games 750|after the install
$dir|root games 2775|before 1.01
$helper|root root 755|before 1.01
EOF
