#!/bin/sh
# Sets up a Debian 12 machine for Memoria (as root), then plays or tests it.
#   scripts/debian.sh play   install what is needed, build, start the game
#   scripts/debian.sh test   install what is needed, check the formatting, build, run every
#                            test
set -eu
cd "$(dirname "$0")/.."

packages=$(grep -v '^#' scripts/debian-packages.txt | tr '\n' ' ')
if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $packages
else
    echo "Not root: skipping the package installation." >&2
fi

case "${1:-}" in
play)
    # Only the game: the tests and benchmarks are the test command's.
    cmake --preset dev
    cmake --build --preset dev --target memoria
    exec build/dev/src/memoria
    ;;
test)
    scripts/check-format.sh
    cmake --workflow --preset ci
    cmake --workflow --preset asan
    fuzz/run.sh
    ;;
*)
    echo "usage: $0 play|test" >&2
    exit 2
    ;;
esac
