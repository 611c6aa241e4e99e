# shellcheck shell=bash
# Sourced, as root, in a mount namespace of the test's own: a Debian 12 container booted
# with systemd as PID 1, whose root is an overlay of a cached debootstrap root.
#   container_cache              prints the cached root, built first if missing (locked, so
#                                runs side by side build it once)
#   container_boot ROOT LOG SHARE
#                                boots ROOT with systemd-nspawn, SHARE bound at /memoria
#                                inside, and waits until the system runs
#   container_poweroff           shuts it down and waits for systemd-nspawn to end
#   container_reboot             reboots it: a poweroff, then a boot of the same root
#   inside COMMAND...            COMMAND as root inside, with a plain environment
# Needs fail (harness.sh or the test's own). The mirror is this machine's (mirror.sh).

container_packages=$(dirname "${BASH_SOURCE[0]}")/container-packages.txt
# shellcheck source=tests/package/mirror.sh
. "$(dirname "${BASH_SOURCE[0]}")/mirror.sh"
container_nspawn_pid=
container_leader=
container_root=
container_log=
container_share=

container_cache() {
    local cache=${MEMORIA_TEST_CACHE:-/var/cache/memoria-test}
    # The mirror apt uses here; the root's own sources point at it too.
    local mirror key root packages
    mirror=$(debian_mirror) || return 1
    key=$( (grep -v '^#' "$container_packages"; echo "$mirror") | sha256sum | cut -c1-12)
    root=$cache/bookworm-$key
    mkdir -p "$cache"
    (
        flock 9
        [ -e "$root.ready" ] && exit 0
        rm -rf "$root.partial"
        echo "building the container root $root (once per package list)" >&2
        debootstrap --variant=minbase bookworm "$root.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 \
            || { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
        echo "deb $mirror bookworm main" >"$root.partial/etc/apt/sources.list"
        packages=$(grep -v '^#' "$container_packages" | tr '\n' ' ')
        mount -t proc proc "$root.partial/proc"
        # shellcheck disable=SC2086
        chroot "$root.partial" sh -ec "export DEBIAN_FRONTEND=noninteractive
            apt-get update -qq
            apt-get install -y -qq --no-install-recommends $packages
            apt-get clean" >"$cache/packages.log" 2>&1 \
            || { umount "$root.partial/proc"; tail -20 "$cache/packages.log" >&2; exit 1; }
        umount "$root.partial/proc"
        # The manual page index is not what is tested, and rebuilding it is slow.
        echo 'man-db man-db/auto-update boolean false' | chroot "$root.partial" debconf-set-selections
        # A container has no console to log in on; its getty would only restart.
        rm -f "$root.partial/etc/systemd/system/getty.target.wants/"*
        : >"$root.partial/etc/machine-id"
        mv "$root.partial" "$root"
        touch "$root.ready"
    ) 9>"$cache/lock" || return 1
    echo "$root"
}

# The container's PID 1 is systemd-nspawn's child that is alone in a PID namespace.
container_find_leader() {
    local child
    for child in $(ps -o pid= --ppid "$container_nspawn_pid"); do
        if [ "$(sed -n 's/^NSpid:.*[[:space:]]\([0-9]*\)$/\1/p' "/proc/$child/status" 2>/dev/null)" = 1 ]; then
            echo "$child"
            return 0
        fi
    done
    return 1
}

container_boot() {
    container_root=$1 container_log=$2 container_share=$3
    # --keep-unit and --register=no: there is no host systemd to ask for a unit or a
    # machine. A private network: nothing inside needs one, and the host's abstract
    # sockets (X displays among them) stay the host's.
    systemd-nspawn --quiet --register=no --keep-unit --private-network --console=pipe \
        --machine="memoria-test-$$" -b -D "$container_root" \
        --bind="$container_share:/memoria" </dev/null >>"$container_log" 2>&1 &
    container_nspawn_pid=$!
    container_leader=
    for _ in $(seq 200); do
        container_leader=$(container_find_leader) && break
        kill -0 "$container_nspawn_pid" 2>/dev/null || { cat "$container_log"; fail "systemd-nspawn ended"; }
        sleep 0.1
    done
    [ -n "$container_leader" ] || { cat "$container_log"; fail "no container after 20 s"; }
    local state=
    # Until systemd listens on its bus, systemctl cannot even ask.
    for _ in $(seq 300); do
        state=$(inside timeout 120 systemctl is-system-running --wait 2>/dev/null) && break
        case $state in running | degraded | maintenance | stopping) break ;; esac
        kill -0 "$container_nspawn_pid" 2>/dev/null || { cat "$container_log"; fail "systemd-nspawn ended"; }
        sleep 0.1
    done
    case $state in
    running) ;;
    *) inside systemctl --failed --no-pager || true; fail "the container's system is $state" ;;
    esac
}

