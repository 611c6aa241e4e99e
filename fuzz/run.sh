#!/bin/sh
# Builds the fuzz target (clang, "fuzz" preset) and fuzzes it for a bounded time from a copy
# of the seed corpus. Fails on any crash or violated property; the input is kept in
# build/fuzz/artifacts/. FUZZ_SECONDS overrides the 60 s.
set -eu
cd "$(dirname "$0")/.."

cmake --workflow --preset fuzz

# In memory where there is room for it: every save flushes its files to disk.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
mkdir "$work/corpus" "$work/tmp"
cp fuzz/corpus/* "$work/corpus/"
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

# The record files are written under the throwaway directory, never in the real one.
if ! TMPDIR="$work/tmp" build/fuzz/fuzz/memoria_fuzz -max_total_time="${FUZZ_SECONDS:-60}" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/corpus"; then
    echo "fuzz: failure, input saved in $artifacts/" >&2
    exit 1
fi
