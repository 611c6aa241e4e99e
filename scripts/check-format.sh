#!/bin/sh
# Fails if any tracked C++ file differs from what .clang-format makes of it, naming the
# places. Mend with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -eu
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