inside() {
    nsenter --target "$container_leader" --mount --uts --ipc --net --pid --cgroup --root --wd \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games HOME=/root LANG=C.UTF-8 "$@"
}

# Returns 1 if systemd-nspawn is still running after 60 s.
container_wait_end() {
    for _ in $(seq 600); do
        kill -0 "$container_nspawn_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$container_nspawn_pid" 2>/dev/null; then
        echo "the container did not end within 60 s" >&2
        return 1
    fi
    wait "$container_nspawn_pid" || true
    container_nspawn_pid=''
    container_leader=''
}

container_kill_tree() {
    local child
    for child in $(ps -o pid= --ppid "$1"); do container_kill_tree "$child"; done
    kill -KILL "$1" 2>/dev/null || true
}

container_poweroff() {
    [ -n "$container_nspawn_pid" ] || return 0
    # A command a failed test left running inside, and the nsenter processes above it,
    # would keep the container's shutdown waiting for a child none of them reaps: ended
    # first, with all they started.
    local job
    for job in $(jobs -p); do
        [ "$job" = "$container_nspawn_pid" ] || container_kill_tree "$job"
    done
    inside systemctl poweroff >/dev/null 2>&1 || true
    container_wait_end || { kill -KILL "$container_nspawn_pid" 2>/dev/null; wait "$container_nspawn_pid" || true; }
}

container_reboot() {
    # systemd-nspawn ends when its container reboots (status 133); the next boot is ours.
    inside systemctl reboot >/dev/null 2>&1 || true
    container_wait_end || fail "the container did not reboot"
    container_boot "$container_root" "$container_log" "$container_share"
}

# container_old_package SOURCE_DIR: prints the .deb of 1.01, the last release with the
# setgid helper and no service, built once from its commit (CPack, as it was released)
# and cached beside the container root.
container_old_package() {
    local src=$1 commit=b4e7846
    local cache=${MEMORIA_TEST_CACHE:-/var/cache/memoria-test}
    local deb=$cache/memoria_1.01-$commit.deb
    mkdir -p "$cache"
    (
        flock 9
        [ -e "$deb" ] && exit 0
        git -C "$src" show "$commit:CMakeLists.txt" 2>/dev/null | grep -q 'project(memoria VERSION 1.01 ' \
            || { echo "commit $commit of 1.01 is not in $src (a shallow clone?)" >&2; exit 1; }
        local tree
        tree=$(mktemp -d "$cache/build-1.01.XXXXXX")
        git -C "$src" archive "$commit" | tar -x -C "$tree"
        echo "building 1.01 from $commit (once)" >&2
        (cd "$tree" && CMAKE_BUILD_PARALLEL_LEVEL=6 cmake --workflow --preset release && cd build/release && cpack -G DEB) \
            >"$cache/build-1.01.log" 2>&1 || { tail -20 "$cache/build-1.01.log" >&2; rm -rf "$tree"; exit 1; }
        mv "$tree"/build/release/memoria_1.01_*.deb "$deb"
        rm -rf "$tree"
    ) 9>"$cache/lock" || return 1
    echo "$deb"
}

# container_release_package SOURCE_DIR: prints the .deb of 1.03, the last release whose
# socket started a unit for each connection, built once from its commit with the README's
# command (its tests skipped: they passed when it was released) and cached beside the
# container root.
container_release_package() {
    local src=$1 commit=08221ba
    local cache=${MEMORIA_TEST_CACHE:-/var/cache/memoria-test}
    local deb=$cache/memoria_1.03-$commit.deb
    mkdir -p "$cache"
    (
        flock 9
        [ -e "$deb" ] && exit 0
        git -C "$src" show "$commit:debian/changelog" 2>/dev/null | head -1 | grep -q '^memoria (1.03)' \
            || { echo "commit $commit of 1.03 is not in $src (a shallow clone?)" >&2; exit 1; }
        local tree
        tree=$(mktemp -d "$cache/build-1.03.XXXXXX")
        mkdir "$tree/memoria"
        git -C "$src" archive "$commit" | tar -x -C "$tree/memoria"
        echo "building 1.03 from $commit (once)" >&2
        (cd "$tree/memoria" && DEB_BUILD_OPTIONS="nocheck parallel=6" dpkg-buildpackage -us -uc -b) \
            >"$cache/build-1.03.log" 2>&1 || { tail -20 "$cache/build-1.03.log" >&2; rm -rf "$tree"; exit 1; }
        mv "$tree"/memoria_1.03_*.deb "$deb"
        rm -rf "$tree"
    ) 9>"$cache/lock-1.03" || return 1
    echo "$deb"
}
