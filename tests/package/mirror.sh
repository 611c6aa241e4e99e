# shellcheck shell=sh
# Sourced: the Debian mirror this machine's apt uses.
#   debian_mirror                prints MEMORIA_TEST_MIRROR if set, else the URI of the
#                                first apt source that carries this release's own suite
#                                (its codename, as in /etc/os-release), read by apt itself
#                                from sources.list and sources.list.d (.list and deb822
#                                .sources alike, disabled entries left out); fails if none
debian_mirror() {
    if [ -n "${MEMORIA_TEST_MIRROR:-}" ]; then
        echo "$MEMORIA_TEST_MIRROR"
        return 0
    fi
    # shellcheck disable=SC1091
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "no VERSION_CODENAME in /etc/os-release: set MEMORIA_TEST_MIRROR" >&2; return 1; }
    # What apt would fetch first, each source's Release file, with lists of its own so that
    # nothing of the machine's is read or written.
    lists=$(mktemp -d)
    uri=$(apt-get update --print-uris -o Dir::State::Lists="$lists" -o Debug::NoLocking=1 2>/dev/null |
        sed -n "s|^'\([^']*\)/dists/$codename/InRelease'.*|\1|p" | head -n1)
    rm -rf "$lists"
    [ -n "$uri" ] || { echo "no apt source of $codename on this machine: set MEMORIA_TEST_MIRROR" >&2; return 1; }
    echo "$uri"
}
