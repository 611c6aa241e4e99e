# shellcheck shell=bash
# Sourced by chroot-build.sh: its cached chroots, one a release and key (the packages and
# the mirror), ROOT = CACHE/build-RELEASE-KEY, each with the lock ROOT.lock. A run holds its
# root's lock shared for as long as it uses the root; building a root or removing one takes
# the lock alone, so a root is never removed under a run, nor used half built.
#   chroot_cache_take ROOT BUILD  holds ROOT's lock shared on descriptor 8 until the run
#                                 ends; first runs BUILD, which makes ROOT.partial, if ROOT
#                                 is not ready (ROOT.ready)
#   chroot_cache_prune ROOT       removes the roots of ROOT's release under another key that
#                                 no run holds, and what a build of them left; prints what
#                                 it freed

chroot_cache_take() {
    local root=$1 build=$2
    exec 8>>"$root.lock"
    # A root can go between two runs' use of it, when a run of another key prunes it:
    # ready is checked under the shared lock, and a build made under the exclusive one.
    until flock -s 8 && [ -e "$root.ready" ]; do
        flock -x 8 || return 1
        [ -e "$root.ready" ] && continue
        rm -rf "$root" "$root.partial"
        { "$build" && mv "$root.partial" "$root" && touch "$root.ready"; } || return 1
    done
}

chroot_cache_prune() {
    local root=$1 prefix=${1%-*}- entry old seen=" " bytes freed=0 release
    release=${prefix##*/build-}
    for entry in "$prefix"????????????*; do
        old=$prefix$(printf '%.12s' "${entry#"$prefix"}")
        case $seen in *" $old "*) continue ;; esac
        seen="$seen$old "
        [ "$old" != "$root" ] && { [ -d "$old" ] || [ -d "$old.partial" ]; } || continue
        # The lock file stays: a run that opened it meanwhile must lock the same file as
        # the next run of its key.
        if ! bytes=$( {
            flock -n -x 7 || exit 1
            du -sbc "$old" "$old.partial" 2>/dev/null | tail -n1 | cut -f1
            rm -rf "$old" "$old.partial" "$old.ready" "$old.log"
        } 7>>"$old.lock"); then
            echo "kept ${old##*/}: a run uses it" >&2
            continue
        fi
        freed=$((freed + bytes))
        echo "removed ${old##*/}, a root of another key: $(numfmt --to=iec "$bytes")" >&2
    done
    echo "the ${release%-} roots of other keys: $(numfmt --to=iec $freed) freed" >&2
}
